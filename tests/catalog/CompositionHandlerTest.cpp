// Composition requests: layers, flags, thicknesses, the composite's tables, missing
// materials, name clashes, refusals of unsound requests, and failures of the host.
#include "CatalogSupport.hpp"

#include "HostProgramRun.hpp"
#include "ifc/IFCStore.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>

namespace {

using namespace IPC_ZUL44_;
using zulhost::AttrKind;
using zulhost::FaultRule;

// The whole answer text of a request that succeeded, its "purejson|" prefix included; the tests
// compare it for equality, so a change of spacing in the answer fails them.
const std::string OK = R"(purejson|{"command":"OK"})";
// The log line that shows the cache was read and refused. One test uses its position to order the
// steps of a request.
const std::string NotAnArray = "Cached preferences is not an array.";

// A layer of a material named `name` with its function.
std::string layer(const std::string& name, const std::string& function = "Structure") {
    // The name sits at data.nazev and the function at vazba.plugin_data.revit.MaterialFunction.
    // Both are pasted into the JSON text without escaping, so a quote or a backslash in them would
    // break the document.
    return R"({"data":{"nazev":")" + name + R"("},"vazba":{"plugin_data":{"revit":{"MaterialFunction":")" +
           function + R"("}}}})";
}

// A request as fields that are glued into JSON text. The defaults form a request that succeeds
// with the two materials of the fixture, so a test changes just the part it is about. The fields
// are raw text, which lets a test put values of the wrong kind or the wrong count in their place.
struct Composition {
    std::string name = "Stena #KMID12";
    std::vector<std::string> layers = {layer("Cihla"), layer("Omitka", "Finish1")};
    std::string thicknesses = "[100,50.5]";
    std::string command = "insert";
    std::string extraData; // more members of data, with a leading comma
    std::string top;       // more top-level members, with a leading comma

    // Builds the text anew at each call, so a test may change a field between two sends. The extra
    // members land inside data, after the thicknesses, while top lands after data is closed.
    std::string json() const {
        std::string list;
        // The comma goes before a layer once the list has text: two layers give "{..},{..}", and
        // no layers give the valid empty array.
        for (const std::string& l : layers)
            list += (list.empty() ? "" : ",") + l;
        return R"({"type":"skladby","command":")" + command + R"(","data":{"nazev":")" + name +
               R"(","bim_materials":[)" + list + R"(],"MaterialsThicknesses":)" + thicknesses + extraData +
               "}" + top + "}";
    }
};

// Adds to the catalog fixture the materials that the default request names, and readers for its
// two results: the composite in the project and the records in the stored cache.
class CompositionHandlerTest : public zultest::CatalogTest {
protected:
    // The base sets up first, since the materials are added to the project it prepares. A test
    // that resets the project has to add the materials it needs again.
    void SetUp() override {
        CatalogTest::SetUp();
        addAttribute(AttrKind::BuildingMaterial, "Cihla");
        addAttribute(AttrKind::BuildingMaterial, "Omitka");
    }

    // Points into the project's own attribute, so nothing is to be freed. The result is null when
    // no composite has the name, which the tests also use to prove that none was made.
    const zulhost::CompositeData* composite(const std::string& name) {
        const zulhost::Attribute* a = attribute(AttrKind::Composite, name);
        return a != nullptr ? &std::get<zulhost::CompositeData>(a->data) : nullptr;
    }
    // A missing composite gives -1, which differs from each of the use flags expected here (0, 2,
    // 3 and 12), so it cannot pass for a composite without uses.
    Int32 compositeFlags(const std::string& name) {
        const zulhost::Attribute* a = attribute(AttrKind::Composite, name);
        return a != nullptr ? a->flags : -1;
    }
    std::vector<TIFCParameters> cache() { return IFCStore::GetIFCCache(); }
    // Keeps the order of the stored records, so a test can also check that a new record comes
    // after the older ones.
    std::vector<std::string> namesOfCache() {
        std::vector<std::string> names;
        for (const TIFCParameters& r : cache())
            names.push_back(r.Name.ToCStr(0, MaxUSize, CC_UTF8).Get());
        return names;
    }
    // Stores a cache text, with its NUL.
    void storeCache(const std::string& text) {
        // Writes the preferences directly instead of through the store, which is how a text that
        // no serializer would produce gets in. The flag and the version are set along with the
        // bytes so that the text is read as a cache of the current version.
        zulhost::Preferences& prefs = project().preferences;
        prefs.stored = true;
        prefs.version = IFCStore::CacheVersion;
        prefs.bytes.assign(text.begin(), text.end());
        prefs.bytes.push_back(0);
    }
    // The index of the first log line that is `line` (or that `matches`); the line count when none is.
    size_t lineIndex(const std::string& line) {
        // Compares whole lines, trailing spaces included; a line with a part that varies needs
        // lineWhere with a prefix test.
        return lineWhere([&line](const std::string& l) { return l == line; });
    }
    template <class Match> size_t lineWhere(Match matches) {
        const std::vector<std::string> lines = logLines();
        // With ten lines and no match the result is 10. A missing line therefore fails as the left
        // side of a "less than" but passes as the right side, which is why chains of such checks
        // end with a comparison to the number of lines.
        return static_cast<size_t>(std::find_if(lines.begin(), lines.end(), matches) - lines.begin());
    }

    // onComposition directly, with the index it hands back.
    int compose(const Composition& c, API_AttributeIndex* index = nullptr) {
        // Skips the dispatcher, so the caller sees END or FAIL and the index rather than an answer
        // text. The index starts at -7, and that value is passed on when the handler sets none.
        rapidjson::Document doc = zultest::parseJson(c.json());
        API_AttributeIndex i = -7;
        const int r = automaton.onComposition(doc, i);
        if (index != nullptr)
            *index = i;
        return r;
    }
};

// The one full success: a request through the dispatcher, then its answer, the composite with both
// tables, the cache record and the log. Thicknesses arrive in millimetres and are kept in metres,
// so 100 + 50.5 gives 0.1505.
TEST_F(CompositionHandlerTest, InsertCreatesTheCompositeOfItsLayersAndStoresItsRecord) {
    Composition c;
    c.extraData = R"(,"popis":"Obvodova stena","data_bim":{"CommonVELMARO":{"UseWith":["Walls","Slabs"]}})";
    std::string text;
    ASSERT_TRUE(send(c.json(), &text));
    EXPECT_EQ(text, OK);

    const zulhost::CompositeData* d = composite("Stena #KMID12");
    ASSERT_NE(d, nullptr);
    // Walls count 1 and Slabs count 2, so the two words of UseWith give 3.
    EXPECT_EQ(compositeFlags("Stena #KMID12"), 3);
    EXPECT_DOUBLE_EQ(d->totalThickness, 0.1505);
    EXPECT_EQ(d->skinCount, 2);
    ASSERT_EQ(d->skins.size(), 2u);
    EXPECT_EQ(d->skins[0].buildingMaterial, attribute(AttrKind::BuildingMaterial, "Cihla")->index);
    EXPECT_EQ(d->skins[1].buildingMaterial, attribute(AttrKind::BuildingMaterial, "Omitka")->index);
    EXPECT_DOUBLE_EQ(d->skins[0].thickness, 0.1);
    EXPECT_DOUBLE_EQ(d->skins[1].thickness, 0.0505);
    for (const zulhost::CompositeSkin& s : d->skins)
        EXPECT_EQ(s.framePen, 27);
    // Without counts every layer is a core layer.
    EXPECT_EQ(d->skins[0].flagBits, 2);
    EXPECT_EQ(d->skins[1].flagBits, 2);
    // There is one line more than there are layers: two outer lines with pen 27 and, between the
    // two layers, one with pen 67.
    ASSERT_EQ(d->lines.size(), 3u);
    EXPECT_EQ(d->lines[0].linePen, 27);
    EXPECT_EQ(d->lines[1].linePen, 67);
    EXPECT_EQ(d->lines[2].linePen, 27);
    // The definition tables taken from the host during the request have to be given back by its
    // end.
    EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());

    const std::vector<TIFCParameters> records = cache();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::string(records[0].Name.ToCStr(0, MaxUSize, CC_UTF8)), "Stena #KMID12");
    EXPECT_EQ(std::string(records[0].Description.ToCStr(0, MaxUSize, CC_UTF8)), "Obvodova stena");

    // The request carries no core counts, so zero is logged. Layers are numbered from 0 in the
    // log, which makes "Layer 1 / 2" the second of two.
    EXPECT_TRUE(logHas("layersAboveCore 0"));
    EXPECT_TRUE(logHas("Thickness 100.000000 "));
    EXPECT_TRUE(logHas("Layer 1 / 2"));
    EXPECT_TRUE(logHas("Achieving to create sandwitch \"Stena #KMID12\""));
}

// The smallest composite with a layer: one layer plus one gives two lines, and neither is an inner
// one, so pen 67 does not appear.
TEST_F(CompositionHandlerTest, OneLayerGivesTwoOuterLines) {
    Composition c;
    c.layers = {layer("Cihla")};
    c.thicknesses = "[300]";
    API_AttributeIndex index = 0;
    ASSERT_EQ(compose(c, &index), END);
    const zulhost::CompositeData* d = composite(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(index, attribute(AttrKind::Composite, c.name)->index);
    ASSERT_EQ(d->lines.size(), 2u);
    EXPECT_EQ(d->lines[0].linePen, 27);
    EXPECT_EQ(d->lines[1].linePen, 27);
}

// A core layer gets 2 whatever its function is. A layer outside the core gets 0x20 when its
// function is a finish, compared without regard to case, and 0 otherwise.
TEST_F(CompositionHandlerTest, LayerFlagsFollowTheCoreCountsAndTheFunctions) {
    struct Case {
        std::string revit; // members of data.plugin_data.revit
        std::vector<Int32> flags;
    };
    // With counts "1" and "2", given as text, layer 0 is above the core and a finish (0x20), layer
    // 1 is the core (2), layer 2 is below it with "Other" (0), and layer 3 is below it and a
    // finish (0x20). Counts that are negative, exceed the four layers or come without their
    // partner leave every layer in the core.
    const std::vector<Case> cases = {
        {R"("layers_above_wrap":1,"layers_below_wrap":1)", {0x20, 2, 2, 0x20}},
        {R"("layers_above_wrap":"1","layers_below_wrap":"2")", {0x20, 2, 0, 0x20}},
        {R"("layers_above_wrap":0,"layers_below_wrap":9)", {2, 2, 2, 2}},
        {R"("layers_above_wrap":2)", {2, 2, 2, 2}},
        {R"("layers_above_wrap":-1,"layers_below_wrap":1)", {2, 2, 2, 2}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.revit);
        Composition c;
        // Each case takes a fresh name, because a name already in the project would be asked back
        // instead of created.
        c.name = "Sendvic " + std::to_string(++n);
        c.layers = {layer("Cihla", "fInIsH1"), layer("Cihla", "Finish2"), layer("Omitka", "Other"),
                    layer("Omitka", "FINISH2")};
        c.thicknesses = "[10,20,30,40]";
        c.extraData = R"(,"plugin_data":{"revit":{)" + k.revit + "}}";
        ASSERT_EQ(compose(c), END);
        const zulhost::CompositeData* d = composite(c.name);
        ASSERT_NE(d, nullptr);
        std::vector<Int32> flags;
        for (const zulhost::CompositeSkin& s : d->skins)
            flags.push_back(s.flagBits);
        EXPECT_EQ(flags, k.flags);
    }
}

// The words are read in order and an unknown one drops the flags gathered so far: Walls gives 1,
// Doors clears it, Slabs gives 2. A value that is no string is skipped without clearing, so Roofs,
// 7, Shells still gives 12. Case does not matter, and a missing or non-array UseWith gives 0.
TEST_F(CompositionHandlerTest, UseFlagsComeFromTheWordsAfterTheLastUnknownOne) {
    struct Case {
        std::string bim; // data.data_bim
        Int32 flags;
    };
    const std::vector<Case> cases = {
        {R"({"CommonVELMARO":{"UseWith":["Walls","Doors","Slabs"]}})", 2},
        {R"({"CommonVELMARO":{"UseWith":["wALLS","SLABS"]}})", 3},
        {R"({"CommonVELMARO":{"UseWith":["Roofs",7,"Shells"]}})", 12},
        {R"({"CommonVELMARO":{"UseWith":["Walls","Wall"]}})", 0},
        {R"({"CommonVELMARO":{"UseWith":"Walls"}})", 0},
        {R"({"CommonVELMARO":{}})", 0},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bim);
        Composition c;
        c.name = "Skladba " + std::to_string(++n);
        c.extraData = R"(,"data_bim":)" + k.bim;
        ASSERT_EQ(compose(c), END);
        EXPECT_EQ(compositeFlags(c.name), k.flags);
    }
    // The log is not cleared between the cases, so this line may come from any of those with an
    // unknown word.
    EXPECT_TRUE(logHas("Bad use for type"));
}

// The layer must end up with the index of the material just created, which takes a second search
// by name after the creation.
TEST_F(CompositionHandlerTest, AMissingLayerMaterialIsCreatedFirstAndFound) {
    Composition c;
    c.layers = {layer("Beton C25"), layer("Cihla")};
    ASSERT_EQ(compose(c), END);
    const zulhost::Attribute* created = attribute(AttrKind::BuildingMaterial, "Beton C25");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(composite(c.name)->skins[0].buildingMaterial, created->index);
}

TEST_F(CompositionHandlerTest, AnExistingNameIsAskedBackAndResolvedByTheOptions) {
    // The old composite is added straight to the store, so the cache stays empty and a record
    // written by a mere question would show.
    const Int32 old = addAttribute(AttrKind::Composite, "Stena #KMID12");
    Composition c;
    c.layers = {layer("Novy material")};
    c.thicknesses = "[100]";

    // No options, or an action that differs in case: asked back, nothing created or stored.
    for (const std::string& top : {std::string(), std::string(R"(,"options":{"action":"Overwrite"})"),
                                   std::string(R"(,"options":"overwrite")")}) {
        c.top = top;
        std::string text;
        ASSERT_TRUE(send(c.json(), &text)) << top;
        EXPECT_EQ(text,
                  R"(purejson|{"command":"EXISTASK","subtype":"skladba","data":{"name": "Stena #KMID12"}})");
        EXPECT_EQ(attribute(AttrKind::BuildingMaterial, "Novy material"), nullptr);
        EXPECT_TRUE(cache().empty());
    }
    // Three questions went through the dispatcher, and none of them left a state behind on the
    // stack.
    EXPECT_EQ(automaton.stackDepth(), 1u);

    // Overwriting deletes the old composite and creates a new one, so the index changes and the
    // caller must take the one handed back. Elements that held the old index are not carried over.
    c.top = R"(,"options":{"action":"overwrite"})";
    API_AttributeIndex index = 0;
    ASSERT_EQ(compose(c, &index), END);
    const zulhost::Attribute* replaced = attribute(AttrKind::Composite, "Stena #KMID12");
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced->index, old);
    EXPECT_EQ(index, replaced->index);
    EXPECT_EQ(project().attributes.find(AttrKind::Composite, old), nullptr);

    // The plain name and the numbers 1 and 2 are taken, so the numbering has to go on to 3, the
    // first free one.
    addAttribute(AttrKind::Composite, "Stena #KMID12 [1]");
    addAttribute(AttrKind::Composite, "Stena #KMID12 [2]");
    c.top = R"(,"options":{"action":"createUniqueName"})";
    ASSERT_EQ(compose(c, &index), END);
    ASSERT_NE(composite("Stena #KMID12 [3]"), nullptr);
    EXPECT_EQ(index, attribute(AttrKind::Composite, "Stena #KMID12 [3]")->index);
}

// An overwrite has to read the old composite whole before it deletes it, for it is the only source
// to make it again from. If that reading fails, nothing is deleted; if a later step fails, the old
// one is created anew under another index.
TEST_F(CompositionHandlerTest, AFailedOverwriteMakesTheOldCompositeAgain) {
    // The new composite has one layer: the creator reads one material by name each time, and
    // allocates two tables. The first creation finds the name taken, the second follows the delete.
    struct Case {
        const char* what;
        FaultRule rule;
        bool restored; // else the old one is kept: nothing was deleted
        std::string line;
    };
    const std::string name = "Stena #KMID12";
    const std::string label = "composite structure \"" + name + "\"";
    const std::string unread = "Error: The old " + label + " could not be read, so it is not overwritten";
    // A rule counts calls from the moment it is set. Creation 1 meets the taken name and creation
    // 2 comes after the delete, so failing number 2 leaves creation 3 free to bring the old one
    // back. With two tables per creation, allocations 3 and 4 are the skins and the lines of the
    // second attempt.
    const Case cases[] = {
        {"the creation fails", FaultRule::at("ACAPI_Attribute_CreateExt", APIERR_MEMFULL, 2), true, ""},
        {"the name is still taken", FaultRule::at("ACAPI_Attribute_CreateExt", APIERR_ATTREXIST, 2), true,
         ""},
        {"the layer's material cannot be read",
         FaultRule::at("ACAPI_Attribute_Get:buildingMaterial", APIERR_BADNAME, 2), true, ""},
        {"no memory for the skins", FaultRule::at("BMAllocateHandle", APIERR_MEMFULL, 3), true, ""},
        {"no memory for the lines", FaultRule::at("BMAllocateHandle", APIERR_MEMFULL, 4), true, ""},
        {"the old one cannot be read", FaultRule::once("ACAPI_Attribute_Get:composite", APIERR_BADINDEX),
         false, unread + ": APIERR_BADINDEX"},
        {"the old one's tables cannot be read", FaultRule::once("ACAPI_Attribute_GetDefExt", APIERR_MEMFULL),
         false, unread + ": APIERR_MEMFULL"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Clears the attributes, log sources and rules of the previous case as far as the project
        // holds them, so the old composite is built again from the same start each time.
        project().reset();
        addAttribute(AttrKind::BuildingMaterial, "Cihla");
        addAttribute(AttrKind::BuildingMaterial, "Omitka");
        Composition old;
        old.name = name;
        // The old composite gets a layer above the core and a use flag, values other than those of
        // a request without options, so that a restoration which lost them would differ in the
        // comparison below.
        old.extraData = R"(,"plugin_data":{"revit":{"layers_above_wrap":1,"layers_below_wrap":0}},)"
                        R"("data_bim":{"CommonVELMARO":{"UseWith":["Walls"]}})";
        ASSERT_EQ(compose(old), END);
        const Int32 oldIndex = attribute(AttrKind::Composite, name)->index;
        // The text covers the tables but leaves out the index, the one part that a composite made
        // again cannot keep.
        const std::string before = content(AttrKind::Composite, name);
        // A wall that uses the old composite shows what happens to references when the index
        // changes.
        zulhost::Element& wall = makeWall("Zed");
        wall.structure = zulhost::Structure::Composite;
        wall.composite = oldIndex;

        clearLog();
        fault(k.rule);
        Composition c;
        c.name = name;
        c.layers = {layer("Omitka")};
        c.thicknesses = "[200]";
        c.top = R"(,"options":{"action":"overwrite"})";
        EXPECT_EQ(compose(c), FAIL);
        // Proves that the fault was reached; without this check a case could fail for another
        // reason and still look right.
        EXPECT_GE(project().faults.rule(k.rule.call)->hits, 1u);

        const zulhost::Attribute* now = attribute(AttrKind::Composite, name);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(content(AttrKind::Composite, name), before);
        EXPECT_EQ(countOf(AttrKind::Composite), 1u);
        if (k.restored) {
            EXPECT_NE(now->index, oldIndex);
            EXPECT_TRUE(logHas("The overwrite of the " + label +
                               " failed: the old one was made again, index " + std::to_string(now->index) +
                               "."))
                << log();
            // The host leaves the wall at the deleted index.
            EXPECT_EQ(element("Zed").composite, oldIndex);
            EXPECT_TRUE(project().attributes.wasDeleted(AttrKind::Composite, oldIndex));
        } else {
            EXPECT_EQ(now->index, oldIndex);
            EXPECT_TRUE(logHas(k.line)) << log();
            // No delete may be tried before the old composite has been read completely, tables
            // included.
            EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Delete"), 0u);
        }
        EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
        EXPECT_TRUE(project().leaks().empty());
    }
}

// From the second creation on, each one fails: the first finds the name taken, the second is the
// new composite after the delete, the third is the old one made again. Both are then gone, and the
// log has to say so with the error of the host.
TEST_F(CompositionHandlerTest, AnOverwriteWhoseOldCompositeCannotBeMadeAgainSaysSo) {
    const std::string name = "Stena #KMID12";
    Composition old;
    old.name = name;
    ASSERT_EQ(compose(old), END);
    fault(FaultRule::from("ACAPI_Attribute_CreateExt", APIERR_MEMFULL, 2));
    Composition c;
    c.name = name;
    c.top = R"(,"options":{"action":"overwrite"})";
    EXPECT_EQ(compose(c), FAIL);
    EXPECT_EQ(composite(name), nullptr);
    EXPECT_TRUE(logHas("Error: The overwrite of the composite structure \"" + name +
                       "\" failed and the old one could not be made again: APIERR_MEMFULL"))
        << log();
    EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
    EXPECT_TRUE(project().leaks().empty());
}

// The options matter only once the name is found taken. Here it is free, so the plain name is used
// without a number and the options are not even logged.
TEST_F(CompositionHandlerTest, ANameThatDoesNotExistIgnoresTheOptions) {
    Composition c;
    c.top = R"(,"options":{"action":"createUniqueName"})";
    ASSERT_EQ(compose(c), END);
    EXPECT_NE(composite(c.name), nullptr);
    EXPECT_FALSE(logHas("document has options 1"));
}

// Layers are handled one after the other, and a refusal does not take back what earlier ones
// created. The composite, the cache record and the undo step come after the loop, so none of them
// exists after a refusal.
TEST_F(CompositionHandlerTest, LayersFailWhenTheLoopReachesThemAndEarlierMaterialsStay) {
    struct Case {
        const char* what;
        std::string layers; // JSON array
        std::string thicknesses;
        std::string line;      // the refusal's log line
        std::string lastLayer; // the last layer line before it; empty: none
    };
    // The first layer's material is missing: it is created when the loop reaches it.
    const std::string two = "[" + layer("Beton C25") + "," + layer("Cihla") + "]";
    // The layer's line and its material come before its thickness is checked, so even a refusal at
    // layer 0 leaves "Beton C25" behind. The thickness -3 at index 2 belongs to no layer of the
    // two, yet it is checked too, once both layers are done.
    const std::vector<Case> cases = {
        {"fewer thicknesses", two, "[100]", "Error: Layer 1 has no thickness.", "Layer 1 / 2"},
        {"the first layer without a thickness", two, "[]", "Error: Layer 0 has no thickness.", "Layer 0 / 2"},
        {"a layer that is no object", "[" + layer("Beton C25") + ",\"Cihla\"]", "[100,50]",
         "The layer in not completely defined.", "Layer 1 / 2"},
        {"a layer without its function",
         "[" + layer("Beton C25") + R"(,{"data":{"nazev":"Cihla"},"vazba":{}}])", "[100,50]",
         "The layer in not completely defined.", "Layer 1 / 2"},
        {"a negative thickness", two, "[100,-1]", "Error: Thickness 1 is out of range: -1.000000",
         "Layer 1 / 2"},
        {"an absurd thickness", two, "[1e9,50]", "Error: Thickness 0 is out of range: 1000000000.000000",
         "Layer 0 / 2"},
        {"an extra thickness out of range", two, "[100,50,-3]",
         "Error: Thickness 2 is out of range: -3.000000", "Layer 1 / 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        project().reset();
        addAttribute(AttrKind::BuildingMaterial, "Cihla");
        clearLog();
        const std::string json = R"({"type":"skladby","command":"apply","data":{"nazev":"Nova skladba",)"
                                 R"("bim_materials":)" +
                                 k.layers + R"(,"MaterialsThicknesses":)" + k.thicknesses + "}}";
        std::string text;
        EXPECT_FALSE(send(json, &text));
        const std::vector<std::string> lines = logLines();
        // From the refusal the search runs backwards: the reverse iterator starts at the line just
        // before it, and the first one that begins with "Layer " names the layer the loop had
        // reached.
        const auto refusal = std::find(lines.begin(), lines.end(), k.line);
        ASSERT_NE(refusal, lines.end()) << log();
        const auto last = std::find_if(std::make_reverse_iterator(refusal), lines.rend(),
                                       [](const std::string& l) { return l.rfind("Layer ", 0) == 0; });
        ASSERT_NE(last, lines.rend()) << log();
        EXPECT_EQ(*last, k.lastLayer);
        EXPECT_NE(attribute(AttrKind::BuildingMaterial, "Beton C25"), nullptr);
        EXPECT_EQ(composite("Nova skladba"), nullptr);
        EXPECT_FALSE(project().preferences.stored);
        EXPECT_TRUE(project().undoSteps.empty());
    }
}

// The kind of each thickness is checked in a pass of its own before the layers, unlike its range,
// which is checked in the loop. So "50" as text stops the request after the first value is logged
// and before a material is created.
TEST_F(CompositionHandlerTest, AThicknessThatIsNoNumberFailsBeforeAnyLayer) {
    Composition c;
    c.layers = {layer("Beton C25"), layer("Cihla")};
    c.thicknesses = R"([100,"50"])";
    EXPECT_EQ(compose(c), FAIL);
    EXPECT_TRUE(logHas("Thickness 100.000000 "));
    EXPECT_TRUE(logHas("Error: Thickness 1 is not a number.")) << log();
    EXPECT_FALSE(logHas("Layer 0 / 2"));
    EXPECT_EQ(attribute(AttrKind::BuildingMaterial, "Beton C25"), nullptr);
    EXPECT_FALSE(project().preferences.stored);
}

// The total is the sum of the thicknesses given, not of the layers: 100 + 50.5 + 30 gives 0.1805,
// while the two skins keep 0.1 and 0.0505 and the lines stay at three.
TEST_F(CompositionHandlerTest, AThicknessBeyondTheLayersCountsInTheTotalOnly) {
    Composition c;
    c.thicknesses = "[100,50.5,30]";
    std::string text;
    ASSERT_TRUE(send(c.json(), &text));
    EXPECT_EQ(text, OK);
    const zulhost::CompositeData* d = composite(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->totalThickness, 0.1805);
    EXPECT_EQ(d->skinCount, 2);
    ASSERT_EQ(d->skins.size(), 2u);
    EXPECT_DOUBLE_EQ(d->skins[0].thickness, 0.1);
    EXPECT_DOUBLE_EQ(d->skins[1].thickness, 0.0505);
    EXPECT_EQ(d->lines.size(), 3u);
    EXPECT_TRUE(logHas("Thickness 30.000000 "));
}

// Zero layers are accepted. The skin table still has one entry, left at zero, while skinCount says
// 0, so a reader must go by the count and not by the size of the table. The lines follow the usual
// rule, layers plus one, and give a single outer line.
TEST_F(CompositionHandlerTest, NoLayersGiveAnEmptyCompositeAndStoreTheRecord) {
    Composition c;
    c.layers = {};
    c.thicknesses = "[]";
    EXPECT_EQ(compose(c), END);
    const zulhost::CompositeData* d = composite(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->skinCount, 0);
    EXPECT_EQ(d->totalThickness, 0.0);
    ASSERT_EQ(d->skins.size(), 1u);
    EXPECT_EQ(d->skins[0].buildingMaterial, 0);
    EXPECT_EQ(d->skins[0].framePen, 0);
    EXPECT_EQ(d->skins[0].flagBits, 0);
    EXPECT_EQ(d->skins[0].thickness, 0.0);
    ASSERT_EQ(d->lines.size(), 1u);
    EXPECT_EQ(d->lines[0].linePen, 27);
    EXPECT_EQ(cache().size(), 1u);
}

TEST_F(CompositionHandlerTest, TheLayerCountFitsTheSixteenBitCountAndNoMore) {
    // 32,767 layers of one material fit; one more is refused before anything is made.
    for (const size_t count : {size_t{32767}, size_t{32768}}) {
        SCOPED_TRACE(count);
        project().reset();
        addAttribute(AttrKind::BuildingMaterial, "Cihla");
        clearLog();
        const bool fits = count == 32767;
        // The last layer's material is missing: only a composite that fits creates it.
        Composition c;
        c.layers.assign(count - 1, layer("Cihla"));
        c.layers.push_back(layer("Beton C25"));
        // Starts from a run of ones and turns each second character into a comma. For a count of 3
        // the five ones become "[1,1,1]"; the loop ends before the last digit, so no comma trails.
        c.thicknesses = "[" + std::string(2 * count - 1, '1') + "]";
        for (size_t i = 1; i < 2 * count - 1; i += 2)
            c.thicknesses[i + 1] = ',';
        EXPECT_EQ(compose(c), fits ? END : FAIL);
        const zulhost::Attribute* last = attribute(AttrKind::BuildingMaterial, "Beton C25");
        EXPECT_EQ(last != nullptr, fits);
        EXPECT_EQ(project().preferences.stored, fits);
        if (!fits) {
            // The layer count is checked before the loop, which is why the missing material of the
            // last layer was not created either. The log is cut in the failure message because it
            // can hold a line for each layer.
            EXPECT_TRUE(logHas("Error: The composition has 32768 layers, more than 32767."))
                << log().substr(0, 500);
            EXPECT_EQ(composite(c.name), nullptr);
            continue;
        }
        const zulhost::CompositeData* d = composite(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->skinCount, 32767);
        ASSERT_EQ(d->skins.size(), 32767u);
        // The lines exceed the signed 16-bit range by one when the layers just fit, so their
        // number must not be kept in the type used for the layers. At 1 mm each, the layers add up
        // to 32.767.
        EXPECT_EQ(d->lines.size(), 32768u);
        EXPECT_DOUBLE_EQ(d->totalThickness, 32.767);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(d->skins.back().buildingMaterial, last->index);
        EXPECT_EQ(d->skins.back().thickness, 0.001);
    }
}

// Both ends of the range are allowed: 0 and 100000 mm, which is 100 m. The neighbouring doubles
// outside are refused, although with six decimals their log lines look like the bounds themselves,
// -0.000000 included.
TEST_F(CompositionHandlerTest, TheLayerThicknessBoundFitsAndTheNextValueAboveDoesNot) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double mm;
        int result;
        std::string line; // empty: none
    };
    const Case cases[] = {
        {100000.0, END, ""},
        {std::nextafter(100000.0, inf), FAIL, "Error: Thickness 0 is out of range: 100000.000000"},
        {0.0, END, ""},
        {std::nextafter(0.0, -inf), FAIL, "Error: Thickness 0 is out of range: -0.000000"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << k.mm);
        clearLog();
        Composition c;
        c.name = "Mez " + std::to_string(++n);
        c.layers = {layer("Cihla")};
        // The zero only holds the place. The value is set in the parsed document, so the exact
        // double reaches the handler without a detour through decimal text.
        c.thicknesses = "[0]";
        rapidjson::Document doc = zultest::parseJson(c.json());
        doc["data"]["MaterialsThicknesses"][0].SetDouble(k.mm);
        API_AttributeIndex index = 0;
        EXPECT_EQ(automaton.onComposition(doc, index), k.result);
        if (k.result == END) {
            ASSERT_NE(composite(c.name), nullptr);
            EXPECT_EQ(composite(c.name)->skins[0].thickness, k.mm / 1000.0);
        } else {
            EXPECT_EQ(composite(c.name), nullptr);
            EXPECT_TRUE(logHas(k.line)) << log();
        }
    }
}

// A missing layer material is handed to the material handler and then searched again. Whether the
// composite goes on depends on that second search and on a failure of the handler, not on the
// question the handler may ask back.
TEST_F(CompositionHandlerTest, WhatTheMaterialHandlerAnswersForAMissingLayerMaterial) {
    // The layer's material "Novy" is missing. Searches of building materials: the loop's
    // first, the material handler's, the loop's second.
    struct Case {
        const char* what;
        FaultRule rule;
        int result;
        std::string line; // empty: none
    };
    // Failing search 3 hides a material that was really created. Failing search 1 hides one that
    // exists, so the handler finds it and asks, and the loop then finds it as well. In the last
    // case a surface the material needs cannot be created, so the handler itself fails.
    const Case cases[] = {
        {"created but not found again",
         FaultRule::at("ACAPI_Attribute_Search:buildingMaterial", APIERR_BADNAME, 3), FAIL,
         "Error: The material of layer 0 was not found after its creation."},
        {"asked back, then found",
         FaultRule::at("ACAPI_Attribute_Search:buildingMaterial", APIERR_BADNAME, 1), END,
         "TODO: User ask,but should not happen."},
        {"failed", FaultRule::once("ACAPI_Attribute_Create:surface", APIERR_MEMFULL), FAIL,
         "Surface 1 nebyl uspesne vytvoren"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        project().reset();
        // Only the case that succeeds starts with the material present; its first search is made
        // to miss it.
        if (k.result == END)
            addAttribute(AttrKind::BuildingMaterial, "Novy");
        clearLog();
        fault(k.rule);
        Composition c;
        c.name = "Skladba " + std::to_string(++n);
        c.layers = {layer("Novy")};
        c.thicknesses = "[100]";
        EXPECT_EQ(compose(c), k.result);
        EXPECT_TRUE(logHas(k.line)) << log();
        EXPECT_EQ(project().faults.rule(k.rule.call)->hits, 1u);
        EXPECT_EQ(composite(c.name) != nullptr, k.result == END);
        EXPECT_EQ(project().preferences.stored, k.result == END);
    }
}

// A stored cache that is not JSON: its text is saved in a file of the configuration folder,
// then the record alone replaces it and the composite is made.
TEST_F(CompositionHandlerTest, ACacheThatIsNotJsonIsSavedThenReplacedByTheRecord) {
    // Two records are serialized so that half of the text breaks off inside the array. The other
    // texts fail in different ways: white space without a value, and two values one after the
    // other.
    TIFCParameters kept;
    kept.Name = "Stara skladba #KMID3";
    const std::string whole = IFCStore::serialize({kept, kept});
    int n = 0;
    for (const std::string& text :
         {whole.substr(0, whole.size() / 2), std::string(" \n"), std::string("[] []")}) {
        SCOPED_TRACE(text);
        storeCache(text);
        clearLog();
        Composition c;
        c.name = "Nova skladba #KMID" + std::to_string(++n);
        c.layers = {layer("Cihla")};
        c.thicknesses = "[200]";
        EXPECT_EQ(compose(c), END);
        EXPECT_NE(composite(c.name), nullptr);
        // Nothing is salvaged from the unreadable text: the cache holds the new record alone.
        EXPECT_EQ(namesOfCache(), std::vector<std::string>{c.name});

        const std::vector<std::string> saved = configFiles("unreadable-ifc-cache-");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(zultest::readFile(saved[0]), text);
        // The file is removed so that the next text again finds exactly one. The project is not
        // reset here; storeCache replaces the record the previous pass stored.
        std::filesystem::remove(saved[0]);
        // Read, saved, replaced, then the composite: the lines in that order.
        const size_t read = lineIndex(NotAnArray);
        const size_t save =
            lineIndex("The stored IFC cache is not valid JSON; its text is saved in " + saved[0] + ".");
        const size_t create = lineIndex("Achieving to create sandwitch \"" + c.name + "\"");
        EXPECT_LT(lineIndex(" Nazev " + c.name), read);
        EXPECT_LT(read, save);
        EXPECT_LT(save, create);
        EXPECT_LT(create, logLines().size());
    }
}

// Without a file for the text, the cache stays as it is; the composite is still made.
TEST_F(CompositionHandlerTest, ACacheThatIsNotJsonAndCannotBeSavedIsKept) {
    // A plain file takes the place of the folder, whose path ends in a separator that is cut off
    // here. Opening a file below it then fails.
    std::filesystem::remove_all(configFolder());
    std::ofstream(configFolder().substr(0, configFolder().size() - 1)) << "no folder";
    storeCache("[1,");
    Composition c;
    c.layers = {layer("Cihla")};
    c.thicknesses = "[200]";
    EXPECT_EQ(compose(c), END);
    EXPECT_NE(composite(c.name), nullptr);
    // The bytes are unchanged down to the NUL, so the new record was not stored: replacing a text
    // that has no copy would lose it.
    EXPECT_EQ(project().preferences.bytes, (std::vector<unsigned char>{'[', '1', ',', 0}));
    // Compares the beginning of the line, because what follows "open " is the part that depends on
    // the machine.
    const size_t refused = lineWhere([](const std::string& line) {
        return line.rfind("Error: The stored IFC cache is not valid JSON and cannot be "
                          "saved (open ",
                          0) == 0;
    });
    EXPECT_LT(refused, lineIndex("Achieving to create sandwitch \"" + c.name + "\""));
}

// The record is stored before the composite is created, and stays when the creation fails.
TEST_F(CompositionHandlerTest, TheRecordIsStoredBeforeTheCompositeAndStaysWhenItCannotBeMade) {
    // One older record is in the cache, which shows that the new one is appended and does not
    // replace it.
    TIFCParameters kept;
    kept.Name = "Stara #KMID3";
    storeCache(IFCStore::serialize({kept}));
    fault(FaultRule::once("ACAPI_Attribute_CreateExt", APIERR_GENERAL));
    Composition c;
    // The request fails as a whole, yet the record is not rolled back, so the cache may name a
    // composite that the project does not have.
    EXPECT_EQ(compose(c), FAIL);
    EXPECT_EQ(composite(c.name), nullptr);
    EXPECT_EQ(namesOfCache(), (std::vector<std::string>{"Stara #KMID3", "Stena #KMID12"}));
    const size_t parsed = lineIndex(" Nazev Stena #KMID12");
    const size_t create = lineIndex("Achieving to create sandwitch \"Stena #KMID12\"");
    EXPECT_LT(parsed, create);
    EXPECT_LT(create, logLines().size());
    // The creation was tried once and not repeated after a general error.
    EXPECT_EQ(project().faults.rule("ACAPI_Attribute_CreateExt")->hits, 1u);
}

// A name is measured in bytes before anything is searched, deleted or created. A cut name could
// match another attribute, and an overwrite would then delete the wrong one.
TEST_F(CompositionHandlerTest, NamesLongerThanTheHeaderHoldsAreRefusedNeverCut) {
    // "é" is two bytes: the cut of these names would fall inside it.
    const std::string longName = std::string(254, 'S') + "é" + "tail";
    // These are the attributes a cut would hit: 254 letters, what remains of the 260-byte name
    // once the split character is dropped. They must survive each of the actions.
    const std::string cut = std::string(254, 'S');
    addAttribute(AttrKind::Composite, cut);
    addAttribute(AttrKind::BuildingMaterial, cut);
    Composition c;
    c.name = longName;
    for (const std::string& top : {std::string(), std::string(R"(,"options":{"action":"overwrite"})"),
                                   std::string(R"(,"options":{"action":"createUniqueName"})")}) {
        SCOPED_TRACE(top);
        c.top = top;
        EXPECT_EQ(compose(c), FAIL);
        EXPECT_NE(attribute(AttrKind::Composite, cut), nullptr);
        EXPECT_EQ(countOf(AttrKind::Composite), 1u);
    }
    // A layer whose cut name would find another material.
    Composition layered;
    layered.layers = {layer(longName)};
    layered.thicknesses = "[100]";
    EXPECT_EQ(compose(layered), FAIL);
    EXPECT_EQ(composite(layered.name), nullptr);
    EXPECT_FALSE(project().preferences.stored);

    // A name that fits, but whose numbered forms do not: the numbering stops, nothing is cut.
    Composition numbered;
    // The name has 253 bytes; " [1]" adds four and makes 257, too long for the header. The count
    // of 2 is the cut name from above and this one, with nothing numbered beside them.
    numbered.name = std::string(253, 'N');
    addAttribute(AttrKind::Composite, numbered.name);
    numbered.top = R"(,"options":{"action":"createUniqueName"})";
    EXPECT_EQ(compose(numbered), FAIL);
    EXPECT_EQ(countOf(AttrKind::Composite), 2u);
}

// The kinds of the three required members are checked before the first log line, so a request
// refused here leaves the log empty. The texts in turn lack the name, give it as a number, and
// give an object for each of the two arrays.
TEST_F(CompositionHandlerTest, RequiredMembersOfTheWrongKindFailWithoutALine) {
    for (const std::string& data :
         {std::string(R"("bim_materials":[],"MaterialsThicknesses":[])"),
          std::string(R"("nazev":1,"bim_materials":[],"MaterialsThicknesses":[])"),
          std::string(R"("nazev":"X","bim_materials":{},"MaterialsThicknesses":[])"),
          std::string(R"("nazev":"X","bim_materials":[],"MaterialsThicknesses":{})")}) {
        SCOPED_TRACE(data);
        rapidjson::Document doc = zultest::parseJson("{\"data\":{" + data + "}}");
        clearLog();
        API_AttributeIndex index = 0;
        EXPECT_EQ(automaton.onComposition(doc, index), FAIL);
        EXPECT_EQ(log(), "");
    }
}

// Each failing call of the host ends in FAIL, whichever step it hits, and the definition tables
// are released on those paths too.
TEST_F(CompositionHandlerTest, FailuresOfTheHostFailTheRequest) {
    struct Case {
        const char* what;
        FaultRule rule;
        std::string line;
        bool created; // the host made the composite all the same
    };
    // In the third case the composite is already made when the search for it fails, so it stays in
    // the project although the request reports a failure. Failing the fourth search leaves the
    // earlier ones of the request untouched.
    const std::vector<Case> cases = {
        {"the material cannot be read by name", FaultRule::once("ACAPI_Attribute_Get", APIERR_BADNAME),
         "Material nebyl nalezen podle jmena!", false},
        {"the creation fails", FaultRule::once("ACAPI_Attribute_CreateExt", APIERR_MEMFULL), "", false},
        {"the new composite is not found", FaultRule::at("ACAPI_Attribute_Search", APIERR_BADNAME, 4),
         "ACAPI_Attribute_Search.. err=" + std::to_string(APIERR_BADNAME), true},
        {"the layer's material cannot be created",
         FaultRule::always("ACAPI_Attribute_Create", APIERR_MEMFULL), "", false},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        project().faults.clearAll();
        fault(k.rule);
        clearLog();
        Composition c;
        c.name = "Skladba " + std::to_string(++n);
        // The fourth case needs a material that does not exist, because the creation of materials
        // is not called for layers that are found.
        c.layers = {layer("Cihla"), layer(n == 4 ? "Novy" : "Omitka")};
        EXPECT_EQ(compose(c), FAIL);
        EXPECT_EQ(composite(c.name) != nullptr, k.created);
        if (!k.line.empty()) {
            EXPECT_TRUE(logHas(k.line)) << log();
        }
        EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
    }
}

// The fault replaces the answer to the first creation alone. Builds for host versions up to 19
// treat this error as a plain failure; later ones treat it as a taken name, so they go on to "
// [1]", which the host then accepts.
TEST_F(CompositionHandlerTest, OnlyTheBuildsThatKnowItTakeNameAlreadyUsedForATakenName) {
    Composition c;
    c.top = R"(,"options":{"action":"createUniqueName"})";
    addAttribute(AttrKind::Composite, c.name);
    fault(FaultRule::once("ACAPI_Attribute_CreateExt", APIERR_NAMEALREADYUSED));
    const int r = compose(c);
    if (Build::HostVersion <= 19) {
        EXPECT_EQ(r, FAIL);
        EXPECT_EQ(composite(c.name + " [1]"), nullptr);
    } else {
        EXPECT_EQ(r, END);
        EXPECT_NE(composite(c.name + " [1]"), nullptr);
    }
}

} // namespace
