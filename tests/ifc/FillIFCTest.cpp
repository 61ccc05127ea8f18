// "Add Non-graphical Information": the confirmation, the floor plan's walls, slabs, roofs and
// shells of composites with a cached record, one undo step each, and the database it
// started in.
#include "AlertSupport.hpp"
#include "IFCSupport.hpp"

#include "BuildTraits.hpp"
#include "UndoForm.hpp"
#include "ifc/FillIFC.hpp"

namespace {

using zulhost::AttrKind;
using zulhost::FaultRule;

// A cached record with its name and description.
TIFCParameters described(const std::string& name, const std::string& description) {
    // The flag is raised whatever the text, so a record with an empty description, such as "Nikde"
    // further down, carries it too.
    TIFCParameters r = zultest::named(name, description);
    r.DescriptionFlag = true;
    return r;
}

// Fixture for the tests that run Do_FillIFC. The helpers build composites and elements in the
// simulated project, queue the answer to the confirmation, and read back the log and the IFC
// attributes the command left.
class FillIFCTest : public zultest::IFCTest {
protected:
    // Returns the index the attribute store gave the composite, which elements then refer to.
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value, so a
    // refused add is reported and the test goes on.
    Int32 addComposite(const std::string& name) {
        zulhost::Attribute c;
        c.kind = AttrKind::Composite;
        c.name = name;
        c.data = zulhost::defaultData(AttrKind::Composite);
        Int32 index = 0;
        EXPECT_EQ(project().attributes.add(c, &index), zulhost::AttributeStore::AddResult::Added);
        return index;
    }
    // Makes more than walls: the type argument also gives slabs, roofs and shells. The element
    // comes back by reference so that a test can adjust it further, as when one is moved to
    // another database.
    zulhost::Element& compositeWall(const std::string& name, Int32 composite,
                                    Int32 type = zulhost::ElemType::Wall) {
        zulhost::Element& e = makeElement(type, name);
        e.structure = zulhost::Structure::Composite;
        e.composite = composite;
        return e;
    }
    // Must be called before Do_FillIFC, which takes the queued answer when it asks. In these tests
    // 1 goes on and 2 declines.
    void answer(Int32 button) { project().alertAnswers.push_back(button); }
    // Compares whole lines, so a message that merely contains the text does not count.
    bool logHas(const std::string& line) {
        const std::vector<std::string> lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Gives the value of the first attribute with this name. The marker for a missing attribute
    // keeps "never written" apart from "written as empty".
    std::string attributeValue(const std::string& elem, const std::string& name) {
        for (const zulhost::IfcAttribute& a : element(elem).ifcAttributes) {
            if (a.name == name)
                return a.value;
        }
        return "<none>";
    }
};

TEST_F(FillIFCTest, TheCzechConfirmationAsksFirst) {
    answer(2);
    Do_FillIFC();
    // Fatal on purpose, since the next check indexes the first alert.
    ASSERT_EQ(project().alerts.size(), 1u);
    zultest::expectConfirmation(
        project().alerts[0], "Doplnit negrafické informace",
        "Funkce doplnit negrafické informace doplní ke skladbám, jejichž název obsahuje KMID, veškeré "
        "negrafické informace platné k poslednímu vložení skladby. Tato funkce přepíše i parametry (pokud "
        "jsou součástí informací ke skladbě ze Stavební knihovny ZUL), které byly uživatelsky přepsány. "
        "Přejete si pokračovat?",
        "Ano", "Ne");
}

// The wall, its composite and the record all match, so a yes would fill W1. Only the answer holds
// the command back.
TEST_F(FillIFCTest, NoChangesNothing) {
    const Int32 c = addComposite("Stena #KMID7");
    compositeWall("W1", c);
    storeRecords({described("Stena #KMID7", "Popis")});
    const Int32 detail = project().databases.add(zulhost::DatabaseType::Detail, "D", "D-1");
    project().databases.makeCurrent(detail);
    const std::string before = storedBytes();
    answer(2);
    Do_FillIFC();
    EXPECT_EQ(log(), "");
    EXPECT_EQ(project().databases.current(), detail);
    EXPECT_EQ(storedBytes(), before);
    EXPECT_TRUE(element("W1").ifcAttributes.empty());
    EXPECT_TRUE(project().undoSteps.empty());
    // Comparing the current database alone would miss a switch there and back. A count of zero
    // shows that declining ends the command before it makes any database call.
    EXPECT_EQ(project().faults.calls("ACAPI_Database"), 0u);
}

TEST_F(FillIFCTest, EachCompositeElementOfTheFloorPlanGetsItsRecordInAStepOfItsOwn) {
    const Int32 wallComposite = addComposite("Stena #KMID7");
    const Int32 slabComposite = addComposite("Strop #KMID8");
    const Int32 bare = addComposite("Bez zaznamu");
    compositeWall("W1", wallComposite);
    compositeWall("W2", wallComposite);
    compositeWall("W3", wallComposite);
    compositeWall("S1", slabComposite, zulhost::ElemType::Slab);
    compositeWall("R1", slabComposite, zulhost::ElemType::Roof);
    compositeWall("H1", slabComposite, zulhost::ElemType::Shell);
    compositeWall("B1", bare);
    makeWall("P1"); // not composite
    const Int32 detail = project().databases.add(zulhost::DatabaseType::Detail, "D", "D-1");
    // Shares its composite with W1 to W3 and has a matching record. Only its place in the detail
    // keeps it from being filled.
    compositeWall("Elsewhere", wallComposite).database = detail;
    // The third record names no composite, which gives the "Loaded unsuccessfuly" line with index
    // 0.
    storeRecords(
        {described("Stena #KMID7", "Cihla"), described("Strop #KMID8", "Beton"), described("Nikde", "")});
    // Starting in the detail tests two things at once: the floor plan is filled although it is not
    // current, and the detail is current again afterwards.
    project().databases.makeCurrent(detail);

    answer(1);
    Do_FillIFC();

    for (const char* e : {"W1", "W2", "W3"})
        EXPECT_EQ(attributeValue(e, "Description"), "Cihla") << e;
    for (const char* e : {"S1", "R1", "H1"})
        EXPECT_EQ(attributeValue(e, "Description"), "Beton") << e;
    EXPECT_TRUE(element("B1").ifcAttributes.empty());
    EXPECT_TRUE(element("P1").ifcAttributes.empty());
    EXPECT_TRUE(element("Elsewhere").ifcAttributes.empty());
    // The command writes data only.
    EXPECT_EQ(element("P1").structure, zulhost::Structure::Basic);

    // Three walls plus S1, R1 and H1 make six. B1 has no record, P1 is not composite and Elsewhere
    // is in the detail, so they add no step.
    ASSERT_EQ(project().undoSteps.size(), 6u);
    for (const zulhost::UndoStep& s : project().undoSteps) {
        EXPECT_EQ(s.name, "Aplikovat na výběr");
        EXPECT_EQ(s.session, Build::UndoAsSession);
    }
    EXPECT_EQ(project().databases.current(), detail);
    EXPECT_TRUE(logHas("Loaded successfuly Stena #KMID7 (" + std::to_string(wallComposite) + ")"));
    EXPECT_TRUE(logHas("Loaded unsuccessfuly Nikde (0)"));
    // B1 is logged with its composite's index even though no record was found for it.
    EXPECT_TRUE(logHas("Elem type 1 idx " + std::to_string(bare)));
    EXPECT_TRUE(logHas("This element is not composite type."));
}

TEST_F(FillIFCTest, TheLaterOfTwoRecordsOfOneCompositeWins) {
    const Int32 c = addComposite("Stena #KMID7");
    compositeWall("W1", c);
    // Both names lead to the same composite; only the first is its whole name.
    storeRecords({described("Stena #KMID7", "prvni"), described("Stena #KMID7", "druhy")});
    answer(1);
    Do_FillIFC();
    EXPECT_EQ(attributeValue("W1", "Description"), "druhy");
    // One step for one wall: the earlier record is replaced before writing, not written first and
    // then overwritten, which would have left two steps.
    EXPECT_EQ(project().undoSteps.size(), 1u);
}

// A name the header holds whole (255 bytes) finds its composite; a longer one is never
// searched by its cut form, which here names a composite too.
TEST_F(FillIFCTest, ARecordNameLongerThanTheHeaderHoldsFindsNoComposite) {
    const std::string fits(255, 'K');
    const std::string shorter(254, 'K');
    const Int32 whole = addComposite(fits);
    const Int32 cut = addComposite(shorter);
    compositeWall("W1", whole);
    compositeWall("W2", cut);
    // The sizes are 255, 261, 256 and 256 bytes. Cut to 255 bytes, the second and third would
    // equal the first name. The last has only 255 characters, but its final one takes two bytes,
    // so a cut at a whole character would leave the 254-byte name of W2's composite.
    const std::vector<std::string> names = {fits, fits + "#KMID4", std::string(256, 'K'),
                                            shorter + "\xc3\xa9"};
    std::vector<TIFCParameters> records;
    for (size_t i = 0; i < names.size(); ++i) {
        // The descriptions r1 to r4 tell which record reached a wall.
        records.push_back(described("", "r" + std::to_string(i + 1)));
        // Set separately with an explicit UTF-8 encoding, so that the two bytes of the last name's
        // accented letter are read as one character.
        records.back().Name = GS::UniString(names[i].c_str(), CC_UTF8);
    }
    storeRecords(records);
    answer(1);
    Do_FillIFC();
    // A later record of the same composite would replace the first one.
    EXPECT_EQ(attributeValue("W1", "Description"), "r1");
    EXPECT_EQ(attributeValue("W2", "Description"), "<none>");
    ASSERT_EQ(project().undoSteps.size(), 1u);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Loaded successfuly " + fits + " (" + std::to_string(whole) + ")");
    // Starts at 1 because the first name is the one that loads.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(lines[i], "Loaded unsuccessfuly " + names[i] + " (0)");
}

// A cache that is not JSON reads as an empty one; the command leaves it as it is.
TEST_F(FillIFCTest, ACacheThatIsNotJsonReadsAsEmptyAndStays) {
    const Int32 c = addComposite("Stena #KMID7");
    compositeWall("W1", c);
    // The array and its object are never closed, which makes the text invalid JSON. The zero byte
    // is appended separately so that it becomes part of the stored bytes.
    storeRaw(IFCStore::CacheVersion, std::string("[{\"Name\": \"Stena #KMID7\"") + '\0');
    const std::string before = storedBytes();
    answer(1);
    Do_FillIFC();
    // The whole log is compared, so the order counts too: the raw text, the parsed result, the
    // complaint, then the element, which is still listed.
    EXPECT_EQ(log(),
              "[{\"Name\": \"Stena #KMID7\"\nnull\nCached preferences is not an array.\nElem type 1 idx " +
                  std::to_string(c) + "\n");
    EXPECT_TRUE(project().undoSteps.empty());
    EXPECT_EQ(storedBytes(), before);
    // Equal bytes could also come from saving the same content again, so the absence of any save
    // is checked as well.
    EXPECT_TRUE(savedCaches().empty());
}

TEST_F(FillIFCTest, AnEmptyCacheStillListsTheElementsAndMakesNoStep) {
    const Int32 c = addComposite("Stena");
    compositeWall("W1", c);
    answer(1);
    Do_FillIFC();
    EXPECT_EQ(log(), "Elem type 1 idx " + std::to_string(c) + "\n");
    EXPECT_TRUE(project().undoSteps.empty());
    EXPECT_EQ(project().databases.current(), zulhost::FloorPlanDatabase);
}

TEST_F(FillIFCTest, AListThatCannotBeReadEndsTheCommandInTheDatabaseItStartedIn) {
    const Int32 c = addComposite("Stena #KMID7");
    compositeWall("W1", c);
    storeRecords({described("Stena #KMID7", "Cihla")});
    const Int32 section = project().databases.add(zulhost::DatabaseType::Section, "A", "A");
    project().databases.makeCurrent(section);
    // The second list call fails, so one list has already been read when the command gives up. W1
    // must still be untouched.
    fault(FaultRule::at("ACAPI_Element_GetElemList", APIERR_GENERAL, 2));
    answer(1);
    Do_FillIFC();
    EXPECT_TRUE(logHas("ACAPI_Element_GetElemList (): APIERR_GENERAL"));
    EXPECT_TRUE(element("W1").ifcAttributes.empty());
    EXPECT_EQ(project().databases.current(), section);
}

TEST_F(FillIFCTest, AnElementThatCannotBeReadIsSkipped) {
    const Int32 c = addComposite("Stena #KMID7");
    compositeWall("W1", c);
    compositeWall("W2", c);
    storeRecords({described("Stena #KMID7", "Cihla")});
    // The fault strikes a single read. W1 is made first and is the one expected to miss its
    // record, while W2 shows that the loop carries on.
    fault(FaultRule::once("ACAPI_Element_Get", APIERR_BADID));
    answer(1);
    Do_FillIFC();
    EXPECT_TRUE(logHas("ACAPI ELEMENT GET is not NoError"));
    EXPECT_TRUE(element("W1").ifcAttributes.empty());
    EXPECT_EQ(attributeValue("W2", "Description"), "Cihla");
}

// Whatever fails, the database and window current when the command began are current when it
// ends; when that database cannot be read, nothing switches and the command works where it is.
// W1 is a composite wall of the floor plan with a cached record; a section is current. The
// command switches to the floor plan ('CDAT' call 1) and back (call 2).
struct FillRow {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::vector<FaultRule> rules;
    bool filled;      // W1 got its record
    UInt32 switches;  // 'CDAT' calls
    std::string line; // a whole log line the failure leaves, or none
};

class FillFailures : public FillIFCTest, public ::testing::WithParamInterface<FillRow> {};

TEST_P(FillFailures, TheUserEndsWhereTheCommandBegan) {
    const FillRow& row = GetParam();
    const Int32 c = addComposite("Stena #KMID7");
    compositeWall("W1", c);
    storeRecords({described("Stena #KMID7", "Cihla")});
    const Int32 section = project().databases.add(zulhost::DatabaseType::Section, "A", "A");
    // Moves the window along with the database, because both are compared at the end.
    ASSERT_TRUE(project().databases.switchToWindow(section));
    // The faults are set last, so that building the project cannot trigger them.
    for (const FaultRule& rule : row.rules)
        fault(rule);
    answer(1);
    Do_FillIFC();
    EXPECT_EQ(project().databases.current(), section);
    EXPECT_EQ(project().databases.currentWindow(), section);
    // Two calls are the normal trip. A refused first call leaves nothing to undo, hence one. A
    // refused return is tried again, hence three: out, refused, back.
    EXPECT_EQ(project().faults.calls("ACAPI_Database:CDAT"), row.switches);
    EXPECT_EQ(attributeValue("W1", "Description"), row.filled ? "Cihla" : "<none>");
    // An empty line means that the row makes no claim about the log, not that the log must be
    // empty.
    if (!row.line.empty()) {
        EXPECT_TRUE(logHas(row.line)) << log();
    }
}

// W1 is filled only if the floor plan was reached and the undo step was accepted. A refused step
// therefore leaves W1 empty yet still counts two switches, while a refused return comes after the
// writing and leaves W1 filled.
INSTANTIATE_TEST_SUITE_P(
    Faults, FillFailures,
    ::testing::Values(
        FillRow{"NoFault", {}, true, 2, ""},
        FillRow{
            "CurrentUnreadable", {FaultRule::always("ACAPI_Database:GDAT", APIERR_GENERAL)}, false, 0, ""},
        FillRow{"FloorPlanRefused", {FaultRule::at("ACAPI_Database:CDAT", APIERR_GENERAL, 1)}, false, 1, ""},
        FillRow{"SwitchBackRefusedOnce",
                {FaultRule::at("ACAPI_Database:CDAT", APIERR_GENERAL, 2)},
                true,
                3,
                "APIDb_ChangeCurrentDatabaseID: APIERR_GENERAL"},
        FillRow{"StepRefused",
                {FaultRule::always(Build::UndoCallName, APIERR_GENERAL)},
                false,
                2,
                std::string(Build::UndoCallName) + ": APIERR_GENERAL"}),
    [](const ::testing::TestParamInfo<FillRow>& info) { return std::string(info.param.name); });

} // namespace
