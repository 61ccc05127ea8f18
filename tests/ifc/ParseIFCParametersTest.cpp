// The IFC record read from a composition request.
#include "IFCSupport.hpp"

#include "bridge/CommunicationPushdownAutomaton.hpp"

#include <functional>

namespace {

using IPC_ZUL44_::CommunicationPushdownAutomaton;
using zultest::bytesOf;

// The size is passed, so the text is read to its full length. A syntax error fails the test and
// shows the text, but the document is still returned and the caller goes on.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// Builds the expected end of the log from the record itself, so the tests can compare it byte for
// byte; every space and label here has to match the log.
std::string summary(const TIFCParameters& r) {
    char buffer[2048];
    // %f writes six decimals, so 0.25 appears as 0.250000. snprintf would cut at 2047 characters,
    // which no record passed here comes near.
    std::snprintf(
        buffer, sizeof buffer,
        " Nazev %s\n Short Description %s\n Desciption %s\n Article Number %s\n Vyrobce %s\n"
        " Model Label %s\n Model Reference %s\n Acoustic Rating %s\n Combustible %d\n"
        " Fire Rating %s\n Surface spread of flame  %s\n Thermal Transmittance %f\n",
        bytesOf(r.Name).c_str(), bytesOf(r.ShortDescription).c_str(), bytesOf(r.Description).c_str(),
        bytesOf(r.ArticleNumber).c_str(), bytesOf(r.Manufacturer).c_str(), bytesOf(r.ModelLabel).c_str(),
        bytesOf(r.ModelReference).c_str(), bytesOf(r.AcousticRating).c_str(), r.Combustible ? 1 : 0,
        bytesOf(r.FireRating).c_str(), bytesOf(r.SurfaceSpreadOfFlame).c_str(), r.ThermalTransmittance);
    // The format already ends with a newline; the second one makes the blank line that closes the
    // summary.
    return std::string(buffer) + "\n";
}

// Carries the values of fullRecord() in the kinds a request uses: the number 52 becomes the text
// "52", and the whole number 1 becomes true. UseWith has no counterpart in the expected record and
// must add no log line.
const char* const FullRequest = R"({"type":"skladby","command":"insert","data":{
  "nazev":"Wall #KMID12","popis":"Brick wall",
  "data_akustika":{"commercialData":{"1":{"value":52}}},
  "data_bim":{
    "CommonVELMARO":{"ShortDescription":"Short","UseWith":["Walls"]},
    "Pset_ManufacturerTypeInformation":{"ArticleNumber":"A-1","Manufacturer":"Maker",
                                        "ModelLabel":"Label","ModelReference":"Ref"},
    "Common":{"SurfaceSpreadOfFlame":"B-s1","ThermalTransmittance":0.25,"FireRating":"REI 60",
              "Combustible":1}}}})";

class ParseIFCParametersTest : public zultest::IFCTest {};

TEST_F(ParseIFCParametersTest, FullRequestSetsEveryValueAndFlagInTableOrder) {
    const TIFCParameters record = CommunicationPushdownAutomaton::ParseIFCParameters(parse(FullRequest));
    EXPECT_EQ(record.serialize(), zultest::fullRecord().serialize());
    EXPECT_EQ(record.ThermalTransmittance, 0.25);
    // The order is the parser's own, not that of the request: data_akustika stands before data_bim
    // in the text, yet AcousticRating is logged after ModelReference.
    const std::string expected = "ParseIFCParameters - Nazev\n"
                                 "ParseIFCParameters - Description\n"
                                 "ParseIFCParameters - ShortDescription\n"
                                 "ParseIFCParameters - ArticleNumber\n"
                                 "ParseIFCParameters - Manufacturer\n"
                                 "ParseIFCParameters - ModelLabel\n"
                                 "ParseIFCParameters - ModelReference\n"
                                 "ParseIFCParameters - AcousticRating\n"
                                 "ParseIFCParameters - SurfaceSpreadOfFlame\n"
                                 "ParseIFCParameters - ThermalTransmittance\n"
                                 "ParseIFCParameters - FireRating\n"
                                 "ParseIFCParameters - Combustible\n" +
                                 summary(record);
    EXPECT_EQ(log(), expected);
    EXPECT_NE(log().find(" Combustible 1\n Fire Rating REI 60\n"), std::string::npos);
    EXPECT_NE(log().find(" Thermal Transmittance 0.250000\n\n"), std::string::npos);
}

TEST_F(ParseIFCParametersTest, RequestsWithoutADataObjectGiveTheDefaultRecordSilently) {
    // In none of these is there an object under "data": the root is an array or a string, or the
    // member is absent, an array, a string or null. The name inside the array must not be picked
    // up.
    for (const char* text : {R"([1,2])", R"("data")", R"({"nazev":"x"})", R"({"data":[{"nazev":"x"}]})",
                             R"({"data":"nazev"})", R"({"data":null})"}) {
        clearLog();
        const TIFCParameters record = CommunicationPushdownAutomaton::ParseIFCParameters(parse(text));
        EXPECT_EQ(record.serialize(), TIFCParameters().serialize()) << text;
        // Not even the summary is written here, whereas a data object without a usable value still
        // gets one.
        EXPECT_EQ(log(), "") << text;
    }
}

TEST_F(ParseIFCParametersTest, OnlyANameLogsItsLineAndTheSummaryOfDefaults) {
    const TIFCParameters record =
        CommunicationPushdownAutomaton::ParseIFCParameters(parse(R"({"data":{"nazev":"Wall"}})"));
    TIFCParameters expected;
    expected.Name = "Wall";
    expected.NameFlag = true;
    EXPECT_EQ(record.serialize(), expected.serialize());
    // Written out rather than built by summary(), so the labels and the defaults 0 and 0.000000
    // are fixed independently.
    EXPECT_EQ(log(), "ParseIFCParameters - Nazev\n"
                     " Nazev Wall\n Short Description \n Desciption \n Article Number \n Vyrobce \n"
                     " Model Label \n Model Reference \n Acoustic Rating \n Combustible 0\n Fire Rating \n"
                     " Surface spread of flame  \n Thermal Transmittance 0.000000\n\n");
}

// Each case: the members of `data`, and what differs from the default record.
struct Case {
    const char* label;
    std::string data;
    std::function<void(TIFCParameters&)> expect;
};

// The text has six significant digits, as the default stream form gives: 1234567 is expected as
// 1.23457e+06 and 0.1234567 as 0.123457.
void acoustic(TIFCParameters& r, const char* text) {
    r.AcousticRating = text;
    r.AcousticRatingFlag = true;
}
void thermal(TIFCParameters& r, double value) {
    r.ThermalTransmittance = value;
    r.ThermalTransmittanceFlag = true;
}
void combustible(TIFCParameters& r, bool value) {
    r.Combustible = value;
    r.CombustibleFlag = true;
}
const auto nothing = [](TIFCParameters&) {};

std::string common(const std::string& members) {
    return R"("data_bim":{"Common":{)" + members + "}}";
}
// The value is pasted as JSON source, so 52, a quoted 52 and true arrive as three kinds. The
// result is a bare member that can follow another after a comma, as in "no data_bim".
std::string acousticValue(const std::string& value) {
    return R"("data_akustika":{"commercialData":{"1":{"value":)" + value + "}}}";
}

// RapidJSON keeps whole numbers apart from doubles, and ThermalTransmittance is taken only as a
// double. So 1 sets nothing while 1.0 and 1e0 do, and 18446744073709551616 is taken because 2^64
// fits no 64-bit integer and is parsed as a double.
TEST_F(ParseIFCParametersTest, EachValueIsTakenOnlyWithItsKind) {
    // Combustible is taken only as a whole number within 32 bits, and only 1 means true: 2 and -1
    // raise the flag with false. 4294967297 is 2^32 + 1 and would turn into 1 if it were cut, so
    // it must set nothing.
    const Case cases[] = {
        {"empty name", R"("nazev":"")", [](TIFCParameters& r) { r.NameFlag = true; }},
        {"name a number", R"("nazev":12)", nothing},
        {"description an object", R"("popis":{"a":"b"})", nothing},
        {"no data_bim", R"("popis":"P",)" + acousticValue("52"),
         [](TIFCParameters& r) {
             // The acoustic rating is still read when data_bim is absent; the two branches do not
             // depend on each other.
             r.Description = "P";
             r.DescriptionFlag = true;
             acoustic(r, "52");
         }},
        {"acoustic fraction", acousticValue("52.5"), [](TIFCParameters& r) { acoustic(r, "52.5"); }},
        {"acoustic large", acousticValue("1234567"), [](TIFCParameters& r) { acoustic(r, "1.23457e+06"); }},
        {"acoustic long fraction", acousticValue("0.1234567"),
         [](TIFCParameters& r) { acoustic(r, "0.123457"); }},
        {"acoustic negative", acousticValue("-3"), [](TIFCParameters& r) { acoustic(r, "-3"); }},
        {"acoustic a string", acousticValue(R"("52")"), nothing},
        {"acoustic a boolean", acousticValue("true"), nothing},
        {"commercialData an array", R"("data_akustika":{"commercialData":[{"value":1},{"value":52}]})",
         nothing},
        {"commercialData without 1", R"("data_akustika":{"commercialData":{"0":{"value":52}}})", nothing},
        {"member 1 no object", R"("data_akustika":{"commercialData":{"1":52}})", nothing},
        {"thermal fraction", common(R"("ThermalTransmittance":0.25)"),
         [](TIFCParameters& r) { thermal(r, 0.25); }},
        {"thermal whole", common(R"("ThermalTransmittance":1)"), nothing},
        {"thermal whole negative", common(R"("ThermalTransmittance":-1)"), nothing},
        {"thermal 1.0", common(R"("ThermalTransmittance":1.0)"), [](TIFCParameters& r) { thermal(r, 1.0); }},
        {"thermal 1e0", common(R"("ThermalTransmittance":1e0)"), [](TIFCParameters& r) { thermal(r, 1.0); }},
        {"thermal beyond 64 bits", common(R"("ThermalTransmittance":18446744073709551616)"),
         [](TIFCParameters& r) { thermal(r, 18446744073709551616.0); }},
        {"thermal a string", common(R"("ThermalTransmittance":"0.25")"), nothing},
        {"combustible 1", common(R"("Combustible":1)"), [](TIFCParameters& r) { combustible(r, true); }},
        {"combustible 0", common(R"("Combustible":0)"), [](TIFCParameters& r) { combustible(r, false); }},
        {"combustible 2", common(R"("Combustible":2)"), [](TIFCParameters& r) { combustible(r, false); }},
        {"combustible -1", common(R"("Combustible":-1)"), [](TIFCParameters& r) { combustible(r, false); }},
        {"combustible true", common(R"("Combustible":true)"), nothing},
        {"combustible a string", common(R"("Combustible":"1")"), nothing},
        {"combustible 1.0", common(R"("Combustible":1.0)"), nothing},
        {"combustible beyond 32 bits", common(R"("Combustible":4294967297)"), nothing},
        {"fire rating a number", common(R"("FireRating":60)"), nothing},
        {"data_bim an array", R"("data_bim":[{"Common":{"FireRating":"REI"}}])", nothing},
        {"Common a string", R"("data_bim":{"Common":"FireRating"})", nothing},
        {"Pset partly",
         R"("data_bim":{"Pset_ManufacturerTypeInformation":{"Manufacturer":"M","ModelLabel":5}})",
         [](TIFCParameters& r) {
             r.Manufacturer = "M";
             r.ManufacturerFlag = true;
         }},
        {"ShortDescription under the wrong object", R"("data_bim":{"Common":{"ShortDescription":"S"}})",
         nothing},
    };
    for (const Case& c : cases) {
        clearLog();
        const std::string text = R"({"data":{)" + c.data + "}}";
        const TIFCParameters record = CommunicationPushdownAutomaton::ParseIFCParameters(parse(text));
        TIFCParameters expected;
        c.expect(expected);
        EXPECT_EQ(record.serialize(), expected.serialize()) << c.label;
        EXPECT_EQ(record.ThermalTransmittance, expected.ThermalTransmittance) << c.label;
        // Whatever was found, the summary closes the log.
        const std::string tail = summary(record);
        // A shorter log would make the unsigned difference below wrap and substr throw, so the
        // test stops here first.
        ASSERT_GE(log().size(), tail.size()) << c.label;
        EXPECT_EQ(log().substr(log().size() - tail.size()), tail) << c.label;
    }
}

TEST_F(ParseIFCParametersTest, SummaryIsCutLikeEveryLogLine) {
    const std::string longName(600, 'n');
    const TIFCParameters record = CommunicationPushdownAutomaton::ParseIFCParameters(
        parse(R"({"data":{"nazev":")" + longName + "\"}}"));
    // Only the log is cut; the record keeps all 600 characters.
    EXPECT_EQ(bytesOf(record.Name), longName);
    // " Nazev " takes 7 of the 511 bytes, leaving 504 of the name. The rest of the summary, its
    // blank line included, is lost, and one newline follows.
    EXPECT_EQ(log(), "ParseIFCParameters - Nazev\n" + (" Nazev " + longName).substr(0, 511) + "\n");
}

TEST(IFCNumberText, ToStringOfDoubleWritesTheDefaultStreamForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits are used while the decimal exponent after rounding is from -4 to 5: 100000 has
    // 5 and stays plain, 1e-5 has -5 and does not. 999999.5 rounds to six digits as 1000000, whose
    // exponent 6 gives 1e+06.
    const Case cases[] = {
        {52.0, "52"},   {52.25, "52.25"}, {0.1234567, "0.123457"}, {1234567.0, "1.23457e+06"}, {0.0, "0"},
        {-0.5, "-0.5"}, {1e-5, "1e-05"},  {100000.0, "100000"},    {999999.5, "1e+06"}};
    for (const Case& c : cases)
        EXPECT_EQ(IPC_ZUL44_::toString<double>(c.value), c.text) << c.value;
}

} // namespace
