// The selection collector: what each launch appends to the selected-element list.
#include "HostFixture.hpp"

#include "APIHostTable.h"
#include "BuildTraits.hpp"
#include "ifc/selectioncollector.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs SelectionCollector::collect against a prepared selection and checks what it appends and
// logs. The list it fills is static and outlives each test, so SetUp notes its length and the
// helpers look only at what came later. A test makes elements, selects them, sets a fault if it
// needs one, and only then collects. Headers are turned back into element names by guid, and
// handles that the host gave out must have been freed. One test calls the host directly, to show
// that its record of arguments can be relied on.
class SelectionTest : public zultest::HostFixture {
protected:
    void SetUp() override {
        zultest::HostFixture::SetUp();
        before_ = SelectionCollector::selectionData.size();
    }

    // The headers appended since the test began.
    std::vector<API_Elem_Head> appended() const {
        // Returned as a copy, so it stays usable when a later collect makes the list grow and
        // move.
        return {SelectionCollector::selectionData.begin() + static_cast<std::ptrdiff_t>(before_),
                SelectionCollector::selectionData.end()};
    }

    // The names of the appended headers, by their guids.
    std::vector<std::string> appendedNames() {
        std::vector<std::string> names;
        for (const API_Elem_Head& head : appended()) {
            // An unknown guid is kept as "?", so the result has one entry per header and a stray
            // header shows up in the comparison.
            std::string name = "?";
            for (const char* candidate : {"W1", "W2", "W3", "S1", "O1", "L1"}) {
                // A test makes only some of these elements, so the name is looked up before its
                // guid is asked for.
                if (project().findElementByName(candidate) != nullptr &&
                    sameGuid(head.guid, guidOf(candidate)))
                    name = candidate;
            }
            names.push_back(name);
        }
        return names;
    }

    static bool sameGuid(const API_Guid& a, const API_Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    void expectNoLeaks() {
        // One failure per handle, each with the call that gave it out, says more than a plain
        // check for an empty list.
        for (const zulhost::HandedOut& h : project().leaks())
            ADD_FAILURE() << "not freed: " << h.call << " " << h.what;
    }

private:
    size_t before_ = 0;
};

TEST_F(SelectionTest, NothingSelectedLogsZeroAndAppendsNothing) {
    SelectionCollector::collect();
    EXPECT_EQ(log(), "Selected 0 items (selectionInfo.sel_nElem)\n");
    EXPECT_TRUE(appended().empty());
    expectNoLeaks();
}

// Launches add to the list without removing duplicates: W2 is selected both times and appears
// twice. The third launch, with nothing selected, adds no header but still writes its line.
TEST_F(SelectionTest, LaunchesAccumulateInSelectionOrder) {
    makeWall("W1");
    makeWall("W2");
    makeWall("W3");
    select({"W1", "W2"});
    SelectionCollector::collect();
    select({"W2", "W3"});
    SelectionCollector::collect();
    project().selection.clear();
    SelectionCollector::collect();
    EXPECT_EQ(appendedNames(), (std::vector<std::string>{"W1", "W2", "W2", "W3"}));
    EXPECT_EQ(log(), "Selected 2 items (selectionInfo.sel_nElem)\n"
                     "Selected 2 items (selectionInfo.sel_nElem)\n"
                     "Selected 0 items (selectionInfo.sel_nElem)\n");
    expectNoLeaks();
}

TEST_F(SelectionTest, KeepsTheWholeHeaderOfElementsOfAnyType) {
    makeWall("W1");
    makeSlab("S1");
    makeElement(zulhost::ElemType::Object, "O1");
    makeElement(zulhost::ElemType::Label, "L1");
    // The reverse of the order in which the elements were made, so the result shows that the
    // selection's order counts.
    select({"L1", "O1", "S1", "W1"});
    SelectionCollector::collect();
    const std::vector<API_Elem_Head> heads = appended();
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0].typeID, API_LabelID);
    EXPECT_EQ(heads[1].typeID, API_ObjectID);
    EXPECT_EQ(heads[2].typeID, API_SlabID);
    EXPECT_EQ(heads[3].typeID, API_WallID);
    EXPECT_EQ(appendedNames(), (std::vector<std::string>{"L1", "O1", "S1", "W1"}));
}

TEST_F(SelectionTest, ARefusedElementIsSkippedWithoutALogLine) {
    makeWall("W1");
    makeWall("W2");
    makeWall("W3");
    select({"W1", "W2", "W3"});
    // Only the second call fails, which hits W2; the loop has to go on to W3. The logged count is
    // that of the selection, so it stays 3 while two headers are appended.
    fault(zulhost::FaultRule::at("ACAPI_Element_Get", APIERR_BADID, 2));
    SelectionCollector::collect();
    EXPECT_EQ(appendedNames(), (std::vector<std::string>{"W1", "W3"}));
    EXPECT_EQ(log(), "Selected 3 items (selectionInfo.sel_nElem)\n");
}

// Every selected element, partially selected ones included, wherever it lies against the
// marquee: the host is asked with false, false (and 0 where the call takes a position).
TEST_F(SelectionTest, AsksForTheWholeSelectionWithTheFixedArguments) {
    makeWall("W1");
    select({"W1"});
    SelectionCollector::collect();
    SelectionCollector::collect();
    // Hosts before 23 have no argument for the position, and their calls are recorded with -1.
    const Int32 position = Build::HostVersion >= 23 ? 0 : -1;
    // Two launches, so the arguments are also shown not to change from one to the next.
    ASSERT_EQ(project().selectionCalls.size(), 2u);
    for (const zulhost::SelectionCall& call : project().selectionCalls) {
        EXPECT_FALSE(call.onlyEditable);
        EXPECT_FALSE(call.ignorePartialSelection);
        EXPECT_EQ(call.relativePosToMarquee, position);
    }
}

// The host records the arguments as given, so the test above can tell them apart.
TEST_F(SelectionTest, TheHostRecordsTheArgumentsAsGiven) {
    // The collector's own arguments are false, false; this call passes the opposite values and
    // another position, so a host that recorded constants would fail here.
    API_SelectionInfo info;
    std::memset(&info, 0, sizeof info);
#if ZUL_HOST_VERSION >= 23
    GS::Array<API_Neig> neigs;
    ASSERT_EQ(ACAPI_Selection_Get(&info, &neigs, true, true, API_OutsideOnly), NoError);
    const Int32 position = 2;
#else
    API_Neig** neigs = nullptr;
    ASSERT_EQ(ACAPI_Selection_Get(&info, &neigs, true, true), NoError);
    // In this form of the call the neigs come in a handle that the caller has to free, whereas the
    // GS::Array of newer hosts releases its own memory.
    GSHandle raw = reinterpret_cast<GSHandle>(neigs);
    BMKillHandle(&raw);
    const Int32 position = -1;
#endif
    // The marquee's coordinates are a separate handle that the caller frees under either host
    // version; left alone, it would be reported by expectNoLeaks below.
    GSHandle coords = reinterpret_cast<GSHandle>(info.marquee.coords);
    BMKillHandle(&coords);
    ASSERT_EQ(project().selectionCalls.size(), 1u);
    EXPECT_TRUE(project().selectionCalls[0].onlyEditable);
    EXPECT_TRUE(project().selectionCalls[0].ignorePartialSelection);
    EXPECT_EQ(project().selectionCalls[0].relativePosToMarquee, position);
    expectNoLeaks();
}

// A failed call looks the same as an empty selection: a count of zero in the log and nothing
// appended, although W1 is selected.
TEST_F(SelectionTest, AFailedSelectionCallAppendsNothing) {
    makeWall("W1");
    select({"W1"});
    fault(zulhost::FaultRule::always("ACAPI_Selection_Get", APIERR_GENERAL));
    SelectionCollector::collect();
    EXPECT_TRUE(appended().empty());
    EXPECT_EQ(log(), "Selected 0 items (selectionInfo.sel_nElem)\n");
}

TEST_F(SelectionTest, ADeletedElementIsSkipped) {
    makeWall("W1");
    makeWall("W2");
    select({"W1", "W2"});
    // The guid is fetched first, because the element can no longer be found by name once it is
    // removed.
    const zulhost::Guid gone = element("W1").guid;
    ASSERT_TRUE(project().removeElement(gone));
    SelectionCollector::collect();
    EXPECT_EQ(appendedNames(), (std::vector<std::string>{"W2"}));
}

#if ZUL_HOST_VERSION <= 21
// A host whose count says more than its handle holds: only the records in the handle count,
// none past it (the sanitized build sees a read past the handle), and the handle is freed.
TEST_F(SelectionTest, NeverReadsPastTheHandleOfNeigs) {
    makeWall("W1");
    makeWall("W2");
    makeWall("W3");
    struct Case {
        // How many records the handle lacks compared with the count: with 3 selected and 1
        // missing, only W1 and W2 may be read.
        UInt32 shortBy;
        std::vector<std::string> appended;
    };
    const Case cases[] = {{0, {"W1", "W2", "W3"}}, {1, {"W1", "W2"}}, {3, {}}};
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortBy);
        select({"W1", "W2", "W3"});
        project().selectionHandleShortBy = c.shortBy;
        clearLog();
        SelectionCollector::collect();
        // The names cover the whole test, so each pass skips those of the passes before it: the
        // slices start at 0, 3 and 5, and the last one is empty.
        const std::vector<std::string> names = appendedNames();
        EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end()),
                  c.appended);
        before = names.size();
        // The log keeps the host's count of 3 even when fewer records could be read.
        EXPECT_EQ(log(), "Selected 3 items (selectionInfo.sel_nElem)\n");
        expectNoLeaks();
    }
}
#endif

} // namespace
