/*
 * Tests the host's project state directly, without going through API calls: the rules that make
 * chosen calls fail, the text form of GUIDs, and the JSON document that saves and restores a
 * project. The fault tests set a rule and then report calls to onCall, which either answers with
 * an error code or lets the call through, while counters keep the number of calls and of hits.
 * Counting for a rule starts when it is set, so the order of set and onCall matters. The document
 * tests write a project, read the text into a fresh one and compare, then check that broken texts
 * are refused with a message. Tests share constants but no state, as each builds its own objects.
 */
#include "CaseNames.hpp"
#include "Project.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using zulhost::FaultRule;

// One rule and what it should do. The length of fails also sets how many calls are made, so a rule
// without an end needs a few entries past its first hit to show that it goes on.
struct FaultCase {
    const char* label;
    FaultRule rule;
    std::vector<bool> fails; // call by call
};

class FaultForms : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultForms, AnswerTheChosenCalls) {
    const FaultCase& c = GetParam();
    zulhost::Faults faults;
    faults.onCall("ACAPI_Register_Menu"); // calls before the rule do not count for it
    faults.set(c.rule);
    for (size_t i = 0; i < c.fails.size(); ++i) {
        const auto answer = faults.onCall("ACAPI_Register_Menu");
        EXPECT_EQ(answer.has_value(), c.fails[i]) << c.label << ", call " << i + 1;
        if (answer) {
            EXPECT_EQ(*answer, 0x81060001);
        }
        // Another call is reported between the counted ones. It must pass untouched and must not
        // move the rule's position, or the pattern in fails would shift.
        EXPECT_FALSE(faults.onCall("ACAPI_Element_Get").has_value());
    }
    // The counter covers the whole run, including the call made before the rule was set, hence the
    // one more.
    EXPECT_EQ(faults.calls("ACAPI_Register_Menu"), c.fails.size() + 1);
    EXPECT_EQ(faults.calls("ACAPI_Element_Get"), c.fails.size());
    size_t hits = 0;
    for (bool f : c.fails)
        hits += f ? 1 : 0;
    // Hits count the answered calls alone. For "from 3" there are six counted calls in all, five
    // of them under the rule, and three hits.
    EXPECT_EQ(faults.rule("ACAPI_Register_Menu")->hits, hits);
}

constexpr GSErrCode kGeneral = static_cast<GSErrCode>(0x81060001u);
const char* const kCall = "ACAPI_Register_Menu";

// The position counts from 1. "from 3" lets calls 1 and 2 pass and fails 3, 4 and 5, while "at 2"
// fails the second call and then lets the rest through.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultForms,
    ::testing::Values(FaultCase{"once", FaultRule::once(kCall, kGeneral), {true, false, false, false}},
                      FaultCase{"times 2", FaultRule::times(kCall, kGeneral, 2), {true, true, false, false}},
                      FaultCase{
                          "from 3", FaultRule::from(kCall, kGeneral, 3), {false, false, true, true, true}},
                      FaultCase{"at 2", FaultRule::at(kCall, kGeneral, 2), {false, true, false, false}},
                      FaultCase{"always", FaultRule::always(kCall, kGeneral), {true, true, true, true}}),
    zultest::NamedBy<&FaultCase::label>());

// Turns the words of a scenario into the pair first and count: the first call to answer and how
// many to answer from there. A count of 0 means no end, so "always" is 1 and 0, and "from 2" is 2
// and 0.
TEST(FaultForms, ParseTheScenarioWords) {
    struct Case {
        std::vector<std::string> words;
        bool ok;
        UInt32 first;
        UInt32 count;
    };
    // No words at all mean the same as "once". Refused are a count of zero, a missing or
    // non-numeric number, an unknown word, and a number after a word that takes none.
    const Case cases[] = {
        {{}, true, 1, 1},
        {{"once"}, true, 1, 1},
        {{"times", "3"}, true, 1, 3},
        {{"from", "2"}, true, 2, 0},
        {{"at", "4"}, true, 4, 1},
        {{"always"}, true, 1, 0},
        {{"times", "0"}, false, 0, 0},
        {{"from"}, false, 0, 0},
        {{"sometimes"}, false, 0, 0},
        {{"times", "x"}, false, 0, 0},
        {{"once", "2"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        FaultRule rule;
        std::string error;
        const bool ok = zulhost::parseFaultForm(c.words, kCall, kGeneral, &rule, &error);
        ASSERT_EQ(ok, c.ok) << testing::PrintToString(c.words);
        if (!ok) {
            // A refused form must leave a message. The rule is not looked at in that case, so the
            // zeros in those rows are fillers.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(rule.first, c.first) << testing::PrintToString(c.words);
        EXPECT_EQ(rule.count, c.count) << testing::PrintToString(c.words);
    }
}

TEST(Guids, TextRoundTrip) {
    zulhost::Guid g{};
    // The bytes run 0x00, 0x11, 0x22 up to 15 * 17 = 0xFF. Each one prints as a doubled digit, so
    // a byte in the wrong place is visible in the text.
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = static_cast<UInt8>(i * 17);
    const std::string text = zulhost::guidText(g);
    EXPECT_EQ(text, "00112233-4455-6677-8899-AABBCCDDEEFF");
    zulhost::Guid back{};
    // The text is written in upper case but read in either case; this input is the same GUID in
    // lower case.
    ASSERT_TRUE(zulhost::parseGuid("00112233-4455-6677-8899-aabbccddeeff", &back));
    EXPECT_EQ(back, g);
    // The refused texts are an empty one, one that is a digit short, one with two dashes missing
    // and a digit too many, and one whose last character is not a hex digit.
    for (const char* bad : {"", "00112233-4455-6677-8899-AABBCCDDEEF", "0011223344556677-8899-AABBCCDDEEFF0",
                            "00112233-4455-6677-8899-AABBCCDDEEFG"})
        EXPECT_FALSE(zulhost::parseGuid(bad, &back)) << bad;
}

TEST(ProjectDocument, RoundTripKeepsElementsSelectionAndPreferences) {
    zulhost::Project a;
    a.hostVersion = 23;
    const Int32 detail = a.databases.add(zulhost::DatabaseType::Detail, "Detail 1", "D-ab12");
    a.databases.makeCurrent(detail);
    zulhost::Element wall;
    wall.name = "W1";
    wall.structure = zulhost::Structure::Composite;
    wall.composite = 4;
    wall.floor = 2;
    wall.database = detail;
    // Two attributes share the name "Name". The document has to keep both, in order, instead of
    // merging them by name.
    wall.ifcAttributes = {{"Name", "IfcLabel", "a", true, false}, {"Name", "IfcText", "b", false, true}};
    zulhost::IfcProperty real;
    real.propertySet = "Pset_WallCommon";
    real.name = "ThermalTransmittance";
    real.valueType = "IfcThermalTransmittanceMeasure";
    real.primitiveType = 1;
    real.real = 0.25;
    zulhost::IfcProperty boolean = real;
    boolean.name = "Combustible";
    boolean.primitiveType = 2;
    boolean.boolean = true;
    wall.ifcProperties = {real, boolean};
    ASSERT_TRUE(a.addElement(wall, nullptr));
    zulhost::Element sect;
    sect.name = "S1";
    sect.type = zulhost::ElemType::SectElem;
    // The parent's GUID is read from the project, so the wall has to be added before the element
    // that refers to it.
    sect.parent = a.findElementByName("W1")->guid;
    ASSERT_TRUE(a.addElement(sect, nullptr));
    zulhost::Element object;
    // The quotes in the name have to be escaped in the JSON text and come back unchanged.
    object.name = "O \"quoted\"";
    object.type = zulhost::ElemType::Object;
    object.libInd = 9;
    ASSERT_TRUE(a.addElement(object, nullptr));
    // The selection is in the opposite order to that in which the elements were added, so a
    // document that sorted it by element would fail the comparison.
    a.selection = {a.findElementByName("S1")->guid, a.findElementByName("W1")->guid};
    a.preferences.stored = true;
    a.preferences.version = 2;
    // The bytes include a zero and 0xFF, so they cannot pass through as a plain C string or as
    // UTF-8 text.
    a.preferences.bytes = {'[', ']', 0, 0xFF, 1};

    const std::string text = a.toJsonText();
    zulhost::Project b;
    b.hostVersion = 23;
    std::string error;
    ASSERT_TRUE(b.loadJsonText(text, &error)) << error;
    // Writing the loaded project again and comparing the whole text covers every field the
    // document holds. The checks after it point to the likely culprit when something is lost.
    EXPECT_EQ(b.toJsonText(), text);
    EXPECT_EQ(b.findElementByName("S1")->parent, a.findElementByName("W1")->guid);
    EXPECT_EQ(b.preferences.bytes, a.preferences.bytes);
    EXPECT_EQ(b.databases.current(), detail);
    ASSERT_EQ(b.findElementByName("W1")->ifcAttributes.size(), 2u);
    EXPECT_EQ(b.findElementByName("W1")->ifcProperties[1].boolean, true);

    // An element of a database the document does not hold is refused.
    std::string lost = text;
    const std::string held = "\"database\": " + std::to_string(detail);
    // Changes the first element's database to an id the document does not hold. It depends on the
    // exact spacing of the written text: if the search finds nothing, replace throws
    // std::out_of_range and the test fails at this line.
    lost.replace(lost.find(held), held.size(), "\"database\": 99");
    zulhost::Project c;
    EXPECT_FALSE(c.loadJsonText(lost, &error));
    EXPECT_NE(error.find("no database 99"), std::string::npos) << error;
}

TEST(ProjectDocument, TextPreferencesAndErrors) {
    zulhost::Project p;
    std::string error;
    ASSERT_TRUE(p.loadJsonText(R"({"preferences": {"version": 2, "text": "[]"}})", &error)) << error;
    EXPECT_EQ(p.preferences.version, 2);
    // Preferences given as text are stored with a closing zero byte, so "[]" becomes three bytes.
    EXPECT_EQ(p.preferences.bytes, (std::vector<unsigned char>{'[', ']', 0}));

    // One fault each: a root that is not an object, elements that are not an array, an unknown
    // type, a floor that is not a number, two elements of one name, a selected GUID that no
    // element has, bad base64, and text that breaks off.
    const char* broken[] = {
        "[1]",
        "{\"elements\": {}}",
        "{\"elements\": [{\"type\": \"tower\"}]}",
        "{\"elements\": [{\"type\": \"wall\", \"floor\": \"x\"}]}",
        "{\"elements\": [{\"type\": \"wall\", \"name\": \"A\"}, {\"type\": \"slab\", \"name\": \"A\"}]}",
        "{\"selection\": [\"00112233-4455-6677-8899-AABBCCDDEEFF\"]}",
        "{\"preferences\": {\"version\": 1, \"base64\": \"@@@@\"}}",
        "{\"elements\": [",
    };
    for (const char* text : broken) {
        // Each text gets a new project, so whatever a failed load leaves behind cannot affect the
        // next one.
        zulhost::Project q;
        EXPECT_FALSE(q.loadJsonText(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ProjectDocument, SchemaSections) {
    zulhost::Project p;
    rapidjson::Document doc;
    // The project is empty, so this also shows that a section is written when it has nothing in
    // it.
    p.toJson(doc);
    for (const char* key : {"version", "menus", "handlers", "attributes", "elements", "selection",
                            "preferences", "undoSteps", "debugOutput", "openCalls", "faults", "leaks"})
        EXPECT_TRUE(doc.HasMember(key)) << key;
}

constexpr GSErrCode kOther = 7;

// A sequence answers its codes in turn from its first call on; 0 lets the call through.
TEST(FaultSequences, AnswerSuccessiveCallsInTurn) {
    zulhost::Faults faults;
    // The sequence starts at call 2. Call 1 passes, call 2 meets the 0 and passes, calls 3 and 4
    // get the two codes, and calls 5 and 6 find the sequence used up.
    faults.set(FaultRule::sequence(kCall, {0, kGeneral, kOther}, 2));
    std::vector<std::optional<GSErrCode>> answers;
    for (int i = 0; i < 6; ++i)
        answers.push_back(faults.onCall(kCall));
    EXPECT_EQ(answers, (std::vector<std::optional<GSErrCode>>{std::nullopt, std::nullopt, kGeneral, kOther,
                                                              std::nullopt, std::nullopt}));
    // The 0 entry takes up a call but is no hit, so three entries give two hits.
    EXPECT_EQ(faults.rule(kCall)->hits, 2u);
}

// A qualified call counts under both names; its own rule answers before the plain one.
TEST(FaultSequences, QualifiedRulesAnswerFirst) {
    zulhost::Faults faults;
    faults.set(FaultRule::always("ACAPI_Database:GDAT", kOther));
    EXPECT_EQ(faults.onCall("ACAPI_Database", "GDAT"), kOther);
    // Without a rule for the plain name, a rule for one qualifier leaves the others alone.
    EXPECT_FALSE(faults.onCall("ACAPI_Database", "CDAT").has_value());
    faults.set(FaultRule::always("ACAPI_Database", kGeneral));
    EXPECT_EQ(faults.onCall("ACAPI_Database", "GDAT"), kOther);
    EXPECT_EQ(faults.onCall("ACAPI_Database", "CDAT"), kGeneral);
    // The plain name counts all four calls, and each qualifier its own two, whichever rule
    // answered and whether one answered at all.
    EXPECT_EQ(faults.calls("ACAPI_Database"), 4u);
    EXPECT_EQ(faults.calls("ACAPI_Database:GDAT"), 2u);
    EXPECT_EQ(faults.calls("ACAPI_Database:CDAT"), 2u);
}

TEST(FaultSequences, ScenarioWordsOfASequence) {
    FaultRule rule;
    std::string error;
    ASSERT_TRUE(zulhost::parseSequenceForm({}, kCall, {0, kGeneral}, &rule, &error));
    EXPECT_EQ(rule.first, 1u);
    // The count comes from the number of codes, here two. That leaves "from" as a useful word,
    // while "times" is refused below.
    EXPECT_EQ(rule.count, 2u);
    ASSERT_TRUE(zulhost::parseSequenceForm({"from", "3"}, kCall, {kGeneral}, &rule, &error));
    EXPECT_EQ(rule.first, 3u);
    EXPECT_FALSE(zulhost::parseSequenceForm({"times", "2"}, kCall, {kGeneral}, &rule, &error));
    EXPECT_FALSE(error.empty());
}

TEST(FaultSequences, RulesFromAProjectDocument) {
    zulhost::Faults faults;
    rapidjson::Document doc;
    // A rule gives either one "code" or a list of "codes". The first rule starts at call 2 and,
    // with count 0, has no end.
    doc.Parse(R"({"rules":[{"call":"ACAPI_Attribute_Create:surface","code":2,"first":2,"count":0},
                           {"call":"ACAPI_Goodies","codes":[0,5]}],"calls":{"x":3}})");
    std::string error;
    ASSERT_TRUE(faults.fromJson(doc, &error)) << error;
    const FaultRule* surface = faults.rule("ACAPI_Attribute_Create:surface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->first, 2u);
    EXPECT_EQ(surface->count, 0u);
    const FaultRule* goodies = faults.rule("ACAPI_Goodies");
    ASSERT_NE(goodies, nullptr);
    EXPECT_EQ(goodies->codes, (std::vector<GSErrCode>{0, 5}));
    EXPECT_EQ(faults.calls("x"), 0u); // the counters are the run's own

    // The refused documents have a root that is not an object, rules that are not an array, a rule
    // without a call, one without a code, an unknown code name, an empty list of codes, and a
    // first of 0, as calls count from 1.
    const char* const refused[] = {
        R"([])",
        R"({"rules":{}})",
        R"({"rules":[{"code":2}]})",
        R"({"rules":[{"call":"ACAPI_Goodies"}]})",
        R"({"rules":[{"call":"ACAPI_Goodies","code":"APIERR_NOPE"}]})",
        R"({"rules":[{"call":"ACAPI_Goodies","codes":[]}]})",
        R"({"rules":[{"call":"ACAPI_Goodies","code":2,"first":0}]})",
    };
    for (const char* text : refused) {
        rapidjson::Document d;
        d.Parse(text);
        EXPECT_FALSE(faults.fromJson(d, &error)) << text;
        // With position 0, rfind can match nowhere but at the start, so this checks that the
        // message begins with the prefix.
        EXPECT_EQ(error.rfind("faults: ", 0), 0u) << error;
    }
}

} // namespace
