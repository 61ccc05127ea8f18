// The bytes that adding a record stores, for caches of every kind: records appended and
// overwritten, texts in other layouts, escapes, non-ASCII bytes, numbers, and items that are
// not records.
#include "IFCSupport.hpp"

#include "GSRootControl.hpp"

namespace {

using zultest::fullRecord;
using zultest::FullText;
using zultest::named;

// The members of a record as JSON texts, key and value, in field order.
using Members = std::vector<std::pair<std::string, std::string>>;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The members of `named(name, description)` with the number written as `number`; the strings
// and the number stand as they are written in a cache text.
Members recordMembers(const std::string& name, const std::string& description = "",
                      const std::string& number = "0") {
    Members m = {{"Name", quoted(name)},           {"Description", quoted(description)},
                 {"ArticleNumber", quoted("")},    {"Manufacturer", quoted("")},
                 {"ModelLabel", quoted("")},       {"ModelReference", quoted("")},
                 {"AcousticRating", quoted("")},   {"Combustible", "false"},
                 {"FireRating", quoted("")},       {"SurfaceSpreadOfFlame", quoted("")},
                 {"ThermalTransmittance", number}, {"ShortDescription", quoted("")}};
    // The flags follow all twelve values, in the same order. Only NameFlag is true, whatever
    // description or number is passed.
    for (const char* flag : {"Name", "Description", "ArticleNumber", "Manufacturer", "ModelLabel",
                             "ModelReference", "AcousticRating", "Combustible", "FireRating",
                             "SurfaceSpreadOfFlame", "ThermalTransmittance", "ShortDescription"})
        m.emplace_back(std::string(flag) + "Flag", std::string(flag) == "Name" ? "true" : "false");
    return m;
}

// The length is tested first because key.size() - 4 is unsigned and would wrap around for a
// shorter key. Keys unknown to the cache, such as Extra, get no blank.
bool blankAfterColon(const std::string& key) {
    return key == "Name" || key == "Combustible" || key == "ThermalTransmittance" ||
           (key.size() > 4 && key.compare(key.size() - 4, 4, "Flag") == 0);
}

// The object of the members as the cache writes a record: one line, blanks where due.
std::string objectText(const Members& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        // A text longer than its opening brace already holds a member, so a comma is due; the
        // first member gets none.
        text += (text.size() > 1 ? "," : "") + quoted(key) + ":" + (blankAfterColon(key) ? " " : "") + value;
    }
    return text + "}";
}

std::string recordText(const std::string& name, const std::string& description = "",
                       const std::string& number = "0") {
    return objectText(recordMembers(name, description, number));
}

// Items go in exactly as given, records or not, and no items give "[]".
std::string arrayText(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const std::string& item : items)
        text += (text.size() > 1 ? "," : "") + item;
    return text + "]";
}

struct Case {
    const char* what;
    std::string cache; // the stored text, without its NUL
    TIFCParameters added;
    std::string stored;       // the text stored after the addition, without its NUL
    // Empty means that both kinds of host store the same text. The default initializer lets most
    // cases leave it out.
    std::string stored8Bit{}; // where it differs, the text stored by a host with an 8-bit code
};

std::vector<Case> cases() {
    Members reordered = recordMembers("Moved #KMID3", "first");
    // Reversing puts the flags first and Name last, and the insertion then lands among the flags.
    // The repeated Description and Name are appended after the reversal, so they stand behind the
    // first ones. Loading takes the first of each: the record stays "Moved #KMID3" with "first",
    // and Extra is gone once it is rewritten.
    std::reverse(reordered.begin(), reordered.end());
    reordered.insert(reordered.begin() + 5, {"Extra", R"([1,{"x":"y"}])"});
    reordered.emplace_back("Description", quoted("second"));
    reordered.emplace_back("Name", quoted("Second #KMID4"));

    std::string spaced = " [\n\t" + recordText("A #KMID1") + " ,\r\n" + recordText("B #KMID2") + " ] ";
    // Each two-character match grows to four, so the search resumes at + 4, just behind the text
    // put in. Only commas after a quoted value are widened; those after false or a number stay
    // tight.
    for (size_t at = spaced.find("\","); at != std::string::npos; at = spaced.find("\",", at + 4))
        spaced.replace(at, 2, "\" ,  ");

    // The left form is cached, the right one stored after a trip through a double and six
    // significant digits. "-0" is parsed as an integer and loses its sign, while "-0.0" is a
    // double and keeps it. 999999.5 rounds up to seven digits and so turns into 1e+06.
    const std::vector<std::pair<std::string, std::string>> numbers = {
        {"0.25", "0.25"},
        {"1", "1"},
        {"1.0", "1"},
        {"-0", "0"},
        {"-0.0", "-0"},
        {"0.1234567", "0.123457"},
        {"1e-5", "1e-05"},
        {"1E+6", "1e+06"},
        {"100000", "100000"},
        {"1234567", "1.23457e+06"},
        {"-3", "-3"},
        {"2147483648", "2.14748e+09"},
        {"18446744073709551615", "1.84467e+19"},
        {"-9223372036854775808", "-9.22337e+18"},
        {"123456789012345678901234567890", "1.23457e+29"},
        {"1e308", "1e+308"},
        {"5e-324", "4.94066e-324"},
        {"0.000001", "1e-06"},
        {"0.0001", "0.0001"},
        {"999999.5", "1e+06"},
    };
    std::vector<std::string> numberCache, numberStored;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Counting from 1 gives each record a positive code of its own. A code of 0 would count as
        // no positive number, and none of these may equal 99, or the added record would overwrite
        // it instead of being appended.
        const std::string name = "N #KMID" + std::to_string(i + 1);
        numberCache.push_back(recordText(name, "", numbers[i].first));
        numberStored.push_back(recordText(name, "", numbers[i].second));
    }
    numberStored.push_back(recordText("New #KMID99"));

    // Each with the bytes a host with UTF-8 reads back: one U+FFFD for each byte it cannot read.
    const std::string bad = "\xef\xbf\xbd";
    // In turn: a byte that never occurs in UTF-8, a lead byte without its continuation, an
    // overlong form, a surrogate, a code point above U+10FFFF, a lone continuation byte and a cut
    // sequence. In the second the bracket is readable and survives. The cut one gives two
    // replacements, where a decoder replacing the whole fragment at once would give one.
    const std::vector<std::pair<std::string, std::string>> badForms = {
        {"\xff", bad},
        {"\xc3(", bad + "("},
        {"\xc0\xaf", bad + bad},
        {"\xed\xa0\x80", bad + bad + bad},
        {"\xf4\x90\x80\x80", bad + bad + bad + bad},
        {"\x80", bad},
        {"\xe2\x82", bad + bad},
    };
    std::vector<std::string> badCache, badStored, badStored8Bit;
    for (size_t i = 0; i < badForms.size(); ++i) {
        const std::string name = "Bad #KMID" + std::to_string(i + 1);
        // A two-byte and a four-byte character stand right before the bad bytes and must come
        // through unchanged, so replacing the entire string would not pass.
        const std::string valid = " \xc5\xbe \xf0\x9f\xa7\xb1 ";
        badCache.push_back(recordText(name, "a" + valid + badForms[i].first));
        badStored.push_back(recordText(name, "a" + valid + badForms[i].second));
        // With an 8-bit code every byte is a character of its own, so nothing is replaced and the
        // cached text is also the expected one.
        badStored8Bit.push_back(badCache.back());
    }
    // The added record belongs to the expected texts only; the cached list must not hold it.
    for (std::vector<std::string>* list : {&badStored, &badStored8Bit})
        list->push_back(recordText("New #KMID99"));

    Members broken = recordMembers("Broken #KMID5");
    // Dropping the last member, ShortDescriptionFlag, makes the item fail to load as a record, so
    // it is expected back byte for byte.
    broken.pop_back();
    const std::string brokenText = objectText(broken);

    TIFCParameters full = fullRecord();
    full.Name = "Nov\xc3\xa1 #KMID9";
    full.Description = "say \"hi\"\nand \\ \t\x01 Ko\xc5\xa1\xc3\xadk";
    full.ThermalTransmittance = 0.1234567;
    // This text is spelled out in full, so it does not depend on objectText. Its accented letters
    // stand directly in the literal and match the escaped bytes above only if the source is
    // compiled as UTF-8.
    const std::string fullAddedText =
        R"({"Name": "Nová #KMID9","Description":"say 'hi' and \\ \u0009\u0001 Košík","ArticleNumber":"A-1",)"
        R"("Manufacturer":"Maker","ModelLabel":"Label","ModelReference":"Ref","AcousticRating":"52",)"
        R"("Combustible": true,"FireRating":"REI 60","SurfaceSpreadOfFlame":"B-s1",)"
        R"("ThermalTransmittance": 0.123457,"ShortDescription":"Short","NameFlag": true,)"
        R"("DescriptionFlag": true,"ArticleNumberFlag": true,"ManufacturerFlag": true,"ModelLabelFlag": true,)"
        R"("ModelReferenceFlag": true,"AcousticRatingFlag": true,"CombustibleFlag": true,)"
        R"("FireRatingFlag": true,"SurfaceSpreadOfFlameFlag": true,"ThermalTransmittanceFlag": true,)"
        R"("ShortDescriptionFlag": true})";

    // Each entry gives label, cached text, added record and stored text. Records are parsed and
    // written anew, so their layout, escapes and numbers change; other items keep their inner
    // bytes and lose only the blanks around them, so 1.0E2 stays. The new record replaces each
    // item with its key: #KMID12 twice in one case. Names without a code share one key, and items
    // that are no records count among them. That is why "Slab" replaces 0 and "x", and also a name
    // cut to "A" by a zero byte.
    return {
        {"nothing cached yet", "[]", named("New #KMID1"), arrayText({recordText("New #KMID1")})},
        {"appended after full and plain records", arrayText({FullText, recordText("A #KMID7")}),
         named("B #KMID8"), arrayText({FullText, recordText("A #KMID7"), recordText("B #KMID8")})},
        {"overwritten in place wherever the key matches",
         arrayText({recordText("A #KMID12", "old"), recordText("B #KMID7"), recordText("C #KMID12", "old")}),
         named("New #KMID12", "new"),
         arrayText(
             {recordText("New #KMID12", "new"), recordText("B #KMID7"), recordText("New #KMID12", "new")})},
        {"a full record of the catalog appended", arrayText({recordText("A #KMID1")}), full,
         arrayText({recordText("A #KMID1"), fullAddedText})},
        {"a full record overwrites a cached one", arrayText({FullText, recordText("B #KMID2")}),
         [] {
             // The name keeps its code 12, so this record replaces the cached full one at the
             // first position. Description becomes empty while DescriptionFlag stays true: the
             // flag is stored as set, not derived from the text.
             TIFCParameters r = fullRecord();
             r.Combustible = false;
             r.Description = "";
             return r;
         }(),
         arrayText(
             {R"({"Name": "Wall #KMID12","Description":"","ArticleNumber":"A-1","Manufacturer":"Maker",)"
              R"("ModelLabel":"Label","ModelReference":"Ref","AcousticRating":"52","Combustible": false,)"
              R"("FireRating":"REI 60","SurfaceSpreadOfFlame":"B-s1","ThermalTransmittance": 0.25,)"
              R"("ShortDescription":"Short","NameFlag": true,"DescriptionFlag": true,)"
              R"("ArticleNumberFlag": true,"ManufacturerFlag": true,"ModelLabelFlag": true,)"
              R"("ModelReferenceFlag": true,"AcousticRatingFlag": true,"CombustibleFlag": true,)"
              R"("FireRatingFlag": true,"SurfaceSpreadOfFlameFlag": true,)"
              R"("ThermalTransmittanceFlag": true,"ShortDescriptionFlag": true})",
              recordText("B #KMID2")})},
        {"blanks around and inside records are not kept", spaced, named("C #KMID3"),
         arrayText({recordText("A #KMID1"), recordText("B #KMID2"), recordText("C #KMID3")})},
        {"members in another order, others among them, the first of a repeated one",
         arrayText({objectText(reordered)}), named("B #KMID8"),
         arrayText({recordText("Moved #KMID3", "first"), recordText("B #KMID8")})},
        {"escapes of cached strings",
         arrayText(
             {recordText(R"(E\/1 #KMID\u0031)",
                         R"(\"q\" \\ \/ \n \t \r \b \f \u0001 \u001F \u007f \u00e9 \u010D \ud83d\ude00)")}),
         named("E #KMID2"),
         arrayText(
             {recordText("E/1 #KMID1", "'q' \\\\ /   \\u0009 \\u000d \\u0008 \\u000c \\u0001 \\u001f \x7f "
                                       "\xc3\xa9 \xc4\x8d \xf0\x9f\x98\x80"),
              recordText("E #KMID2")})},
        {"a zero byte ends a cached string", arrayText({recordText(R"(A\u0000 #KMID5)", R"(x\u0000y)")}),
         named("B #KMID6"), arrayText({recordText("A", "x"), recordText("B #KMID6")})},
        {"a zero byte cuts the key of a cached name", arrayText({recordText(R"(A\u0000 #KMID5)")}),
         named("Slab"), arrayText({recordText("Slab")})},
        {"non-ASCII bytes of cached strings",
         arrayText({recordText("Zdivo \xc5\xbelut\xc3\xa9 #KMID1",
                               "Obvodov\xc3\xa9 zdivo \xf0\x9f\xa7\xb1 \xef\xbf\xbe")}),
         named("B #KMID2"),
         arrayText({recordText("Zdivo \xc5\xbelut\xc3\xa9 #KMID1",
                               "Obvodov\xc3\xa9 zdivo \xf0\x9f\xa7\xb1 \xef\xbf\xbe"),
                    recordText("B #KMID2")})},
        {"bytes that are no UTF-8 in cached strings",
         arrayText(
             {recordText("Bad \xff #KMID1", "\xc3( \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80 \xe2\x82")}),
         named("B #KMID2"),
         arrayText(
             {recordText(
                  "Bad \xef\xbf\xbd #KMID1",
                  "\xef\xbf\xbd( \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
                  "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd"),
              recordText("B #KMID2")}),
         arrayText(
             {recordText("Bad \xff #KMID1", "\xc3( \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80 \xe2\x82"),
              recordText("B #KMID2")})},
        {"each form that is no UTF-8 alone, beside valid text", arrayText(badCache), named("New #KMID99"),
         arrayText(badStored), arrayText(badStored8Bit)},
        {"numbers of every form", arrayText(numberCache), named("New #KMID99"), arrayText(numberStored)},
        {"items that are no records are written back as they stand",
         "[0, {\"a\" : 1} ,\"x\\u00e9\\\"]\",[1,[2,{}]],null,true,-0,1.0E2," + brokenText + "," + FullText +
             "]",
         named("B #KMID2"),
         "[0,{\"a\" : 1},\"x\\u00e9\\\"]\",[1,[2,{}]],null,true,-0,1.0E2," + brokenText + "," + FullText +
             "," + recordText("B #KMID2") + "]"},
        {"items that are no records take the place of a default record",
         arrayText({"0", recordText("A #KMID1"), "\"x\""}), named("Slab"),
         arrayText({recordText("Slab"), recordText("A #KMID1"), recordText("Slab")})},
    };
}

class IFCStoreBytesTest : public zultest::IFCTest {};

TEST_F(IFCStoreBytesTest, AddingARecordStoresTheseBytes) {
    // How the host reads bytes that are no UTF-8 depends on its character code, so the expected
    // text is chosen at run time.
    const bool eightBit = GSRootControl::DefaultCharCode() != CC_UTF8;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // Storing the raw text replaces the block left by the previous case, so the cases do not
        // depend on their order. The NUL is added as a single char, because a string literal of it
        // would append nothing.
        storeRaw(IFCStore::CacheVersion, c.cache + '\0');
        IFCStore::AddIFCParams(c.added);
        const std::string& expected = eightBit && !c.stored8Bit.empty() ? c.stored8Bit : c.stored;
        // Comparing whole strings includes the final NUL, so a missing terminator or extra bytes
        // after it would fail too.
        EXPECT_EQ(storedBytes(), expected + '\0');
    }
}

} // namespace
