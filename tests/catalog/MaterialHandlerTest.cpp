// Material requests: the catalog members, colours, the nearest pen, the fill and surface
// fallbacks, name clashes, and whole requests through the automaton.
#include "CatalogSupport.hpp"

#include "GSRootControl.hpp"

namespace {

using namespace IPC_ZUL44_;
using zulhost::AttrKind;
using zulhost::FaultRule;

// The answer to a request that succeeded, as `send` returns it: the prefix, then the JSON.
const std::string OK = R"(purejson|{"command":"OK"})";

// A material request named "M" with the given members of `data` and top-level members.
std::string request(const std::string& data = "", const std::string& top = "") {
    // The commas are added only for parts that are given, so callers pass bare members without
    // braces or a leading comma. With neither part the result is {"data":{"nazev":"M"}}.
    return R"({"data":{"nazev":"M")" + (data.empty() ? "" : "," + data) + "}" +
           (top.empty() ? "" : "," + top) + "}";
}

// One complete `plugin_data` member, to be spliced into `data`. Tests rely on its contents: the
// fill "Cihly" with one line, the surface "Cihla povrch", a red cut colour, priority "7", and no
// part in collisions.
const char* const kPattern = R"("plugin_data":{"ArchicadPattern":{"archicad_data":
 {"subtype":0,"name":"Cihly","flags":0,"bitPattern":"ff","hXSpac":1,"hYSpac":1,"hAngle":0,"linNumb":1,
  "percent":0,"textureStatus":0,"textureXSize":0,"textureYSize":0,"textureRotAng":0,"noLineParts":1,
  "lines":[{"lFreq":1,"lDir":0,"lOffsetLine":0,"lOffsetX":0,"lOffsetY":0,"lPartNumb":1,"lPartOffs":0,
            "parts":[[0,1.0]]}]}},
 "archicad":{"intersection_priority":"7","collisions_participate":false},
 "SurfacePatternName":"Cihla povrch","CutPatternColor":"#FF0000"})";

// Adds nothing to the shared fixture; the type gives these tests a suite name of their own.
class MaterialHandlerTest : public zultest::CatalogTest {};

TEST_F(MaterialHandlerTest, WholeRequestCreatesTheMaterialWithEverythingItNeeds) {
    // The request sets each catalog member the handler is checked for below, with names outside
    // ASCII to take the text conversion along.
    const std::string json = R"({"data":{"nazev":"Cihla plná","popis":"Plná cihla","vyrobce":"Kladivo s.r.o.",
        "id":4711,"lambdad":0.8,"rodn":1800,"cdn":1000,"color":"#FF8000",)" +
                             std::string(kPattern) + "}}";
    std::string text;
    ASSERT_TRUE(send(json, &text));
    EXPECT_EQ(text, OK);

    const zulhost::Attribute* a = attribute(AttrKind::BuildingMaterial, "Cihla plná");
    ASSERT_NE(a, nullptr);
    const auto& m = std::get<zulhost::BuildingMaterialData>(a->data);
    EXPECT_EQ(m.description, "Plná cihla");
    EXPECT_EQ(m.manufacturer, "Kladivo s.r.o.");
    EXPECT_EQ(m.id, "4711");
    // The text "7" is read as a number and goes through the host's conversion, 7 * 100 = 700.
    EXPECT_EQ(m.connectionPriority, 700);
    // The flag is stored the other way round: taking no part in collisions switches the detection
    // off.
    EXPECT_TRUE(m.noCollisionDetection);
    EXPECT_EQ(m.thermalConductivity, 0.8);
    EXPECT_EQ(m.density, 1800.0);
    EXPECT_EQ(m.heatCapacity, 1000.0);
    EXPECT_EQ(m.cutFillPen, 2); // the default red pen
    ASSERT_NE(attribute(AttrKind::Fill, "Cihly"), nullptr);
    // The material refers to its fill and surface by index, so the expected values are looked up
    // by name first.
    EXPECT_EQ(m.cutFill, attribute(AttrKind::Fill, "Cihly")->index);
    ASSERT_NE(surface("Cihla povrch"), nullptr);
    EXPECT_EQ(m.cutSurface, attribute(AttrKind::Surface, "Cihla povrch")->index);
    // The surface is coloured by `color`, where 80 in hexadecimal is 128; `CutPatternColor` only
    // decides the pen.
    EXPECT_EQ(surface("Cihla povrch")->surfaceColor.green, 128 / 255.0);
    // The empty fill is a fallback and must not be created when the pattern's own fill works.
    EXPECT_EQ(attribute(AttrKind::Fill, EmptyFillName), nullptr);

    // The handler's lines, in order, among the dispatcher's.
    const std::vector<std::string> expected = {"MATERIAL",
                                               "Searching for Cihla plná",
                                               "In condition of AC fill",
                                               "Found AC fill 'Cihly'",
                                               "cols #FF8000",
                                               "cols #FF0000",
                                               "Searching for pen with the closest color.",
                                               "Data parsed",
                                               "Searching for Cihly",
                                               "CreateFill \"Cihly\".",
                                               "Searching for Cihly",
                                               "Searching for Cihla povrch",
                                               "END"};
    const std::vector<std::string> lines = logLines();
    auto at = lines.begin();
    for (const std::string& line : expected) {
        // Each search begins at the line found last, so other lines may stand in between but the
        // order must hold. "Searching for Cihly" is needed twice, before and after the fill is
        // created, and the CreateFill line keeps the two apart.
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << log();
    }
    // The handler has to dispose of the definition tables it allocated for the fill.
    EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
}

TEST_F(MaterialHandlerTest, TakenNameIsAskedBackAndNothingIsCreated) {
    std::string text;
    ASSERT_TRUE(send(request("\"color\":\"#123456\"," + std::string(kPattern)), &text));
    ASSERT_EQ(text, OK);
    // The counts after the first request are the baseline: a request that is asked back must not
    // leave even a fill or a surface behind.
    const size_t fills = countOf(AttrKind::Fill);
    const size_t surfaces = countOf(AttrKind::Surface);

    // A new colour and pattern name: were the handler to go on, both would be created.
    for (const std::string& top : {std::string(), std::string(R"("options":{})"),
                                   std::string(R"("options":{"action":"Overwrite"})")}) {
        // No options, options without an action, and "Overwrite" with a capital letter are all
        // treated as no decision: the action is compared with regard to case.
        ASSERT_TRUE(send(request(R"("color":"#654321")", top), &text)) << top;
        // Asking back is not a failure: the send succeeds and the answer names the material, so
        // that the request can be repeated with an action.
        EXPECT_EQ(text, R"(purejson|{"command":"EXISTASK","subtype":"material","data":{"name": "M"}})")
            << top;
        EXPECT_EQ(countOf(AttrKind::Fill), fills);
        EXPECT_EQ(countOf(AttrKind::Surface), surfaces);
        EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
        // The automaton must be back at its starting depth after each request, or the next one
        // would begin in the wrong state.
        EXPECT_EQ(automaton.stackDepth(), 1u);
    }
}

TEST_F(MaterialHandlerTest, OverwriteDeletesAndRecreates) {
    std::string text;
    ASSERT_TRUE(send(request(R"("popis":"old")"), &text));
    // The index is copied now because the overwrite deletes the attribute it is read from.
    const Int32 oldIndex = attribute(AttrKind::BuildingMaterial, "M")->index;
    ASSERT_TRUE(send(request(R"("popis":"new")", R"("options":{"action":"overwrite"})"), &text));
    EXPECT_EQ(text, OK);
    const zulhost::Attribute* now = attribute(AttrKind::BuildingMaterial, "M");
    ASSERT_NE(now, nullptr);
    // Overwriting is a deletion followed by a creation, and deleted indices are not reused, so the
    // new material has a higher index and the old one can no longer be found.
    EXPECT_GT(now->index, oldIndex);
    EXPECT_EQ(project().attributes.find(AttrKind::BuildingMaterial, oldIndex), nullptr);
    EXPECT_EQ(material("M")->description, "new");
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
}

TEST_F(MaterialHandlerTest, UniqueNameTakesTheFirstFreeNumber) {
    // "M", "M [1]" and "M [2]" are taken, so the numbering has to stop at 3.
    addAttribute(AttrKind::BuildingMaterial, "M");
    addAttribute(AttrKind::BuildingMaterial, "M [1]");
    addAttribute(AttrKind::BuildingMaterial, "M [2]");
    std::string text;
    ASSERT_TRUE(send(request(R"("popis":"third")", R"("options":{"action":"createUniqueName"})"), &text));
    EXPECT_EQ(text, OK);
    ASSERT_NE(material("M [3]"), nullptr);
    EXPECT_EQ(material("M [3]")->description, "third");
    EXPECT_EQ(material("M")->description, "");
    // One line is written per taken name. "M [2]" is the third, and its line carries 3, the number
    // tried next.
    EXPECT_EQ(logCount("CreateBuildingMatreial - Material already exists, id=3."), 1u);
}

TEST_F(MaterialHandlerTest, UniqueNameFailsAfterTheThousandthNumber) {
    addAttribute(AttrKind::BuildingMaterial, "M");
    // Takes each number the handler is willing to try, so that it has to give up.
    for (int n = 1; n <= 1000; ++n)
        addAttribute(AttrKind::BuildingMaterial, "M [" + std::to_string(n) + "]");
    std::string text;
    EXPECT_FALSE(send(request("", R"("options":{"action":"createUniqueName"})"), &text));
    // The numbering ends at 1000: the next name is free but is not used.
    EXPECT_EQ(material("M [1001]"), nullptr);
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1001u);
    size_t taken = 0;
    // Matches the start of the line only, because the number at its end differs each time.
    for (const std::string& line : logLines())
        taken += line.rfind("CreateBuildingMatreial - Material already exists", 0) == 0 ? 1 : 0;
    // One refusal for "M" itself and one for each of the 1000 numbered names.
    EXPECT_EQ(taken, 1001u);
    EXPECT_EQ(automaton.stackDepth(), 1u);
}

// A name longer than the header's field is refused at once in every clash mode, with one
// line: the material whose name is its cut form stays, and nothing is created or deleted.
TEST_F(MaterialHandlerTest, LongNamesAreRefusedInEveryClashMode) {
    // The limit counts bytes, not characters, so a name with accented letters reaches it sooner.
    const size_t most = MaxAttributeNameBytes;
    struct Name {
        std::string full;
        std::string cut; // the name as a cut to the field would leave it
    };
    // The last two names are one byte too long with a letter of several bytes across the limit:
    // most - 1 + 2 and most - 2 + 3 both give most + 1. Their cut forms drop the whole letter, as
    // a cut inside it would leave broken UTF-8.
    const Name names[] = {
        {std::string(most + 1, 'M'), std::string(most, 'M')},
        {std::string(most + 30, 'M'), std::string(most, 'M')},
        {std::string(most - 1, 'M') + "\xC3\xAD", std::string(most - 1, 'M')},     // inside "í"
        {std::string(most - 2, 'M') + "\xE2\x82\xAC", std::string(most - 2, 'M')}, // inside "€"
    };
    // Each mode is spliced in after the `data` object, so the non-empty ones start with a comma.
    const char* const modes[] = {"", R"(,"options":{"action":"overwrite"})",
                                 R"(,"options":{"action":"createUniqueName"})"};
    for (const char* mode : modes) {
        for (const Name& n : names) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(n.full.size()) + " bytes");
            if (zultest::reencodedBytes(n.full).size() <= MaxAttributeNameBytes)
                continue; // the 8-bit form of the name fits where the build re-encodes
            project().reset();
            clearLog();
            // This is the material a shortened name would hit: overwriting would delete it and
            // numbering would count on from it. Adding it does not count as an
            // ACAPI_Attribute_Create call, so the zero counts below still hold.
            const Int32 other = addAttribute(AttrKind::BuildingMaterial, n.cut);
            std::string text;
            EXPECT_FALSE(
                send(R"({"data":{"nazev":")" + n.full + R"(","color":"#123456"})" + mode + "}", &text));
            EXPECT_EQ(logCount(zultest::tooLongNameLine(n.full)), 1u);
            EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
            // The count alone would not notice a deletion followed by a creation; finding the old
            // index shows that it is the same material.
            EXPECT_NE(project().attributes.find(AttrKind::BuildingMaterial, other), nullptr);
            EXPECT_EQ(countOf(AttrKind::Fill), 0u);
            EXPECT_EQ(countOf(AttrKind::Surface), 0u);
            // No call having been made shows that the length is checked before the host is asked
            // anything about the name.
            for (const char* call :
                 {"ACAPI_Attribute_Search", "ACAPI_Attribute_Create", "ACAPI_Attribute_Delete"})
                EXPECT_EQ(project().faults.calls(call), 0u) << call;
            EXPECT_EQ(automaton.stackDepth(), 1u);
        }
    }
}

// Names that just fit are used whole in every mode; a numbered name that would outgrow the
// field ends the numbering with the same refusal, and the other material stays.
TEST_F(MaterialHandlerTest, NamesThatJustFitWorkInEveryClashMode) {
    // The accented letter takes two bytes, so the name has exactly MaxAttributeNameBytes bytes.
    const std::string full = std::string(MaxAttributeNameBytes - 2, 'M') + "\xC3\xAD";
    std::string text;
    ASSERT_TRUE(send(R"({"data":{"nazev":")" + full + R"("}})", &text));
    EXPECT_EQ(text, OK);
    ASSERT_NE(material(full), nullptr);
    ASSERT_TRUE(send(R"({"data":{"nazev":")" + full + R"(","popis":"new"},"options":{"action":"overwrite"}})",
                     &text));
    EXPECT_EQ(text, OK);
    EXPECT_EQ(material(full)->description, "new");
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);

    clearLog();
    // The suffix adds four bytes to a name that already fills the field, so the first number tried
    // is too long.
    const std::string numbered = full + " [1]";
    EXPECT_FALSE(
        send(R"({"data":{"nazev":")" + full + R"("},"options":{"action":"createUniqueName"}})", &text));
    // The refusal quotes the numbered name, not the one in the request, which did fit.
    EXPECT_EQ(logCount(zultest::tooLongNameLine(numbered)), 1u);
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
    EXPECT_EQ(material(full)->description, "new");
}

// A short request whose fill asks for millions of lines gets the empty fill at once.
TEST_F(MaterialHandlerTest, AFillCountFarBeyondItsLinesFallsBackToTheEmptyFill) {
    std::string pattern = kPattern;
    // The comma is part of the text searched for, so the replacement hits this member exactly. If
    // the pattern no longer contained it, replace would throw instead of leaving the test without
    // its large count.
    const std::string count = R"("linNumb":1,)";
    pattern.replace(pattern.find(count), count.size(), R"("linNumb":38347922,)");
    std::string text;
    // A fill that cannot be built does not fail the request: the material is made with the empty
    // fill instead.
    ASSERT_TRUE(send(request(pattern), &text));
    EXPECT_EQ(text, OK);
    EXPECT_TRUE(logHas("Error: Fill table lines of 38347922 entries is too large"));
    EXPECT_EQ(attribute(AttrKind::Fill, "Cihly"), nullptr);
    ASSERT_NE(attribute(AttrKind::Fill, EmptyFillName), nullptr);
    EXPECT_EQ(material("M")->cutFill, attribute(AttrKind::Fill, EmptyFillName)->index);
}

// Faults of one attribute type only: the building material's creation fails while its fill
// and surface are made; a sequence lets the first creation through and fails the next.
TEST_F(MaterialHandlerTest, FaultsOfOneAttributeTypeAndInSequence) {
    // The part after the colon limits the rule to one attribute type, so creations of fills and
    // surfaces pass.
    fault(FaultRule::always("ACAPI_Attribute_Create:buildingMaterial", APIERR_GENERAL));
    std::string text;
    EXPECT_FALSE(send(request("\"color\":\"#102030\"," + std::string(kPattern)), &text));
    EXPECT_TRUE(logHas("Error occured during creation of the new Building Material: APIERR_GENERAL"))
        << log();
    // The fill and the surface are created before the material and are not removed when it fails.
    EXPECT_NE(attribute(AttrKind::Fill, "Cihly"), nullptr);
    EXPECT_NE(surface("Cihla povrch"), nullptr);
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 0u);

    project().faults.clearRules();
    // The 0 in the sequence lets that call through to the host; the next creation of a building
    // material gets the error.
    fault(FaultRule::sequence("ACAPI_Attribute_Create:buildingMaterial", {0, APIERR_MEMFULL}));
    ASSERT_TRUE(send(request(), &text));
    EXPECT_EQ(text, OK);
    // Running out of memory is not a name clash, so no numbered name is tried even though the mode
    // would allow it.
    EXPECT_FALSE(send(request("", R"("options":{"action":"createUniqueName"})"), &text));
    EXPECT_TRUE(logHas("Error occured during creation of the new Building Material: APIERR_MEMFULL"));
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
    // Clearing the rules keeps the call counts: one creation failed under the first rule, one
    // passed, and one failed in the sequence.
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create:buildingMaterial"), 3u);
}

// The conversion of the priority fails for 'U2EP' only: the priority written is 0.
TEST_F(MaterialHandlerTest, APriorityConversionThatFailsGivesZero) {
    fault(FaultRule::always("ACAPI_Goodies:U2EP", APIERR_BADPARS));
    std::string text;
    // The request still succeeds; the pattern's priority "7", normally stored as 700, is what gets
    // lost.
    ASSERT_TRUE(send(request(kPattern), &text));
    EXPECT_EQ(material("M")->connectionPriority, 0);
    EXPECT_EQ(project().faults.rule("ACAPI_Goodies:U2EP")->hits, 1u);
}

TEST_F(MaterialHandlerTest, RequestsWithoutANameFailSilently) {
    // In turn: not an object, no `data`, `data` of the wrong kind, no name, and a name that is not
    // a string.
    const char* const cases[] = {"[]", R"({})", R"({"data":[]})", R"({"data":{}})",
                                 R"({"data":{"nazev":5}})"};
    for (const char* json : cases) {
        clearLog();
        EXPECT_EQ(onMaterial(json), FAIL) << json;
        // The fixture's preset text is still there, so the handler did not touch the answer on
        // this path.
        EXPECT_EQ(answer, "unchanged");
        EXPECT_TRUE(log().empty()) << json << ": " << log();
    }
}

TEST_F(MaterialHandlerTest, AskedBackRequestLeavesTheAnswerAlone) {
    addAttribute(AttrKind::BuildingMaterial, "M");
    // The handler itself only returns ASK; the EXISTASK text is not written at this level.
    EXPECT_EQ(onMaterial(request()), ASK);
    EXPECT_EQ(answer, "unchanged");
    EXPECT_EQ(onMaterial(request("", R"("options":{"action":"overwrite"})")), END);
    // Success does write the answer: it is emptied, unlike in the two cases where the preset text
    // stays.
    EXPECT_EQ(answer, "");
}

TEST_F(MaterialHandlerTest, SurfaceNameAndColourFromTheCatalogColour) {
    struct Case {
        std::string data;
        std::string surface;
        zulhost::Rgb colour;
    };
    const double grey = 0.98;
    // The surface is named after the colour text as written, even when that text is no colour.
    // "#ABC" is read as the number 000ABC, not as a shortened form, giving 0, 10 and 188. A colour
    // that is no string counts as missing, and `SurfacePatternName` is used only if there is a
    // colour as well.
    const Case cases[] = {
        {R"("color":"#FF8000")", "Povrch #FF8000", {1.0, 128 / 255.0, 0.0}},
        {R"("color":"#ABC")", "Povrch #ABC", {0.0, 10 / 255.0, 188 / 255.0}},
        {R"("color":"FF8000")", "Povrch FF8000", {grey, grey, grey}},
        {R"("color":"#xyz")", "Povrch #xyz", {grey, grey, grey}},
        {R"("color":7)", "AlmostWhite Surface", {grey, grey, grey}},
        {R"("plugin_data":{"SurfacePatternName":"Named"})", "AlmostWhite Surface", {grey, grey, grey}},
        {R"("color":"#0000FF","plugin_data":{"SurfacePatternName":"Named"})", "Named", {0.0, 0.0, 1.0}},
        {R"("color":"#0000FF","plugin_data":{"SurfacePatternName":3})", "Povrch #0000FF", {0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        // A fresh project for each case, so that the count of one surface belongs to this request.
        project().reset();
        ASSERT_EQ(onMaterial(request(c.data)), END) << c.data;
        const zulhost::SurfaceData* s = surface(c.surface);
        ASSERT_NE(s, nullptr) << c.data;
        EXPECT_EQ(countOf(AttrKind::Surface), 1u) << c.data;
        EXPECT_EQ(s->surfaceColor.red, c.colour.red) << c.data;
        EXPECT_EQ(s->surfaceColor.green, c.colour.green) << c.data;
        EXPECT_EQ(s->surfaceColor.blue, c.colour.blue) << c.data;
        EXPECT_EQ(material("M")->cutSurface, attribute(AttrKind::Surface, c.surface)->index);
    }
}

TEST_F(MaterialHandlerTest, AnExistingSurfaceIsUsedUnchanged) {
    const Int32 index = addAttribute(AttrKind::Surface, "Povrch #FF0000");
    ASSERT_EQ(onMaterial(request(R"("color":"#FF0000")")), END);
    EXPECT_EQ(countOf(AttrKind::Surface), 1u);
    // The surface added by the test is not red. Had the handler created or recoloured it from
    // #FF0000, this would be 1.0.
    EXPECT_EQ(surface("Povrch #FF0000")->surfaceColor.red, 0.0);
    EXPECT_EQ(material("M")->cutSurface, index);
}

TEST_F(MaterialHandlerTest, CatalogMembersOfEveryKind) {
    struct Case {
        std::string data;
        std::string id;
        Int32 priority; // as stored, after the host's conversion
        bool noCollision;
        double lambda;
    };
    // A member of the wrong kind is dropped without failing the request. An id must be an integer
    // of 32 bits: 4711.0 and 3000000000 are dropped, -2147483648 is kept. A priority may be text
    // and is read up to the first character that is no digit, so " 12abc" gives 12 and is stored
    // as 1200. Only a real `false` turns collisions off.
    const Case cases[] = {
        {R"("id":4711)", "4711", 0, false, 0.0},
        {R"("id":"4711")", "", 0, false, 0.0},
        {R"("id":4711.0)", "", 0, false, 0.0},
        {R"("id":-2147483648)", "-2147483648", 0, false, 0.0},
        {R"("id":3000000000)", "", 0, false, 0.0},
        {R"("plugin_data":{"archicad":{"intersection_priority":"5"}})", "", 500, false, 0.0},
        {R"("plugin_data":{"archicad":{"intersection_priority":5}})", "", 500, false, 0.0},
        {R"("plugin_data":{"archicad":{"intersection_priority":"x"}})", "", 0, false, 0.0},
        {R"("plugin_data":{"archicad":{"intersection_priority":" 12abc"}})", "", 1200, false, 0.0},
        {R"("plugin_data":{"archicad":{"intersection_priority":5.5}})", "", 0, false, 0.0},
        {R"("plugin_data":{"intersection_priority":5})", "", 0, false, 0.0},
        {R"("plugin_data":{"archicad":{"collisions_participate":true}})", "", 0, false, 0.0},
        {R"("plugin_data":{"archicad":{"collisions_participate":false}})", "", 0, true, 0.0},
        {R"("plugin_data":{"archicad":{"collisions_participate":"true"}})", "", 0, false, 0.0},
        {R"("lambdad":2)", "", 0, false, 2.0},
        {R"("lambdad":"2")", "", 0, false, 0.0},
        {R"("lambdad":0.035)", "", 0, false, 0.035},
    };
    for (const Case& c : cases) {
        project().reset();
        ASSERT_EQ(onMaterial(request(c.data)), END) << c.data;
        const zulhost::BuildingMaterialData* m = material("M");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->id, c.id) << c.data;
        EXPECT_EQ(m->connectionPriority, c.priority) << c.data;
        EXPECT_EQ(m->noCollisionDetection, c.noCollision) << c.data;
        EXPECT_EQ(m->thermalConductivity, c.lambda) << c.data;
        // No case sends a density, so it must stay 0 whatever the other members are.
        EXPECT_EQ(m->density, 0.0);
    }
}

TEST_F(MaterialHandlerTest, NearestPenToTheCutColour) {
    struct Case {
        std::vector<std::pair<Int32, zulhost::Rgb>> pens; // after pens are cleared
        std::string cut;                                  // CutPatternColor, or none
        short pen;
    };
    // Without a cut colour the handler looks for black, and among equally near pens the lowest
    // index wins. For #000080 the blue is 128/255, about 0.502, so 0.5 beats 0.6. Pen 40000 is
    // black but does not fit the short that stores a pen, so white pen 1 is taken. With no pens at
    // all the answer is also 1.
    const Case cases[] = {
        {{{1, {0, 0, 0}}, {2, {0, 0, 0}}}, "", 1},
        {{{1, {1, 1, 1}}, {2, {0, 0, 0}}, {3, {0, 0, 0}}}, "", 2},
        {{{1, {1, 1, 1}}, {2, {0.9, 0, 0}}, {3, {1, 0, 0}}}, "#FF0000", 3},
        {{{1, {1, 1, 1}}, {2, {0, 0, 0.6}}, {5, {0, 0, 0.5}}}, "#000080", 5},
        {{{1, {1, 1, 1}}}, "#000000", 1},
        {{}, "#FFFFFF", 1},
        {{{1, {1, 1, 1}}, {40000, {0, 0, 0}}}, "", 1},
    };
    for (const Case& c : cases) {
        project().reset();
        // The eight default pens would otherwise compete with those of the case.
        project().attributes.clearPens();
        for (const auto& [index, colour] : c.pens)
            project().attributes.setPen(index, colour);
        const std::string data = c.cut.empty() ? "" : R"("plugin_data":{"CutPatternColor":")" + c.cut + "\"}";
        ASSERT_EQ(onMaterial(request(data)), END) << data;
        EXPECT_EQ(material("M")->cutFillPen, c.pen) << c.cut << " with " << c.pens.size() << " pens";
    }
}

TEST_F(MaterialHandlerTest, PensThatCannotBeReadArePassedOver) {
    // Pen 1 (black) cannot be read: the next black-nearest pen wins.
    project().attributes.setPen(2, zulhost::Rgb{0.1, 0.1, 0.1});
    fault(FaultRule::once("ACAPI_Attribute_Get", APIERR_BADINDEX));
    ASSERT_EQ(onMaterial(request()), END);
    EXPECT_EQ(material("M")->cutFillPen, 2);

    project().reset();
    // If the number of pens cannot be learned, no pen is read and the handler falls back to pen 1.
    fault(FaultRule::once("ACAPI_Attribute_GetNum", APIERR_GENERAL));
    // Pen 1 is made white so that it cannot win as the nearest to black; choosing it shows the
    // fallback at work.
    project().attributes.setPen(1, zulhost::Rgb{1, 1, 1});
    ASSERT_EQ(onMaterial(request()), END);
    EXPECT_EQ(material("M")->cutFillPen, 1);
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Get"), 0u);
}

TEST_F(MaterialHandlerTest, FillFallbacks) {
    struct Case {
        std::string pattern; // the archicad_data object
        bool existing;       // a fill "Cihly" exists before
        std::string fill;    // the fill the material gets
        bool loaded;         // loadFill was called
    };
    const std::string good = R"({"subtype":0,"name":"Cihly","flags":0,"bitPattern":"ff","hXSpac":1,"hYSpac":1,
        "hAngle":0,"linNumb":0,"percent":0,"textureStatus":0,"textureXSize":0,"textureYSize":0,
        "textureRotAng":0,"noLineParts":0,"lines":[]})";
    // A fill that exists under the name is used without looking at the pattern, even one that
    // could not be loaded. Subtype 3 is tried and refused, whereas a missing, empty or non-string
    // name never gets as far as loading. Both ways end at the empty fill, and `loaded` tells them
    // apart.
    const Case cases[] = {
        {good, false, "Cihly", true},
        {good, true, "Cihly", false},
        {R"({"subtype":3,"name":"Cihly","flags":0})", false, EmptyFillName, true},
        {R"({"subtype":3,"name":"Cihly","flags":0})", true, "Cihly", false},
        {R"({"name":""})", false, EmptyFillName, false},
        {R"({"name":7})", false, EmptyFillName, false},
        {R"({"subtype":0})", false, EmptyFillName, false},
    };
    for (const Case& c : cases) {
        project().reset();
        clearLog();
        if (c.existing)
            addAttribute(AttrKind::Fill, "Cihly");
        const std::string data = R"("plugin_data":{"ArchicadPattern":{"archicad_data":)" + c.pattern + "}}";
        ASSERT_EQ(onMaterial(request(data)), END) << c.pattern;
        ASSERT_NE(attribute(AttrKind::Fill, c.fill), nullptr) << c.pattern;
        EXPECT_EQ(material("M")->cutFill, attribute(AttrKind::Fill, c.fill)->index) << c.pattern;
        // The CreateFill line is the trace loadFill leaves, so its presence stands for the call.
        EXPECT_EQ(logHas("CreateFill \"Cihly\"."), c.loaded) << c.pattern;
    }
}

TEST_F(MaterialHandlerTest, AFillCreatedUnderAnotherNameFallsBackToTheEmptyFill) {
    // The host reports the fill created, but no fill of the searched name appears.
    const std::string data = R"("plugin_data":{"ArchicadPattern":{"archicad_data":{"subtype":0,"name":"F",
        "flags":0,"bitPattern":"0","hXSpac":1,"hYSpac":1,"hAngle":0,"linNumb":0,"percent":0,"textureStatus":0,
        "textureXSize":0,"textureYSize":0,"textureRotAng":0,"noLineParts":0,"lines":[]}}})";
    // The rule answers the first creation with success without creating anything. The handler
    // searches for the fill by name afterwards, which is how it notices. The second creation, that
    // of the empty fill, passes.
    fault(FaultRule::once("ACAPI_Attribute_Create", NoError));
    ASSERT_EQ(onMaterial(request(data)), END);
    EXPECT_EQ(attribute(AttrKind::Fill, "F"), nullptr);
    EXPECT_EQ(material("M")->cutFill, attribute(AttrKind::Fill, EmptyFillName)->index);
    // The definition tables have to be released on this path too, although no fill came of them.
    EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
}

TEST_F(MaterialHandlerTest, FailuresOfTheFillAndSurface) {
    // The empty fill cannot be made.
    fault(FaultRule::once("ACAPI_Attribute_Create", APIERR_MEMFULL));
    // The creations run in a fixed order: fill, surface, building material. Failing the first one
    // stops the request before a surface is made.
    EXPECT_EQ(onMaterial(request()), FAIL);
    EXPECT_TRUE(logHas("Something is not ok."));
    EXPECT_EQ(countOf(AttrKind::Surface), 0u);

    // The surface cannot be made: the fill stays.
    project().reset();
    // The second creation is the surface. Nothing is rolled back, so the empty fill made before it
    // remains.
    fault(FaultRule::at("ACAPI_Attribute_Create", APIERR_MEMFULL, 2));
    EXPECT_EQ(onMaterial(request()), FAIL);
    EXPECT_TRUE(logHas("Surface 1 nebyl uspesne vytvoren"));
    EXPECT_NE(attribute(AttrKind::Fill, EmptyFillName), nullptr);
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 0u);

    // The building material cannot be made.
    project().reset();
    // The third creation is the building material itself.
    fault(FaultRule::at("ACAPI_Attribute_Create", APIERR_GENERAL, 3));
    EXPECT_EQ(onMaterial(request()), FAIL);
    EXPECT_TRUE(logHas("Error occured during creation of the new Building Material: APIERR_GENERAL"));
}

TEST_F(MaterialHandlerTest, OverwriteWhoseDeletionFailsKeepsTheOld) {
    const Int32 index = addAttribute(AttrKind::BuildingMaterial, "M");
    // The deletion comes before the new creation, so when it is refused the handler must stop with
    // the old material in place.
    fault(FaultRule::once("ACAPI_Attribute_Delete", APIERR_NOTMINE));
    EXPECT_EQ(onMaterial(request("", R"("options":{"action":"overwrite"})")), FAIL);
    EXPECT_NE(project().attributes.find(AttrKind::BuildingMaterial, index), nullptr);
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
}

TEST_F(MaterialHandlerTest, AFailedOverwriteMakesTheOldMaterialAgain) {
    // Creations of building materials: the first finds the name taken, the second follows the delete.
    struct Case {
        const char* what;
        FaultRule rule;
        bool restored; // else the old one is kept: nothing was deleted
        std::string line;
    };
    const std::string unread =
        "Error: The old building material \"M\" could not be read, so it is not overwritten";
    // The count in a rule starts when the rule is set, after the old material was made, so 2 is
    // the creation that follows the deletion. A name reported taken at that point is a failure
    // like the others, not a reason to ask back.
    const Case cases[] = {
        {"the creation fails", FaultRule::at("ACAPI_Attribute_Create:buildingMaterial", APIERR_MEMFULL, 2),
         true, ""},
        {"the name is still taken",
         FaultRule::at("ACAPI_Attribute_Create:buildingMaterial", APIERR_ATTREXIST, 2), true, ""},
        {"the old one cannot be read",
         FaultRule::once("ACAPI_Attribute_Get:buildingMaterial", APIERR_BADINDEX), false,
         unread + ": APIERR_BADINDEX"},
    };
    // Fills in as many members as the catalog offers, so that a field forgotten when the old
    // material is made again would show in the comparison.
    const std::string old =
        R"("popis":"Plná cihla","vyrobce":"Kladivo s.r.o.","id":4711,"lambdad":0.8,"rodn":1800,)"
        R"("cdn":1000,"color":"#FF8000",)" +
        std::string(kPattern);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        project().reset();
        std::string text;
        ASSERT_TRUE(send(request(old), &text));
        const Int32 oldIndex = attribute(AttrKind::BuildingMaterial, "M")->index;
        // Taken before the overwrite, as the attribute itself may be deleted. The text does not
        // depend on the index, which changes when the material is made again.
        const std::string before = content(AttrKind::BuildingMaterial, "M");
        ASSERT_NE(material("M")->description, "");

        clearLog();
        fault(k.rule);
        EXPECT_FALSE(send(
            request(R"("popis":"new","color":"#000000")", R"("options":{"action":"overwrite"})"), &text));
        // Guards the test itself: without a hit the request would have failed for some other
        // reason.
        EXPECT_GE(project().faults.rule(k.rule.call)->hits, 1u);

        const zulhost::Attribute* now = attribute(AttrKind::BuildingMaterial, "M");
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(content(AttrKind::BuildingMaterial, "M"), before);
        EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
        if (k.restored) {
            // The old material was really deleted, so its copy gets a new index; whatever referred
            // to the old index does not find it any more.
            EXPECT_NE(now->index, oldIndex);
            EXPECT_EQ(logCount("The overwrite of the building material \"M\" failed: the old one was made "
                               "again, index " +
                               std::to_string(now->index) + "."),
                      1u)
                << log();
        } else {
            EXPECT_EQ(now->index, oldIndex);
            EXPECT_TRUE(logHas(k.line)) << log();
            // Reading comes before deleting: a material that cannot be read could not be made
            // again, so no deletion is attempted.
            EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Delete"), 0u);
        }
    }
}

TEST_F(MaterialHandlerTest, AnOverwriteWhoseOldMaterialCannotBeMadeAgainSaysSo) {
    std::string text;
    ASSERT_TRUE(send(request(R"("popis":"old")"), &text));
    // Unlike a rule for one call, this one fails each creation from the second on, so both the new
    // material and the remaking of the old one are refused.
    fault(FaultRule::from("ACAPI_Attribute_Create:buildingMaterial", APIERR_MEMFULL, 2));
    EXPECT_FALSE(send(request(R"("popis":"new")", R"("options":{"action":"overwrite"})"), &text));
    // This is the one outcome where the old material is lost, which is why the log must say so.
    EXPECT_EQ(attribute(AttrKind::BuildingMaterial, "M"), nullptr);
    EXPECT_TRUE(
        logHas("Error: The overwrite of the building material \"M\" failed and the old one could not be "
               "made again: APIERR_MEMFULL"))
        << log();
}

TEST_F(MaterialHandlerTest, BuildingMaterialsUseTheTypeNumberOfTheirHost) {
    ASSERT_EQ(onMaterial(request()), END);
    API_Attr_Head head{};
    // The numbers are written out instead of taken from the build's constant, so a wrong constant
    // cannot confirm itself.
    head.typeID = static_cast<API_AttrTypeID>(17);
    std::strcpy(head.name, "M");
    // Hosts 18 and 19 number building materials 18; 17 is another type there.
    EXPECT_EQ(ACAPI_Attribute_Search(&head) == NoError, Build::HostVersion >= 20);
    head.typeID = static_cast<API_AttrTypeID>(18);
    // Exactly one of the two searches succeeds on a given host: type 18 up to host 19, type 17
    // from host 20 on.
    EXPECT_EQ(ACAPI_Attribute_Search(&head) == NoError, Build::HostVersion <= 19);
}

} // namespace
