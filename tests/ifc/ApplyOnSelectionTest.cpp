// The apply request and the element writers: which recorded elements take the composite,
// section elements, databases, the undo step, and the IFC data as the host receives it.
#include "IFCSupport.hpp"
#include "RequestSupport.hpp"

#include "UndoForm.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "ifc/ApplyOnSelection.hpp"
#include "ifc/selectioncollector.hpp"

namespace {

using namespace IPC_ZUL44_;
using zulhost::AttrKind;
using zulhost::FaultRule;

// Answers are compared whole, including the "purejson|" in front of the JSON.
const std::string OK = R"(purejson|{"command":"OK"})";
const std::string Failed = R"(purejson|{"command":"FAILED"})";

// An apply of a one-layer composition with the given use words and non-graphical data.
std::string applyRequest(const std::string& useWith, const std::string& bim = "",
                         const std::string& top = "") {
    // The three arguments are pasted in as raw JSON. useWith fills the array, bim lands inside
    // data_bim behind CommonVELMARO, and top lands at the root behind data. A non-empty bim or top
    // therefore has to begin with a comma, as in ,"options":{...}.
    return R"({"type":"skladby","command":"apply","data":{"nazev":"Stena #KMID7","popis":"Nosna stena",)"
           R"("bim_materials":[{"data":{"nazev":"Cihla"},"vazba":{"plugin_data":{"revit":)"
           R"({"MaterialFunction":"Structure"}}}}],"MaterialsThicknesses":[300],)"
           R"("data_bim":{"CommonVELMARO":{"UseWith":[)" +
           useWith + "]}" + bim + "}}" + top + "}";
}

// Gives each test an empty recorded selection and a project that has the layer's material. A test
// makes elements, records them with record(), sends a request with send() and then looks at the
// project and the log.
class ApplyTest : public zultest::IFCTest {
protected:
    void SetUp() override {
        IFCTest::SetUp();
        // The list of recorded elements is static and outlives the test, so it is emptied before
        // and after. Otherwise the elements of one test would be applied to in the next.
        SelectionCollector::selectionData.clear();
        zulhost::Attribute m;
        m.kind = AttrKind::BuildingMaterial;
        // The same name as the material in applyRequest, so the layer finds a building material
        // that already exists.
        m.name = "Cihla";
        m.data = zulhost::defaultData(AttrKind::BuildingMaterial);
        Int32 index = 0;
        project().attributes.add(m, &index);
    }
    void TearDown() override {
        SelectionCollector::selectionData.clear();
        IFCTest::TearDown();
    }

    // Records the named elements as a catalog launch does.
    void record(const std::vector<std::string>& names) {
        // The selection has to be set first, because collect() reads it. A second call adds to the
        // recorded list and does not replace it, which some tests use on purpose.
        select(names);
        SelectionCollector::collect();
    }
    // Returns whether the request was carried out and puts the answer in text. Being asked back
    // counts as carried out.
    bool send(const std::string& json, std::string* text) {
        return zultest::sendRequest(automaton, json, text);
    }
    Int32 compositeIndex(const std::string& name) {
        const zulhost::Attribute* a = project().attributes.findByName(AttrKind::Composite, name);
        // The answer for a missing composite is -1, so a check for an index above 0 also proves
        // that the composite exists.
        return a != nullptr ? a->index : -1;
    }
    // Returns the first property with this set and name, or null. The pointer leads into the
    // element's own list, so use it before that list changes.
    const zulhost::IfcProperty* property(const std::string& elem, const std::string& set,
                                         const std::string& name) {
        for (const zulhost::IfcProperty& p : element(elem).ifcProperties) {
            if (p.propertySet == set && p.name == name)
                return &p;
        }
        return nullptr;
    }
    // The named elements that hold a composite structure (of `index`, when given), in order.
    std::vector<std::string> composite(const std::vector<std::string>& names, Int32 index = -1) {
        std::vector<std::string> found;
        for (const std::string& name : names) {
            const zulhost::Element& e = element(name);
            // A negative index accepts any composite. The structure is checked as well, since a
            // composite number alone does not show that the element uses it.
            if (e.structure == zulhost::Structure::Composite && (index < 0 || e.composite == index))
                found.push_back(name);
        }
        return found;
    }
    size_t logCount(const std::string& line) {
        size_t n = 0;
        // Compares whole lines and adds 1 for each match, so a line that merely contains the text
        // does not count.
        for (const std::string& l : logLines())
            n += l == line;
        return n;
    }

    // All requests of a test go through this one automaton, in the order they are sent.
    IPC_ZUL44_::CommunicationPushdownAutomaton automaton;
};

TEST_F(ApplyTest, TheCompositeGoesToTheRecordedElementsItsUseFlagsAllow) {
    makeWall("W1");
    makeSlab("S1");
    makeRoof("R1");
    makeShell("H1");
    makeElement(zulhost::ElemType::Object, "O1");
    // All five are recorded, including the object, which no use word covers. The choice by type is
    // made later, when the composite is applied.
    record({"W1", "S1", "R1", "H1", "O1"});

    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls","Slabs")"), &text));
    EXPECT_EQ(text, OK);
    const Int32 index = compositeIndex("Stena #KMID7");
    ASSERT_GT(index, 0);
    for (const char* changed : {"W1", "S1"}) {
        EXPECT_EQ(element(changed).structure, zulhost::Structure::Composite) << changed;
        EXPECT_EQ(element(changed).composite, index) << changed;
        // The two attributes are Name and Description.
        ASSERT_EQ(element(changed).ifcAttributes.size(), 2u) << changed;
    }
    for (const char* untouched : {"R1", "H1", "O1"}) {
        EXPECT_EQ(element(untouched).structure, zulhost::Structure::Basic) << untouched;
        EXPECT_TRUE(element(untouched).ifcAttributes.empty()) << untouched;
    }

    // Two elements were changed, but the user gets a single step to undo.
    ASSERT_EQ(project().undoSteps.size(), 1u);
    const zulhost::UndoStep& step = project().undoSteps[0];
    EXPECT_EQ(step.name, "Aplikovat na výběr");
    // Whether the step counts as a session depends on the build, so the expectation comes from
    // Build and not from a fixed value.
    EXPECT_EQ(step.session, Build::UndoAsSession);
    EXPECT_FALSE(step.open);
    EXPECT_FALSE(step.changes.empty());
    // The changes follow the order of recording, so the wall comes first.
    EXPECT_TRUE(step.changes[0].rfind("W1: structure 1, composite", 0) == 0) << step.changes[0];

    const std::vector<std::string> lines = logLines();
    // Five were recorded and two changed: this line counts the list before the types are checked.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Selected 5 items (selectionCollector)"), lines.end());
    EXPECT_EQ(logCount("Applying"), 1u);
    EXPECT_EQ(logCount("ACAPI_Element_Change"), 2u);
}

TEST_F(ApplyTest, ASectionElementStandsForItsParent) {
    makeWall("W1");
    makeSectElem("X1", "W1");
    makeElement(zulhost::ElemType::Object, "O1");
    // The second section element belongs to an object. Its parent is looked up as well, but the
    // composite does not serve that type, so nothing is changed for it.
    makeSectElem("X2", "O1");
    record({"X1", "X2"});
    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(element("W1").composite, compositeIndex("Stena #KMID7"));
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Composite);
    // The data goes to the parent; the section element itself receives none of it.
    EXPECT_TRUE(element("X1").ifcAttributes.empty());
    EXPECT_EQ(logCount("Selected child of type 1"), 1u);
    EXPECT_EQ(logCount("Selected child of type 6"), 1u);
    // Two section elements lead to one change, that of the wall.
    EXPECT_EQ(logCount("ACAPI_Element_Change"), 1u);
}

TEST_F(ApplyTest, AnElementOfAnotherDatabaseIsChangedThereAndTheCurrentOneComesBack) {
    const Int32 detail = project().databases.add(zulhost::DatabaseType::Detail, "Detail 1", "D-1");
    makeWall("W1").database = detail;
    makeWall("W2");
    record({"W1", "W2"});
    const Int32 section = project().databases.add(zulhost::DatabaseType::Section, "Rez A", "A");
    // The section becomes current after the recording, so neither wall lies in the current
    // database when the request arrives.
    project().databases.makeCurrent(section);

    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(element("W1").composite, compositeIndex("Stena #KMID7"));
    EXPECT_EQ(element("W2").composite, compositeIndex("Stena #KMID7"));
    EXPECT_EQ(project().databases.current(), section);
    // Logged once for each wall, both times with the section current. That the second is the same
    // shows that the way back was taken after the first wall.
    EXPECT_EQ(logCount(" Current DB is 2 "), 2u);
    EXPECT_EQ(logCount(" Elem DB is 3"), 1u);
}

// Nothing is recorded, since SetUp emptied the list. The composite is still made and the answer is
// OK, and the undo step exists but holds no changes.
TEST_F(ApplyTest, AnEmptySelectionStillMakesOneUndoStep) {
    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(text, OK);
    ASSERT_EQ(project().undoSteps.size(), 1u);
    EXPECT_TRUE(project().undoSteps[0].changes.empty());
    EXPECT_EQ(logCount("Selected 0 items (selectionCollector)"), 1u);
}

TEST_F(ApplyTest, AnApplyAskedBackOrFailedChangesNoElement) {
    makeWall("W1");
    record({"W1"});
    // A composite with the name in the request already exists, so the first request is answered
    // with a question instead of being applied.
    zulhost::Attribute c;
    c.kind = AttrKind::Composite;
    c.name = "Stena #KMID7";
    c.data = zulhost::defaultData(AttrKind::Composite);
    Int32 index = 0;
    project().attributes.add(c, &index);

    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_NE(text.find("EXISTASK"), std::string::npos);
    // The fault is set after the first request, so it strikes the second one, which is allowed to
    // overwrite and then fails to write the composite.
    fault(FaultRule::once("ACAPI_Attribute_CreateExt", APIERR_MEMFULL));
    EXPECT_FALSE(send(applyRequest(R"("Walls")", "", R"(,"options":{"action":"overwrite"})"), &text));
    EXPECT_TRUE(project().undoSteps.empty());
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Basic);
    // The data was parsed a second time, and the apply stopped before the undo step.
    EXPECT_EQ(logCount("Applying"), 2u);
}

TEST_F(ApplyTest, AnElementListedTwiceIsChangedTwice) {
    makeWall("W1");
    record({"W1"});
    // Recording the same wall again gives the list a second entry, which the apply does not filter
    // out.
    record({"W1"});
    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(logCount("ACAPI_Element_Change"), 2u);
    EXPECT_EQ(element("W1").ifcAttributes.size(), 2u); // Name and Description, once each
}

TEST_F(ApplyTest, AnUnreadableCompositeChangesNothingAndStillAnswersZero) {
    makeWall("W1");
    record({"W1"});
    fault(FaultRule::always("ACAPI_Attribute_Get", APIERR_BADINDEX));
    // Drops what was logged before, because the end of the test compares the whole log with a
    // single line.
    clearLog();
    CApplyOnSelection apply;
    apply.compositeIndex = 1;
    apply.params = zultest::fullRecord();
    // Set to true beforehand, so that the false found afterwards must have been written by the
    // apply itself.
    apply.applied = true;
    // The step itself succeeds although the composite could not be read. A caller has to look at
    // applied to learn the result; the lambda holds the object by reference, so the flag is
    // readable here.
    EXPECT_EQ(Build::RunUndoStep(GS::UniString("step"), [&apply] { return apply(); }), NoError);
    EXPECT_FALSE(apply.applied);
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Basic);
    EXPECT_TRUE(element("W1").ifcAttributes.empty());
    EXPECT_EQ(log(), "ACAPI_Attribute_Get: APIERR_BADINDEX\n");
}

TEST_F(ApplyTest, TheRecordGoesToTheElementAsItsTableSays) {
    makeWall("W1");
    makeSlab("S1");
    const TIFCParameters r = zultest::fullRecord();
    // The writer is called directly, without a request, but still inside an undo step.
    Build::RunUndoStep(GS::UniString("step"), [&] {
        CApplyOnSelection::setIFCProperties(guidOf("W1"), API_WallID, r);
        CApplyOnSelection::setIFCProperties(guidOf("S1"), API_SlabID, r);
        return NoError;
    });

    const std::vector<zulhost::IfcAttribute>& attrs = element("W1").ifcAttributes;
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].name, "Name");
    EXPECT_EQ(attrs[0].valueType, "IfcLabel");
    EXPECT_EQ(attrs[0].value, "Wall #KMID12");
    EXPECT_TRUE(attrs[0].hasValue);
    EXPECT_FALSE(attrs[0].isDefault);
    EXPECT_EQ(attrs[1].name, "Description");
    EXPECT_EQ(attrs[1].valueType, "IfcText");

    struct Row {
        std::string set, name, valueType;
        Int32 primitive;
    };
    const std::string wall = "Pset_WallCommon";
    // The rows stand in the order of writing, and the loop compares by position. The space at the
    // start of " Velmaro_Properties" belongs to the stored name.
    const std::vector<Row> rows = {
        {"Pset_ManufacturerTypeInformation", "ArticleNumber", "IfcIdentifier",
         API_IFCPropertyAnyValueStringType},
        {"Pset_ManufacturerTypeInformation", "Manufacturer", "IfcLabel", API_IFCPropertyAnyValueStringType},
        {"Pset_ManufacturerTypeInformation", "ModelLabel", "IfcLabel", API_IFCPropertyAnyValueStringType},
        {"Pset_ManufacturerTypeInformation", "ModelReference", "IfcLabel", API_IFCPropertyAnyValueStringType},
        {" Velmaro_Properties", "ShortDescription", "IfcText", API_IFCPropertyAnyValueStringType},
        {wall, "AcousticRating", "IfcLabel", API_IFCPropertyAnyValueStringType},
        {wall, "Combustible", "IfcBoolean", API_IFCPropertyAnyValueBooleanType},
        {wall, "FireRating", "IfcLabel", API_IFCPropertyAnyValueStringType},
        {wall, "SurfaceSpreadOfFlame", "IfcLabel", API_IFCPropertyAnyValueStringType},
        {wall, "ThermalTransmittance", "IfcThermalTransmittanceMeasure", API_IFCPropertyAnyValueRealType},
    };
    const std::vector<zulhost::IfcProperty>& props = element("W1").ifcProperties;
    ASSERT_EQ(props.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(props[i].propertySet, rows[i].set);
        EXPECT_EQ(props[i].name, rows[i].name);
        EXPECT_EQ(props[i].valueType, rows[i].valueType);
        EXPECT_EQ(props[i].primitiveType, rows[i].primitive);
        // The property type is 0 for every row; what differs is the type of the value.
        EXPECT_EQ(props[i].propertyType, 0);
    }
    // One value of each kind: row 0 is a string, row 6 a boolean and row 9 a real.
    EXPECT_EQ(props[0].text, "A-1");
    EXPECT_TRUE(props[6].boolean);
    EXPECT_DOUBLE_EQ(props[9].real, 0.25);
    // The name of the common set follows the element's type: the same record goes to
    // Pset_WallCommon on a wall and to Pset_SlabCommon on a slab.
    EXPECT_NE(property("S1", "Pset_SlabCommon", "ThermalTransmittance"), nullptr);
    EXPECT_EQ(property("S1", "Pset_WallCommon", "ThermalTransmittance"), nullptr);
}

TEST_F(ApplyTest, OnlyFlaggedValuesAreWritten) {
    makeRoof("R1");
    makeShell("H1");
    TIFCParameters r = zultest::fullRecord();
    // Turns off every flag but ThermalTransmittance. The values stay in the record, so whatever is
    // left out is left out because of its flag.
    r.NameFlag = r.DescriptionFlag = r.ArticleNumberFlag = r.ManufacturerFlag = false;
    r.ModelLabelFlag = r.ModelReferenceFlag = r.AcousticRatingFlag = r.CombustibleFlag = false;
    r.FireRatingFlag = r.SurfaceSpreadOfFlameFlag = r.ShortDescriptionFlag = false;
    Build::RunUndoStep(GS::UniString("step"), [&] {
        CApplyOnSelection::setIFCProperties(guidOf("R1"), API_RoofID, r);
        // The lambda holds r by reference, so this clears the last flag between the two writes:
        // the roof gets one property and the shell none.
        r.ThermalTransmittanceFlag = false;
        CApplyOnSelection::setIFCProperties(guidOf("H1"), API_ShellID, r);
        return NoError;
    });
    ASSERT_EQ(element("R1").ifcProperties.size(), 1u);
    // A roof has no set of its own here and shares the slab's.
    EXPECT_EQ(element("R1").ifcProperties[0].propertySet, "Pset_SlabCommon");
    EXPECT_TRUE(element("R1").ifcAttributes.empty());
    EXPECT_TRUE(element("H1").ifcProperties.empty());
}

TEST_F(ApplyTest, TheLastAttributeOfTheNameIsSetAndKeepsItsValueType) {
    zulhost::Element& w = makeWall("W1");
    // Two attributes are called "Name", with different value types, to show which one is chosen.
    // The Description is marked as a default.
    w.ifcAttributes = {{"Name", "IfcLabel", "first", true, false},
                       {"Description", "IfcLabel", "old", true, true},
                       {"Name", "IfcText", "second", true, false}};
    makeWall("W2");
    Build::RunUndoStep(GS::UniString("step"), [&] {
        // Asks for IfcLabel, but the attribute at index 2 is an IfcText and stays one. The type
        // passed in counts only when the attribute has to be created, as for W2 below.
        CApplyOnSelection::changeIFCAttribute(guidOf("W1"), "Name", "IfcLabel", "new");
        CApplyOnSelection::changeIFCAttribute(guidOf("W1"), "Description", "IfcText", "Popis");
        CApplyOnSelection::changeIFCAttribute(guidOf("W2"), "Name", "IfcLabel", "fresh");
        return NoError;
    });
    const std::vector<zulhost::IfcAttribute>& a = element("W1").ifcAttributes;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].value, "first");
    EXPECT_EQ(a[2].value, "new");
    EXPECT_EQ(a[2].valueType, "IfcText");
    EXPECT_EQ(a[1].value, "Popis");
    EXPECT_EQ(a[1].valueType, "IfcLabel");
    // Writing a value clears the default mark.
    EXPECT_FALSE(a[1].isDefault);
    ASSERT_EQ(element("W2").ifcAttributes.size(), 1u);
    EXPECT_EQ(element("W2").ifcAttributes[0].valueType, "IfcLabel");
}

TEST_F(ApplyTest, FailedWritesAreLoggedAndTheWorkGoesOn) {
    makeWall("W1");
    record({"W1"});
    fault(FaultRule::always("ACAPI_Element_Change", APIERR_NOTEDITABLE));
    // The rule strikes once, and the Name is written first, so the Name fails and the Description
    // still arrives.
    fault(FaultRule::once("ACAPI_Element_SetIFCAttribute", APIERR_BADPARS));
    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(text, OK);
    // The composite never reached the wall, yet its IFC data was written: one failed write does
    // not hold back the others.
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Basic);
    ASSERT_EQ(element("W1").ifcAttributes.size(), 1u); // the Description after the failed Name
    EXPECT_EQ(element("W1").ifcAttributes[0].name, "Description");
    EXPECT_EQ(logCount("Error: APIERR_NOTEDITABLE"), 1u);
}

// An element whose re-read fails is passed over before the databases are read or switched.
TEST_F(ApplyTest, AnElementWhoseReReadFailsIsSkippedBeforeAnyDatabaseCall) {
    const Int32 detail = project().databases.add(zulhost::DatabaseType::Detail, "Detail 1", "D-1");
    makeWall("W1").database = detail;
    record({"W1"});
    // The rule counts from here, after the recording. The first read of the element during the
    // apply passes and the second, the re-read, fails.
    fault(FaultRule::at("ACAPI_Element_Get", APIERR_BADID, 2));
    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(text, OK);
    // The plain name counts every database call whatever its qualifier, so zero means that none
    // was made.
    EXPECT_EQ(project().faults.calls("ACAPI_Database"), 0u);
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Basic);
    const std::vector<std::string> lines = logLines();
    const auto first = std::find(lines.begin(), lines.end(), "Selected 1 items (selectionCollector)");
    // Makes sure that six lines follow, because the range built below would otherwise run past the
    // end of the log.
    ASSERT_GE(lines.end() - first, 6) << log();
    EXPECT_EQ(std::vector<std::string>(first, first + 6),
              (std::vector<std::string>{"Selected 1 items (selectionCollector)", "Selected elem of type 1",
                                        "ACAPI_Element_Get", "", "Error: APIERR_BADID", "END"}));
}

// Which elements a composite serves, by the words of its UseWith: the flags word of the
// composite, and the recorded wall, slab, roof and shell that take it.
struct UseRow {
    const char* name;
    const char* useWith;
    short flags;
    std::vector<std::string> changed;
};

// ApplyTest is already a gtest fixture, so the parameter is added with WithParamInterface.
// TestWithParam would bring in a second Test base.
class ApplyUseFlags : public ApplyTest, public ::testing::WithParamInterface<UseRow> {};

TEST_P(ApplyUseFlags, TheFlagsChooseTheElementTypes) {
    const UseRow& row = GetParam();
    makeWall("W1");
    makeSlab("S1");
    makeRoof("R1");
    makeShell("H1");
    record({"W1", "S1", "R1", "H1"});
    std::string text;
    ASSERT_TRUE(send(applyRequest(row.useWith), &text));
    EXPECT_EQ(text, OK);
    const zulhost::Attribute* made = project().attributes.findByName(AttrKind::Composite, "Stena #KMID7");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags, row.flags);
    // Found in the order of the names given here, so the rows have to list their elements in that
    // order too.
    const std::vector<std::string> changed = composite({"W1", "S1", "R1", "H1"}, made->index);
    EXPECT_EQ(changed, row.changed);
    // Each of them got the record's data too, and only they.
    for (const char* name : {"W1", "S1", "R1", "H1"}) {
        const bool got = std::find(changed.begin(), changed.end(), name) != changed.end();
        EXPECT_EQ(element(name).ifcAttributes.size(), got ? 2u : 0u) << name;
    }
    // The elements left out are not even tried: there are as many change calls as changed
    // elements.
    EXPECT_EQ(logCount("ACAPI_Element_Change"), row.changed.size());
}

// The flags are a sum of 1 for walls, 2 for slabs, 4 for roofs and 8 for shells, so roofs and
// shells make 12. Neither the case nor the order of the words matters. With no words the flags are
// 0, and the composite is made all the same but given to no element.
INSTANTIATE_TEST_SUITE_P(
    Words, ApplyUseFlags,
    ::testing::Values(UseRow{"RoofsOnly", R"("Roofs")", 4, {"R1"}},
                      UseRow{"ShellsOnly", R"("Shells")", 8, {"H1"}},
                      UseRow{"RoofsAndShells", R"("shells","ROOFS")", 12, {"R1", "H1"}},
                      UseRow{"WallsAndSlabs", R"("Walls","Slabs")", 3, {"W1", "S1"}},
                      UseRow{"AllFour", R"("Walls","Slabs","Roofs","Shells")", 15, {"W1", "S1", "R1", "H1"}},
                      UseRow{"None", "", 0, {}}),
    [](const ::testing::TestParamInfo<UseRow>& info) { return std::string(info.param.name); });

// What an apply answers when a part of its work fails: no answer when the work as a whole was
// not done, OK with the failure's log line when one element or one write failed.
struct ApplyFailureRow {
    const char* name;
    std::vector<FaultRule> atLaunch; // set before the catalog launch records the selection
    std::vector<FaultRule> atApply;  // set after it
    std::string line;                // a whole log line that the failure leaves
    bool answered;
    std::vector<std::string> changed;
};

class ApplyFailures : public ApplyTest, public ::testing::WithParamInterface<ApplyFailureRow> {};

TEST_P(ApplyFailures, AnswerOnlyWhatWasDone) {
    const ApplyFailureRow& row = GetParam();
    makeWall("W1");
    makeWall("W2");
    // These rules have to be set before record(), because the selection is read there and not
    // during the request.
    for (const FaultRule& rule : row.atLaunch)
        fault(rule);
    record({"W1", "W2"});
    for (const FaultRule& rule : row.atApply)
        fault(rule);
    std::string text;
    EXPECT_EQ(send(applyRequest(R"("Walls")"), &text), row.answered);
    // A request that was not done still produces a text, the FAILED one, along with the false from
    // send().
    EXPECT_EQ(text, row.answered ? OK : Failed);
    EXPECT_EQ(logCount(row.line), 1u) << log();
    EXPECT_EQ(composite({"W1", "W2"}), row.changed);
    // The composite itself is made in either case.
    EXPECT_GT(compositeIndex("Stena #KMID7"), 0);
}

// The first three rows stop the work as a whole, so neither wall changes. The others hit a single
// call. W1 is handled first, so it is the one that a "once" rule strikes, and W2 still gets the
// composite. A refused IFC write leaves both walls with the composite. The name of the undo call
// depends on the build.
INSTANTIATE_TEST_SUITE_P(
    Rows, ApplyFailures,
    ::testing::Values(ApplyFailureRow{"UndoStepRefused",
                                      {},
                                      {FaultRule::always(Build::UndoCallName, APIERR_GENERAL)},
                                      std::string(Build::UndoCallName) + ": APIERR_GENERAL",
                                      false,
                                      {}},
                      ApplyFailureRow{"CompositeUnreadable",
                                      {},
                                      {FaultRule::always("ACAPI_Attribute_Get:composite", APIERR_BADINDEX)},
                                      "ACAPI_Attribute_Get: APIERR_BADINDEX",
                                      false,
                                      {}},
                      ApplyFailureRow{"SelectionUnreadable",
                                      {FaultRule::always("ACAPI_Selection_Get", APIERR_GENERAL)},
                                      {},
                                      "ACAPI_Selection_Get: APIERR_GENERAL",
                                      false,
                                      {}},
                      ApplyFailureRow{"OneElementUnreadable",
                                      {},
                                      {FaultRule::once("ACAPI_Element_Get", APIERR_BADID)},
                                      "ACAPI_Element_Get: APIERR_BADID",
                                      true,
                                      {"W2"}},
                      ApplyFailureRow{"OneChangeRefused",
                                      {},
                                      {FaultRule::once("ACAPI_Element_Change", APIERR_NOTEDITABLE)},
                                      "Error: APIERR_NOTEDITABLE",
                                      true,
                                      {"W2"}},
                      ApplyFailureRow{"OneIFCWriteRefused",
                                      {},
                                      {FaultRule::once("ACAPI_Element_SetIFCAttribute", APIERR_BADPARS)},
                                      "Error: APIERR_BADPARS",
                                      true,
                                      {"W1", "W2"}}),
    [](const ::testing::TestParamInfo<ApplyFailureRow>& info) { return std::string(info.param.name); });

// The selection that counts is the latest launch's: one that could not be read fails the apply
// even with elements of earlier launches in the list, and the next launch that reads it mends it.
TEST_F(ApplyTest, TheLatestLaunchDecidesWhetherTheSelectionWasRead) {
    makeWall("W1");
    record({"W1"});
    // Strikes the second launch. The wall recorded by the first one is still in the list at that
    // point.
    fault(FaultRule::once("ACAPI_Selection_Get", APIERR_GENERAL));
    record({"W1"});
    std::string text;
    EXPECT_FALSE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Basic);
    // The request stopped before it began to go through the list.
    EXPECT_EQ(logCount("Selected 1 items (selectionCollector)"), 0u);
    record({"W1"});
    // The failed request had already made the composite, so this one has to allow overwriting or
    // it would be asked back.
    ASSERT_TRUE(send(applyRequest(R"("Walls")", "", R"(,"options":{"action":"overwrite"})"), &text));
    EXPECT_EQ(text, OK);
    EXPECT_EQ(element("W1").structure, zulhost::Structure::Composite);
    // The first and third launches each recorded the wall, and the failed one in between added
    // nothing.
    EXPECT_EQ(logCount("Selected 2 items (selectionCollector)"), 1u);
}

// Whatever database call fails, the database and window current when the request began are
// current when it ends, and an element is switched to only when the way back is known. W1 lies
// in a detail, W2 in the floor plan; a section is current. Each element makes a switch to its
// database and one back ('CDAT' calls 1 and 2 for W1, 3 and 4 for W2).
struct ApplyDatabaseRow {
    const char* name;
    std::vector<FaultRule> rules;
    std::vector<std::string> changed;
    UInt32 switches; // 'CDAT' calls
};

// Counts the switches as well as the results, so a row also shows whether a switch was left out,
// was refused but still attempted, or was repeated.
class ApplyDatabases : public ApplyTest, public ::testing::WithParamInterface<ApplyDatabaseRow> {};

TEST_P(ApplyDatabases, TheUserEndsWhereTheRequestBegan) {
    const ApplyDatabaseRow& row = GetParam();
    const Int32 detail = project().databases.add(zulhost::DatabaseType::Detail, "Detail 1", "D-1");
    makeWall("W1").database = detail;
    makeWall("W2");
    // Recorded before the section is opened and before any rule is set, so the rules meet the
    // calls of the request alone.
    record({"W1", "W2"});
    const Int32 section = project().databases.add(zulhost::DatabaseType::Section, "Rez A", "A");
    // Moves the window and the database together, so both can be checked at the end.
    ASSERT_TRUE(project().databases.switchToWindow(section));
    for (const FaultRule& rule : row.rules)
        fault(rule);

    std::string text;
    ASSERT_TRUE(send(applyRequest(R"("Walls")"), &text));
    EXPECT_EQ(text, OK);
    // Checked for every row, whichever call was made to fail.
    EXPECT_EQ(project().databases.current(), section);
    EXPECT_EQ(project().databases.currentWindow(), section);
    // Refused calls are counted too, so a refused switch still shows up in this number.
    EXPECT_EQ(project().faults.calls("ACAPI_Database:CDAT"), row.switches);
    EXPECT_EQ(composite({"W1", "W2"}), row.changed);
}

// If the current database is unreadable there is no known way back, so that wall gets no switch:
// two calls remain, or none. A refused call 1 leaves W1 unchanged, but the call back is still
// made. If call 2 is refused, the detail stays current until W2's way back leads to the section,
// which is where the request began. If call 4 is refused, no wall follows to put it right, so a
// fifth call does.
INSTANTIATE_TEST_SUITE_P(
    Faults, ApplyDatabases,
    ::testing::Values(
        ApplyDatabaseRow{"NoFault", {}, {"W1", "W2"}, 4},
        ApplyDatabaseRow{
            "CurrentUnreadableOnce", {FaultRule::once("ACAPI_Database:GDAT", APIERR_GENERAL)}, {"W2"}, 2},
        ApplyDatabaseRow{
            "CurrentNeverReadable", {FaultRule::always("ACAPI_Database:GDAT", APIERR_GENERAL)}, {}, 0},
        ApplyDatabaseRow{
            "ContainingUnreadable", {FaultRule::once("ACAPI_Database:GCDB", APIERR_BADID)}, {"W2"}, 4},
        ApplyDatabaseRow{
            "SwitchAwayRefused", {FaultRule::at("ACAPI_Database:CDAT", APIERR_GENERAL, 1)}, {"W2"}, 4},
        ApplyDatabaseRow{
            "SwitchBackRefused", {FaultRule::at("ACAPI_Database:CDAT", APIERR_GENERAL, 2)}, {"W1", "W2"}, 4},
        ApplyDatabaseRow{"LastSwitchBackRefused",
                         {FaultRule::at("ACAPI_Database:CDAT", APIERR_GENERAL, 4)},
                         {"W1", "W2"},
                         5}),
    [](const ::testing::TestParamInfo<ApplyDatabaseRow>& info) { return std::string(info.param.name); });

} // namespace
