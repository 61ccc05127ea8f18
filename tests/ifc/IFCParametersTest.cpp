// The IFC record: its cache text, the escaping of its strings and loading it back.
#include "IFCSupport.hpp"

#include <locale>

namespace {

using zultest::bytesOf;
using zultest::fullRecord;
using zultest::FullText;

// The layout is compared byte for byte: a blank follows the colon of Name, of the booleans and of
// the number, while the other strings have none. It is also valid JSON, so the loading tests parse
// it and then spoil one member at a time.
const std::string DefaultText =
    R"({"Name": "","Description":"","ArticleNumber":"","Manufacturer":"","ModelLabel":"",)"
    R"("ModelReference":"","AcousticRating":"","Combustible": false,"FireRating":"",)"
    R"("SurfaceSpreadOfFlame":"","ThermalTransmittance": 0,"ShortDescription":"",)"
    R"("NameFlag": false,"DescriptionFlag": false,"ArticleNumberFlag": false,)"
    R"("ManufacturerFlag": false,"ModelLabelFlag": false,"ModelReferenceFlag": false,)"
    R"("AcousticRatingFlag": false,"CombustibleFlag": false,"FireRatingFlag": false,)"
    R"("SurfaceSpreadOfFlameFlag": false,"ThermalTransmittanceFlag": false,"ShortDescriptionFlag": false})";

// Every key of the cache text, in field order.
const char* const Keys[] = {"Name",
                            "Description",
                            "ArticleNumber",
                            "Manufacturer",
                            "ModelLabel",
                            "ModelReference",
                            "AcousticRating",
                            "Combustible",
                            "FireRating",
                            "SurfaceSpreadOfFlame",
                            "ThermalTransmittance",
                            "ShortDescription",
                            "NameFlag",
                            "DescriptionFlag",
                            "ArticleNumberFlag",
                            "ManufacturerFlag",
                            "ModelLabelFlag",
                            "ModelReferenceFlag",
                            "AcousticRatingFlag",
                            "CombustibleFlag",
                            "FireRatingFlag",
                            "SurfaceSpreadOfFlameFlag",
                            "ThermalTransmittanceFlag",
                            "ShortDescriptionFlag"};

// A parse error is reported by a non-fatal check, so the caller still gets the document back and
// goes on with it.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// Tests that look at the log take this fixture. The text tests above the loading ones use plain
// TEST under another suite name, because GoogleTest refuses TEST and TEST_F in one suite.
class IFCParametersTest : public zultest::IFCTest {};

TEST(IFCRecordText, DefaultAndFullRecordsAreWrittenMemberForMember) {
    const TIFCParameters record;
    EXPECT_EQ(record.serialize(), DefaultText);
    EXPECT_EQ(fullRecord().serialize(), FullText);
}

// Assignment and copy construction are separate paths. In the full record each member differs from
// its default, so a field dropped by either path shows up as a difference from FullText.
TEST(IFCRecordText, CopiesCarryEveryField) {
    const TIFCParameters original = fullRecord();
    TIFCParameters assigned;
    assigned = original;
    const TIFCParameters copied(original);
    EXPECT_EQ(assigned.serialize(), FullText);
    EXPECT_EQ(copied.serialize(), FullText);
}

TEST(IFCRecordText, EscapeRewritesQuotesLineFeedsBackslashesAndControlBytes) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text / 100%", "plain text / 100%"},
        {"say \"hi\"", "say 'hi'"},
        {"two\nlines\n", "two lines "},
        {R"(C:\dir\)", R"(C:\\dir\\)"},
        {"tab\there", R"(tab\u0009here)"},
        {"cr\rlf", R"(cr\u000dlf)"},
        {"\x01\x1b\x1f", R"(\u0001\u001b\u001f)"},
        {"\x7f", "\x7f"},
        {"it's", "it's"},
        {"Cihla pln\xc3\xa1", "Cihla pln\xc3\xa1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIFCParameters::escape(GS::UniString(c.text.c_str())), c.escaped) << c.text;
}

TEST(IFCRecordText, NumbersAreWrittenAsADefaultStreamWritesThem) {
    struct Case {
        double value;
        const char* text;
    };
    // Six significant digits are kept, so 0.1234567 rounds to 0.123457. Exponent form starts where
    // the decimal exponent reaches 6 or falls below -4: 100000 stays plain, 1e6 becomes 1e+06.
    const Case cases[] = {
        {0.0, "0"},     {1.0, "1"},           {0.1234567, "0.123457"},
        {0.25, "0.25"}, {1.5e-05, "1.5e-05"}, {100000.0, "100000"},
        {1e6, "1e+06"}, {-2.5, "-2.5"},       {1234567.0, "1.23457e+06"},
    };
    for (const Case& c : cases) {
        TIFCParameters record;
        record.ThermalTransmittance = c.value;
        // The closing comma makes the match cover the whole number; without it "1" would also be
        // found at the start of "1e+06".
        const std::string member = std::string(R"("ThermalTransmittance": )") + c.text + ",";
        EXPECT_NE(record.serialize().find(member), std::string::npos) << c.value;
    }
}

// A decimal comma in the process's locale must not reach the cache text.
struct CommaDecimal : std::numpunct<char> {
    // With this facet a stream that follows the global locale would write 0.25 as 0,25 and 123456
    // as 123.456. The first is broken JSON, the second a different number.
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST(IFCRecordText, NumbersIgnoreTheGlobalLocale) {
    // The locale owns the facet and deletes it with its last copy, so the new needs no delete. The
    // earlier locale is put back before each check, which keeps the comma out of failure messages
    // and later tests.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    TIFCParameters record;
    record.ThermalTransmittance = 123456.0;
    const std::string text = record.serialize();
    std::locale::global(previous);
    EXPECT_NE(text.find(R"("ThermalTransmittance": 123456,)"), std::string::npos) << text;
    // 123456 could only reveal the digit grouping; a fraction is needed to reveal the decimal
    // point.
    record.ThermalTransmittance = 0.25;
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const std::string small = record.serialize();
    std::locale::global(previous);
    EXPECT_NE(small.find(R"("ThermalTransmittance": 0.25,)"), std::string::npos) << small;
}

TEST_F(IFCParametersTest, LoadingTheWrittenTextGivesTheRecordBack) {
    TIFCParameters record = fullRecord();
    // Only characters that survive escaping are used here. A double quote or line feed would come
    // back as a single quote or blank, and the comparison with the source bytes would fail.
    record.Description = "back\\slash\ttab\rcr";
    // 1.0 is written as "1", which RapidJSON parses as an integer, so loading has to accept more
    // than values held as doubles.
    record.ThermalTransmittance = 1.0;
    TIFCParameters loaded;
    loaded.loadFromJson(parse(record.serialize()));
    EXPECT_EQ(loaded.serialize(), record.serialize());
    EXPECT_EQ(bytesOf(loaded.Description), "back\\slash\ttab\rcr");
    EXPECT_EQ(loaded.ThermalTransmittance, 1.0);
    EXPECT_TRUE(loaded.ShortDescriptionFlag);
    EXPECT_EQ(log(), "");
}

TEST_F(IFCParametersTest, AnyNumberIsATransmittance) {
    rapidjson::Document doc = parse(DefaultText);
    doc["ThermalTransmittance"].SetInt(3);
    TIFCParameters loaded;
    loaded.loadFromJson(doc);
    EXPECT_EQ(loaded.ThermalTransmittance, 3.0);
    // The largest unsigned 64-bit integer has no exact double. Both the loaded value and the
    // literal below round to 2^64, which is why an exact comparison holds.
    doc["ThermalTransmittance"].SetUint64(18446744073709551615u);
    loaded.loadFromJson(doc);
    EXPECT_EQ(loaded.ThermalTransmittance, 18446744073709551615.0);
    EXPECT_EQ(log(), "");
}

TEST_F(IFCParametersTest, ValuesThatAreNoObjectsLeaveTheRecordAsItWas) {
    for (const char* text : {"[]", "null", R"("text")", "12", "true", R"([{"Name":"x"}])"}) {
        // The log builds up over the loop, and each text must add exactly one line, so it is
        // emptied for every round.
        clearLog();
        TIFCParameters record = fullRecord();
        record.loadFromJson(parse(text));
        EXPECT_EQ(record.serialize(), FullText) << text;
        EXPECT_EQ(log(), "This loadFromJson failed.\n") << text;
    }
}

TEST_F(IFCParametersTest, EachMissingMemberLeavesTheRecordAsItWas) {
    for (const char* key : Keys) {
        clearLog();
        rapidjson::Document doc = parse(DefaultText);
        doc.RemoveMember(key);
        // The record starts full while the document holds default values, so a single member
        // assigned before the gap is noticed would show. Removing the last key,
        // ShortDescriptionFlag, is the strictest case: 23 good members precede it.
        TIFCParameters record = fullRecord();
        record.loadFromJson(doc);
        EXPECT_EQ(record.serialize(), FullText) << key;
        EXPECT_EQ(log(), "This loadFromJson failed.\n") << key;
    }
}

TEST_F(IFCParametersTest, MembersOfAnotherKindLeaveTheRecordAsItWas) {
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"Name", "12"},
        {"Description", "null"},
        {"AcousticRating", "52"},
        {"ShortDescription", "false"},
        {"Combustible", "1"},
        {"Combustible", R"("true")"},
        {"ThermalTransmittance", R"("0.25")"},
        {"ThermalTransmittance", "true"},
        {"NameFlag", "0"},
        {"ShortDescriptionFlag", "null"},
        {"FireRating", R"({"a":1})"},
    };
    for (const Case& c : cases) {
        clearLog();
        rapidjson::Document doc = parse(DefaultText);
        rapidjson::Document value = parse(c.value);
        // The value is copied with the target's allocator, since the document it comes from has
        // its own memory and ends with this round.
        doc[c.key].CopyFrom(value, doc.GetAllocator());
        TIFCParameters record = fullRecord();
        record.loadFromJson(doc);
        EXPECT_EQ(record.serialize(), FullText) << c.key << " = " << c.value;
        EXPECT_EQ(log(), "This loadFromJson failed.\n") << c.key << " = " << c.value;
    }
}

TEST_F(IFCParametersTest, ExtraMembersAndOtherOrderAreAccepted) {
    rapidjson::Document doc = parse(FullText);
    doc.AddMember("Extra", 1, doc.GetAllocator());
    rapidjson::Document reordered(rapidjson::kObjectType);
    // MemberEnd points past the last member, so the iterator steps back before it is read. Extra,
    // added last, therefore comes first in the new object.
    for (auto it = doc.MemberEnd(); it != doc.MemberBegin();) {
        --it;
        // AddMember moves what it is given. Wrapping name and value in copies leaves the source
        // document whole while it is still being walked.
        reordered.AddMember(rapidjson::Value(it->name, reordered.GetAllocator()),
                            rapidjson::Value(it->value, reordered.GetAllocator()), reordered.GetAllocator());
    }
    TIFCParameters record;
    record.loadFromJson(reordered);
    EXPECT_EQ(record.serialize(), FullText);
    EXPECT_EQ(log(), "");
}

} // namespace
