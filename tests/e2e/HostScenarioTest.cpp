// The host program of each build with its bundle: menus as the host records them, and a
// catalog session played by the browser stand-in, compared in the dump, transcript and log.
#include "TextSupport.hpp"

#include <algorithm>
#include "HostProgramRun.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zultest::at;
using zultest::flag;
using zultest::num;
using zultest::str;

// The base class supplies dir_, the folder in which each test keeps its session, transcript and
// root folder.
class HostScenario : public zultest::TempFolderTest {};

// The position is kept beside the number because one number can be registered more than once: the
// English run expects 32400 at position 0 and again at position 2. The defaulted equality lets
// whole lists be compared in one EXPECT_EQ.
struct Registration {
    long long number;
    long long position;
    bool operator==(const Registration&) const = default;
};

// Keeps the order of the dump, so a comparison also checks the order of registration. The handler
// check inside the loop is non-fatal: an entry without a handler fails the test, but the list is
// still completed. If "menus" is not an array the result is an empty list.
std::vector<Registration> registrations(const rapidjson::Value& dump) {
    std::vector<Registration> list;
    const rapidjson::Value& menus = at(dump, "menus");
    // IsArray has to come before Size in the condition, because Size may be called on an array
    // only. The same guard opens the other loops over dump lists.
    for (rapidjson::SizeType i = 0; menus.IsArray() && i < menus.Size(); ++i) {
        EXPECT_TRUE(flag(at(menus[i], "handlerInstalled")));
        list.push_back({num(at(menus[i], "number")), num(at(menus[i], "position"))});
    }
    return list;
}

// The numbers that have a handler, as the dump lists them. A number registered twice is expected
// here once: six registrations in the English run leave five handlers, since 32400 fills two of
// them.
std::vector<long long> handlers(const rapidjson::Value& dump) {
    std::vector<long long> list;
    const rapidjson::Value& h = at(dump, "handlers");
    for (rapidjson::SizeType i = 0; h.IsArray() && i < h.Size(); ++i)
        list.push_back(num(h[i]));
    return list;
}

TEST_F(HostScenario, EnglishMenusAreRegisteredInOrderWithTheirHandlers) {
    // With Language = en the configured numbers are registered 100 higher, 32500 as 32600 and
    // 32522 as 32622, while 32400, 32498 and 32499 appear as they are. The log further down still
    // names the configured numbers.
    const zultest::HostRun r = zultest::runHostProgram(dir_, "config ResourceNo = 32500,32522\n"
                                                             "config PropagateIFC = on\n"
                                                             "config BrandStrategies = true\n"
                                                             "config Language = en\n"
                                                             "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    const std::vector<Registration> expected = {{32600, 0}, {32622, 0}, {32400, 0},
                                                {32498, 0}, {32400, 2}, {32499, 0}};
    EXPECT_EQ(registrations(r.dump), expected);
    EXPECT_EQ(handlers(r.dump), (std::vector<long long>{32400, 32498, 32499, 32600, 32622}));
    // The whole log is compared, so an additional line fails the test too. The comma list of
    // ResourceNo comes out as two pairs, and the pairs are ordered by key, not in the order in
    // which the script gives them: BrandStrategies is third in the script and first here.
    EXPECT_EQ(r.log, "Registering 32500\n"
                     "Registering 32522\n"
                     "Registering IFC menu 1\n"
                     "Registering IFC menu to Edit option 1\n"
                     "Registering Brand Strategies 1\n"
                     "config pair BrandStrategies true\n"
                     "config pair Language en\n"
                     "config pair PropagateIFC on\n"
                     "config pair ResourceNo 32500\n"
                     "config pair ResourceNo 32522\n");
    EXPECT_EQ(str(at(at(r.dump, "addOn"), "description")),
              "VELMARO catalog of building materials, compositions, details and library objects.");
}

// Without a Language setting the description is the Czech one, so this also pins the default
// language. The empty log shows that nothing was even attempted, where an empty menu list alone
// could also mean a failed registration.
TEST_F(HostScenario, WithoutAConfigurationNothingIsRegistered) {
    const zultest::HostRun r = zultest::runHostProgram(dir_, "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    EXPECT_TRUE(registrations(r.dump).empty());
    EXPECT_TRUE(handlers(r.dump).empty());
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(str(at(at(r.dump, "addOn"), "description")),
              "Katalog stavebních materiálů, skladeb, detailů a knihovních prvků VELMARO.");
}

// A material with its hatch; the same name again without options; then with "overwrite".
const char* const MaterialRequest =
    R"({"data":{"nazev":"Cihla plná","popis":"Pálená","vyrobce":"VELMARO","id":4711,"lambdad":0.8,)"
    R"("rodn":1800,"cdn":900,"color":"#B5452B","plugin_data":{"CutPatternColor":"#A03020",)"
    R"("archicad":{"intersection_priority":"5","collisions_participate":true},"ArchicadPattern":)"
    R"({"archicad_data":{"subtype":0,"name":"Cihla šrafa","flags":0,"bitPattern":"ff","hXSpac":0.1,)"
    R"("hYSpac":0.1,"hAngle":45,"linNumb":1,"percent":25.0,"textureStatus":0,"textureXSize":1.0,)"
    R"("textureYSize":1.0,"textureRotAng":0,"noLineParts":2,"lines":[{"lFreq":0.5,"lDir":45,)"
    R"("lOffsetLine":0.25,"lOffsetX":0,"lOffsetY":0,"lPartNumb":2,"lPartOffs":0,)"
    R"("parts":[[0,0.2],[1,0.05]]}]}}}}})";

// Puts the options in front of the request's own members: {"data":{...}} with "overwrite" becomes
// {"options":{"action":"overwrite"},"data":{...}}. The request must begin with its opening brace,
// which substr(1) drops, and must have at least one member, or the added comma would have nothing
// after it. The action is inserted without escaping.
std::string withOptions(const std::string& request, const char* action) {
    return R"({"options":{"action":")" + std::string(action) + "\"}," + request.substr(1);
}

// The texts the host converted from UTF-8, in order.
std::vector<std::string> conversions(const rapidjson::Value& dump) {
    // Repeats are kept, so comparing this list checks how often and when a text was converted, not
    // just that it was.
    std::vector<std::string> texts;
    const rapidjson::Value& list = at(dump, "utf8Conversions");
    for (rapidjson::SizeType i = 0; list.IsArray() && i < list.Size(); ++i)
        texts.push_back(str(list[i]));
    return texts;
}

TEST_F(HostScenario, MaterialSessionThroughThePipe) {
    const std::string plain = R"({"data":{"nazev":"Cihla plná","color":"#B5452B"}})";
    // The session script is read line by line, so a request must not contain a line break; the
    // adjacent raw strings of MaterialRequest join into a single line. Only "hello" has no
    // expect-answer after it, since it gets no reply.
    std::ostringstream session;
    session << "send hello\n"
            << "send material|" << MaterialRequest << "\n"
            << "expect-answer\n"
            << "send material|" << plain << "\n"
            << "expect-answer\n"
            << "send material|" << withOptions(MaterialRequest, "overwrite") << "\n"
            << "expect-answer\n";
    const fs::path transcript = dir_ / "transcript.txt";
    // The walls must exist before they are selected, and the selection must be made before the
    // menu command, because the log is checked for the selection as it stood at the launch.
    // Without Language = en the menu keeps its configured number, 32512.
    const zultest::HostRun r = zultest::runHostWithSession(dir_,
                                                           "config ResourceNo = 32512\n"
                                                           "load\n"
                                                           "wall W1\n"
                                                           "wall W2\n"
                                                           "select W1 W2\n"
                                                           "menu 32512 1\n",
                                                           session.str());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());

    const std::string ok = R"(purejson|{"command":"OK"})";
    // The transcript is compared byte for byte, so the space after "name": belongs to the expected
    // answer, and the name has to be in the byte form that this build sends, which reencodedBytes
    // supplies.
    const std::string ask = R"(purejson|{"command":"EXISTASK","subtype":"material","data":{"name": ")" +
                            zultest::reencodedBytes("Cihla plná") + "\"}}";
    // The length is in bytes, not characters: "Cihla plná" counts 11, because "á" takes two bytes
    // in UTF-8. "hello" gives the line "sent 5:hello".
    const auto message = [](const std::string& kind, const std::string& text) {
        return kind + " " + std::to_string(text.size()) + ":" + text + "\n";
    };
    // The version in the address follows the build under test, so one expectation serves all of
    // them. Both language values are "cs" because the script configures no language. The last line
    // requires that the launched program inherited no additional pipe descriptors.
    std::string expected =
        "launch url=https://katalog.velmaro.example.com/?pluginapp=archicad&pluginappversion=" +
        std::to_string(ZUL_HOST_VERSION) +
        "&os=macosx&build=rev1.77&defaultlang=cs&groups=12 pipe=BrowserPipeName "
        "pluginapp=archicad lang=cs\n"
        "inherited-pipe-descriptors 0\n";
    expected += message("sent", "hello");
    expected += message("sent", std::string("material|") + MaterialRequest) + message("answer", ok);
    expected += message("sent", "material|" + plain) + message("answer", ask);
    expected +=
        message("sent", "material|" + withOptions(MaterialRequest, "overwrite")) + message("answer", ok);
    expected += "sent 0:\ndone\n";
    EXPECT_EQ(zultest::readFile(transcript), expected);

    // Where the build re-encodes, the host saw every name go through the conversion from UTF-8.
    const std::vector<std::string> texts = conversions(r.dump);
    // The first request: name, description, manufacturer, the fill's name for its lookup and
    // its creation; the second: the lookup and the question; the overwrite: the fill exists.
    const std::vector<std::string> expectedTexts = {"Cihla plná",  "Pálená",     "VELMARO",    "Cihla šrafa",
                                                    "Cihla šrafa", "Cihla plná", "Cihla plná", "Cihla plná",
                                                    "Pálená",      "VELMARO",    "Cihla šrafa"};
    // A build that does not re-encode must report no conversion at all. For the others there are
    // 11 texts: five for the first request, two for the question and four for the overwrite, one
    // fewer than the first because the fill is found and not created again.
    EXPECT_EQ(texts, Build::ReencodesTexts ? expectedTexts : std::vector<std::string>{});

    // The selection recorded before the launch.
    EXPECT_NE(r.log.find("Menu 32512\nSelected 2 items (selectionInfo.sel_nElem)\n"), std::string::npos)
        << r.log;

    // One fill, one surface, one building material: the question created nothing, and the
    // overwrite replaced the material under the same name.
    const rapidjson::Value& attributes = at(r.dump, "attributes");
    const rapidjson::Value& fills = at(attributes, "fills");
    const rapidjson::Value& surfaces = at(attributes, "surfaces");
    const rapidjson::Value& materials = at(attributes, "buildingMaterials");
    // These three checks must be fatal: the lines below take element 0 of each list, which an
    // empty or missing list does not have. The list is printed on failure to show what was created
    // instead.
    ASSERT_TRUE(fills.IsArray() && fills.Size() == 1u) << zultest::json(fills);
    ASSERT_TRUE(surfaces.IsArray() && surfaces.Size() == 1u) << zultest::json(surfaces);
    ASSERT_TRUE(materials.IsArray() && materials.Size() == 1u) << zultest::json(materials);
    EXPECT_EQ(str(at(fills[0], "name")), "Cihla šrafa");
    EXPECT_EQ(str(at(surfaces[0], "name")), "Povrch #B5452B");
    const rapidjson::Value& m = materials[0];
    EXPECT_EQ(str(at(m, "name")), "Cihla plná");
    // The first request took index 1. The overwrite deletes that material and creates its
    // successor, which gets a new index, so 2 also shows that the question in between used none
    // up.
    EXPECT_EQ(num(at(m, "index")), 2);
    EXPECT_EQ(str(at(m, "id")), "4711");
    EXPECT_EQ(str(at(m, "manufacturer")), "VELMARO");
    EXPECT_EQ(str(at(m, "description")), "Pálená");
    // The request carries the priority as the text "5", and the material ends up with 500.
    EXPECT_EQ(num(at(m, "connectionPriority")), 500);
    // The sense is inverted on the way: collisions_participate is true in the request, so the flag
    // that turns detection off must be false.
    EXPECT_FALSE(flag(at(m, "noCollisionDetection")));
    EXPECT_TRUE(flag(at(m, "showUncutLines")));
    // The material refers to its fill and surface by index. Comparing with the indexes in the dump
    // shows that the overwritten material points at the single fill and surface that remain, not
    // at deleted or duplicate ones.
    EXPECT_EQ(num(at(m, "cutFill")), num(at(fills[0], "index")));
    EXPECT_EQ(num(at(m, "cutSurface")), num(at(surfaces[0], "index")));
    EXPECT_EQ(num(at(m, "cutFillPen")), 2); // red is nearest to #A03020 among the default pens
    EXPECT_EQ(num(at(m, "cutFillBackgroundPen")), -1);
    EXPECT_DOUBLE_EQ(at(m, "thermalConductivity").GetDouble(), 0.8);
    EXPECT_DOUBLE_EQ(at(m, "density").GetDouble(), 1800.0);
    EXPECT_DOUBLE_EQ(at(m, "heatCapacity").GetDouble(), 900.0);
    // IsArray is part of the check so that a dump without this member fails and does not pass as
    // "nothing left over".
    EXPECT_TRUE(at(attributes, "attributeDefsNotReleased").IsArray() &&
                at(attributes, "attributeDefsNotReleased").Empty());
}

// A composition of two layers, one of whose materials is missing.
const char* const CompositionData =
    R"("data":{"nazev":"Obvodová stěna #KMID12","popis":"Zdivo s omítkou",)"
    R"("bim_materials":[{"data":{"nazev":"Omítka vápenná","color":"#EEEEEE"},"vazba":{"plugin_data":)"
    R"({"revit":{"MaterialFunction":"Finish1"}}}},{"data":{"nazev":"Cihla plná"},"vazba":{"plugin_data":)"
    R"({"revit":{"MaterialFunction":"Structure"}}}}],"MaterialsThicknesses":[15,290],)"
    R"("plugin_data":{"revit":{"layers_above_wrap":1,"layers_below_wrap":0}},)"
    R"("data_bim":{"CommonVELMARO":{"UseWith":["Walls","Slabs"],"ShortDescription":"Nosná"},)"
    R"("Pset_ManufacturerTypeInformation":{"Manufacturer":"Velmaro"},)"
    R"("Common":{"ThermalTransmittance":0.25,"Combustible":0,"FireRating":"REI 90"}}})";

// Returns a pointer into the dump, valid only as long as the dump lives and is not changed. With
// several elements of one name the first is returned. When none matches, the failure is recorded
// without stopping the test and the result is null.
const rapidjson::Value* elementNamed(const rapidjson::Value& dump, const std::string& name) {
    const rapidjson::Value& elements = at(dump, "elements");
    for (rapidjson::SizeType i = 0; elements.IsArray() && i < elements.Size(); ++i) {
        if (str(at(elements[i], "name")) == name)
            return &elements[i];
    }
    ADD_FAILURE() << "no element " << name;
    return nullptr;
}

// A stored cache cut short: saved whole in the configuration folder, then the new record
// alone replaces it, and the request is answered.
TEST_F(HostScenario, ACutCacheIsSavedThenReplacedByTheRecord) {
    const fs::path root = dir_ / "root";
    // The text breaks off just after an object is opened, so it cannot be parsed as JSON, although
    // the part before that is well formed.
    const std::string cut = "[12,[3,4],{";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the host program starts and reads it. The command is padded with spaces to
    // eight characters before the bar, as in "insert  |" and "apply   |"; "material|" needs no
    // padding.
    std::ofstream(dir_ / "session.txt")
        << "send hello\n"
        << "send insert  |{\"type\":\"skladby\",\"command\":\"insert\"," << CompositionData << "}\n"
        << "expect-answer\n";
    // The session is passed through the environment here so that ZULPLUGIN_ROOT can be set with
    // it: it places the add-on's folders under dir_, where the saved copy is looked for below. The
    // cut cache must be stored before the menu command, since the request made in that session is
    // what reads it.
    const zultest::HostRun r =
        zultest::runHostProgram(dir_,
                                "config ResourceNo = 32500,32512\n"
                                "load\n"
                                "material \"Cihla plná\"\n"
                                "preferences 2 " +
                                    cut +
                                    "\n"
                                    "menu 32512 1\n",
                                "",
                                {{"ZULHOST_SESSION", (dir_ / "session.txt").string()},
                                 {"ZULHOST_TRANSCRIPT", (dir_ / "transcript.txt").string()},
                                 {"ZULPLUGIN_ROOT", root.string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string t = zultest::readFile(dir_ / "transcript.txt");
    EXPECT_NE(t.find(R"(purejson|{"command":"OK"})"), std::string::npos) << t;

    // rfind with position 0 matches only at the start, so this tests a prefix: the array must open
    // with the new record and have nothing of the old text before it. The next check looks for the
    // "},{" that would separate a second record.
    const std::string text = zultest::preferencesText(at(r.dump, "preferences"));
    EXPECT_EQ(text.rfind("[{\"Name\": \"Obvodová stěna #KMID12\",", 0), 0u) << text;
    EXPECT_EQ(text.find("},{"), std::string::npos) << text;

    std::vector<fs::path> saved;
    // The file is found by the fixed start of its name, and the path found is then used in the
    // expected log line, so the test does not depend on how the rest of the name is formed. There
    // must be exactly one such file.
    for (const fs::directory_entry& e :
         fs::directory_iterator(root / "Applications/VELMARO BIM Plugin/ac-conf")) {
        if (e.path().filename().string().rfind("unreadable-ifc-cache-", 0) == 0)
            saved.push_back(e.path());
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(zultest::readFile(saved[0]), cut);
    EXPECT_NE(r.log.find("The stored IFC cache is not valid JSON; its text is saved in " + saved[0].string() +
                         ".\n"),
              std::string::npos)
        << r.log;
}

TEST_F(HostScenario, CompositionApplyAndNonGraphicalInformationInEnglish) {
    std::ostringstream session;
    session << "send hello\n"
            << "send insert  |{\"type\":\"skladby\",\"command\":\"insert\"," << CompositionData << "}\n"
            << "expect-answer\n"
            << "send apply   |{\"type\":\"skladby\",\"command\":\"apply\","
            << "\"options\":{\"action\":\"overwrite\"}," << CompositionData << "}\n"
            << "expect-answer\n";
    const fs::path transcript = dir_ / "transcript.txt";
    // With Language = en, 32512 is reached as menu 32612. W2 is not selected itself: X2, a section
    // element in DetailA with W2 as its parent, stands for it. The answer to the alert has to be
    // queued before menu 32400, which raises the alert and needs the answer at once.
    const zultest::HostRun r = zultest::runHostWithSession(dir_,
                                                           "config ResourceNo = 32500,32512\n"
                                                           "config Language = en\n"
                                                           "load\n"
                                                           "material \"Cihla plná\"\n"
                                                           "database DetailA type=detail\n"
                                                           "wall W1\n"
                                                           "slab S1\n"
                                                           "roof R1\n"
                                                           "wall W2 database=DetailA\n"
                                                           "sectelem X2 parent=W2 database=DetailA\n"
                                                           "select W1 S1 R1 X2\n"
                                                           "menu 32612 1\n"
                                                           "alert-answer 1\n"
                                                           "menu 32400 1\n",
                                                           session.str());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    const std::string ok = R"(purejson|{"command":"OK"})";
    const std::string t = zultest::readFile(transcript);
    // The answer is 25 bytes long: 9 for "purejson|" and 16 for the JSON object. The "sent" that
    // follows shows that the answer ended there and the session went on. No question may appear,
    // because the apply carries the overwrite option.
    EXPECT_NE(t.find("answer 25:" + ok + "\nsent"), std::string::npos) << t;
    EXPECT_EQ(t.find("EXISTASK"), std::string::npos) << t;

    // The missing layer material, and the composite of the overwrite.
    const rapidjson::Value& attributes = at(r.dump, "attributes");
    const rapidjson::Value& materials = at(attributes, "buildingMaterials");
    // One material comes from the script, and the missing "Omítka vápenná" is added by the insert.
    // The apply finds both, so it must not add a third.
    ASSERT_TRUE(materials.IsArray() && materials.Size() == 2u) << zultest::json(materials);
    const rapidjson::Value& composites = at(attributes, "composites");
    ASSERT_TRUE(composites.IsArray() && composites.Size() == 1u) << zultest::json(composites);
    const rapidjson::Value& c = composites[0];
    EXPECT_EQ(str(at(c, "name")), "Obvodová stěna #KMID12");
    EXPECT_EQ(num(at(c, "flags")), 3);
    // The layer thicknesses arrive in millimetres and are stored in metres: 15 + 290 = 305, hence
    // 0.305.
    EXPECT_DOUBLE_EQ(at(c, "totalThickness").GetDouble(), 0.305);
    const rapidjson::Value& skins = at(c, "skins");
    ASSERT_TRUE(skins.IsArray() && skins.Size() == 2u);
    EXPECT_EQ(num(at(skins[0], "flagBits")), 0x20);
    EXPECT_EQ(num(at(skins[1], "flagBits")), 2);
    // The index is read from the dump, not written out as a number, because the overwrite gives
    // the composite a new one; the elements below must carry this one and not that of the deleted
    // composite.
    const long long index = num(at(c, "index"));

    // The stored record: one, the apply's, under version 2.
    const rapidjson::Value& prefs = at(r.dump, "preferences");
    EXPECT_EQ(num(at(prefs, "version")), 2);
    const std::string text = zultest::preferencesText(prefs);
    EXPECT_EQ(text.rfind("[{\"Name\": \"Obvodová stěna #KMID12\",", 0), 0u) << text;
    EXPECT_EQ(text.find("},{"), std::string::npos) << text;

    // The walls and slabs of the selection take the composite, W2 through its section element in
    // its own database; the roof does not.
    for (const char* name : {"W1", "S1", "W2"}) {
        const rapidjson::Value* e = elementNamed(r.dump, name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(str(at(*e, "structure")), "composite") << name;
        EXPECT_EQ(num(at(*e, "composite")), index) << name;
        const rapidjson::Value& props = at(*e, "ifcProperties");
        ASSERT_TRUE(props.IsArray()) << name;
        // The property may stand anywhere in the list, so the loop collects one result over all
        // entries. Its presence on each element shows that the record's data reached it along with
        // the composite.
        bool thermal = false;
        for (rapidjson::SizeType i = 0; i < props.Size(); ++i)
            thermal = thermal || str(at(props[i], "name")) == "ThermalTransmittance";
        EXPECT_TRUE(thermal) << name;
    }
    EXPECT_EQ(str(at(*elementNamed(r.dump, "R1"), "structure")), "basic");
    // Changing W2 means working in DetailA, so this checks that the current database is number 1
    // again at the end.
    EXPECT_EQ(num(at(at(r.dump, "databases"), "current")), 1);

    // One step for the apply, then one per composite element of the floor plan.
    const rapidjson::Value& steps = at(r.dump, "undoSteps");
    // One step for the apply plus one each for W1 and S1 makes three; W2 lies in DetailA and adds
    // none. The step name is Czech even though the run is set to English.
    ASSERT_TRUE(steps.IsArray() && steps.Size() == 3u) << zultest::json(steps);
    for (rapidjson::SizeType i = 0; i < steps.Size(); ++i)
        EXPECT_EQ(str(at(steps[i], "name")), "Aplikovat na výběr");
    // The apply changes W1, S1 and W2 in a single step, so at least three changes are expected;
    // the step may contain more.
    EXPECT_GE(at(steps[0], "changes").Size(), 3u);

    const rapidjson::Value& alerts = at(r.dump, "alerts");
    ASSERT_TRUE(alerts.IsArray() && alerts.Size() == 1u);
    EXPECT_EQ(str(at(alerts[0], "title")), "Add Non-graphical Information");
    EXPECT_EQ(str(at(at(alerts[0], "buttons"), 0u)), "Yes");
    EXPECT_EQ(num(at(alerts[0], "answer")), 1);
    EXPECT_TRUE(at(r.dump, "leaks").IsArray() && at(r.dump, "leaks").Empty());

    // Each request's names and record texts, the apply's step name, then the English alert's title
    // and message (its buttons are not re-encoded) and one step name per element.
    const std::string message = "The Add non-graphical information function will copy all non-graphical "
                                "information saved in ZUL building library to all constructions with KMID "
                                "code in their name. This function will override user-defined "
                                "information. Do you want to continue?";
    // The texts of one stored record in the order of their conversion: name, description, short
    // description, manufacturer and fire rating. Its numeric values, such as ThermalTransmittance,
    // need no conversion.
    const std::vector<std::string> record = {"Obvodová stěna #KMID12", "Zdivo s omítkou", "Nosná", "Velmaro",
                                             "REI 90"};
    // The layers' names as the loop reaches them, the missing one's again in the material handler.
    std::vector<std::string> expectedTexts = {"Obvodová stěna #KMID12", "Omítka vápenná", "Omítka vápenná",
                                              "Pozadí", "Cihla plná"};
    expectedTexts.insert(expectedTexts.end(), record.begin(), record.end());
    // The apply converts the layer name "Omítka vápenná" once, not twice, and "Pozadí" not at all,
    // because the insert has already created that material.
    expectedTexts.insert(expectedTexts.end(), {"Obvodová stěna #KMID12", "Omítka vápenná", "Cihla plná"});
    expectedTexts.insert(expectedTexts.end(), record.begin(), record.end());
    // The record's texts occur twice for the apply, against once for the insert. In total 28 texts
    // are expected: 10 for the insert, 14 for the apply with its step name, and 4 for the alert
    // and the two element steps.
    expectedTexts.insert(expectedTexts.end(), record.begin(), record.end());
    expectedTexts.insert(expectedTexts.end(), {"Aplikovat na výběr", "Add Non-graphical Information", message,
                                               "Aplikovat na výběr", "Aplikovat na výběr"});
    EXPECT_EQ(conversions(r.dump), Build::ReencodesTexts ? expectedTexts : std::vector<std::string>{})
        << zultest::json(at(r.dump, "utf8Conversions"));
}

// An attribute of the dump by name, without its index, as JSON text.
std::string withoutIndex(const rapidjson::Value& list, const std::string& name) {
    for (rapidjson::SizeType i = 0; list.IsArray() && i < list.Size(); ++i) {
        if (str(at(list[i], "name")) != name)
            continue;
        // The dump is read-only here, so the entry is copied deeply into a document with its own
        // allocator before the index is removed. The index has to go because an attribute that was
        // made again has a new one, while everything else must match.
        rapidjson::Document copy;
        copy.CopyFrom(list[i], copy.GetAllocator());
        copy.RemoveMember("index");
        return zultest::json(copy);
    }
    // If the name were missing from both dumps, the two empty results would compare equal; the
    // failure recorded here keeps the test from passing in that case.
    ADD_FAILURE() << "no attribute " << name;
    return {};
}

TEST_F(HostScenario, FailedOverwritesThroughThePipeMakeTheOldAttributesAgain) {
    // One session per request (a failed request ends its session). The second creation of its
    // kind, the one after the delete, fails.
    const std::string material = "Cihla plná";
    const std::string composite = "Obvodová stěna #KMID12";
    // One overwrite that fails: the request to send, the fault that stops it, and what must be
    // found afterwards. The list name serves three purposes: the key in the dump, the label in
    // failure messages and the name of the case's folder.
    struct Case {
        std::string request;
        std::string fault;
        const char* list; // the dump's list of the overwritten attribute
        std::string name;
        std::string line;
        size_t materials; // building materials afterwards
    };
    const Case cases[] = {
        {"material|" + withOptions(MaterialRequest, "overwrite"),
         "ACAPI_Attribute_Create:buildingMaterial APIERR_MEMFULL at 2", "buildingMaterials", material,
         "The overwrite of the building material \"" + material +
             "\" failed: the old one was made again, index 2.",
         1},
        // The layer's missing material is created on the way, and stays.
        {R"(apply   |{"type":"skladby","command":"apply","options":{"action":"overwrite"},)" +
             std::string(CompositionData) + "}",
         "ACAPI_Attribute_CreateExt APIERR_MEMFULL at 2", "composites", composite,
         "The overwrite of the composite structure \"" + composite +
             "\" failed: the old one was made again, index 2.",
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list);
        // Each case gets its own folder, because both runs write files of the same names, such as
        // before.json.
        const fs::path dir = dir_ / k.list;
        fs::create_directories(dir);
        // The old state is dumped before the fault is set and before the menu starts the session,
        // so before.json holds the attributes untouched. Their values differ from the request's,
        // for example priority 200 against 500 and thickness 0.3 against 0.305, so a match
        // afterwards means the old attribute and not the new one. The wall's whole composite=
        // argument is quoted because the name contains spaces.
        const zultest::HostRun r =
            zultest::runHostWithSession(dir,
                                        "config ResourceNo = 32512\n"
                                        "load\n"
                                        "material \"" +
                                            material +
                                            "\" pen=3 priority=200\n"
                                            "composite \"" +
                                            composite +
                                            "\" thickness=0.3 flags=1\n"
                                            "wall W1 \"composite=" +
                                            composite +
                                            "\"\n"
                                            "select W1\n"
                                            "dump before.json\n"
                                            "fault " +
                                            k.fault +
                                            "\n"
                                            "menu 32512 1\n",
                                        "send hello\nsend " + k.request + "\nno-answer\n");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(r.dump.IsObject());
        rapidjson::Document old;
        // Parse copies the strings it keeps, so the temporary text from readFile may be destroyed
        // right after this statement. The next line stops the test if the file was missing or not
        // valid JSON.
        old.Parse(zultest::readFile(dir / "before.json").c_str());
        ASSERT_TRUE(old.IsObject());

        // The old attribute, whole, under a new index.
        const rapidjson::Value& attributes = at(r.dump, "attributes");
        const rapidjson::Value& list = at(attributes, k.list);
        ASSERT_TRUE(list.IsArray() && list.Size() == 1u) << zultest::json(list);
        EXPECT_EQ(withoutIndex(list, k.name), withoutIndex(at(at(old, "attributes"), k.list), k.name));
        EXPECT_EQ(num(at(list[0], "index")), 2);
        // For the composite case this is 2: the layer material created before the failure is not
        // taken back.
        EXPECT_EQ(at(attributes, "buildingMaterials").Size(), k.materials);
        EXPECT_NE(r.log.find(k.line + "\n"), std::string::npos) << r.log;

        // The wall stays at the deleted index; the failed request changed nothing else.
        const rapidjson::Value* wall = elementNamed(r.dump, "W1");
        ASSERT_NE(wall, nullptr);
        // In the material case index 1 is still the live composite, which that request never
        // touches; only in the composite case has it been deleted.
        EXPECT_EQ(num(at(*wall, "composite")), 1);
        // No undo step may exist, which shows that the failed apply stopped before it changed the
        // selected wall.
        EXPECT_TRUE(at(r.dump, "undoSteps").IsArray() && at(r.dump, "undoSteps").Empty());
        EXPECT_TRUE(at(r.dump, "leaks").IsArray() && at(r.dump, "leaks").Empty());
        EXPECT_TRUE(at(attributes, "attributeDefsNotReleased").IsArray() &&
                    at(attributes, "attributeDefsNotReleased").Empty());
    }
}

} // namespace
