/*
 * Calls the host's API inside the test process, the way an add-on would, and checks both the
 * answer and what the simulated project recorded. A test builds elements, faults or settings
 * through the fixture, makes the calls, then reads project() for menus, leaks, undo steps and call
 * counts. Handles that a call hands out belong to the test, which must free them once: leaks are
 * tracked, and an unexpected bad free fails the test in TearDown. Where the API differs between
 * host versions, ZUL_HOST_VERSION selects the form to call.
 */
#include "HostFixture.hpp"

#include "ACAPinc.h"
#include "GSRootControl.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

class HostTable : public zultest::HostFixture {};

// Serves as a non-null handler address in an install that is refused, so its body is not reached.
GSErrCode noHandler(const API_MenuParams*) {
    return NoError;
}

// A menu handler is a plain function pointer and carries no context, so it reports through this
// global. Nothing resets it between tests.
Int32 gLastItem = 0;
GSErrCode recordItem(const API_MenuParams* params) {
    gLastItem = params->menuItemRef.itemIndex;
    // The two answers differ by menu, so a caller can tell that chooseMenu passes the handler's
    // own result back.
    return params->menuItemRef.menuResID == 32500 ? NoError : APIERR_CANCEL;
}

TEST_F(HostTable, ForwardersRefuseBeforeTheTableArrives) {
    // A null table puts the add-on side in the state it has before the host connects. Exports must
    // still be readable then, since the host needs the version word before it hands over its
    // table.
    ASSERT_EQ(SetImportedFuncAddrs(nullptr), NoError);
    API_AddonExports e{};
    ASSERT_EQ(GetExportedFuncAddrs(&e), NoError);
    EXPECT_EQ(e.apiVersionWord, static_cast<UInt32>(ZUL_API_VERSION_WORD));
    API_EnvirParams envir{};
    // Each entry refuses in the terms its caller understands: the environment check answers "don't
    // register", the other entries a general error, and a forwarded API call "not supported".
    EXPECT_EQ(e.checkEnvironment(&envir), APIAddon_DontRegister);
    EXPECT_EQ(e.registerInterface(), APIERR_GENERAL);
    EXPECT_EQ(e.initialize(zulhost::hostClient()), APIERR_GENERAL);
    EXPECT_EQ(e.freeData(), APIERR_GENERAL);
    EXPECT_EQ(ACAPI_Register_Menu(32500, 0, MenuCode_UserDef, 0), APIERR_NOTSUPPORTED);
    EXPECT_TRUE(log().empty()); // none of the add-on's code ran
    EXPECT_TRUE(project().menus.empty());
    // A count of zero shows that the forwarder refused by itself. Had the call reached the host,
    // it would have been counted even when it failed.
    EXPECT_EQ(project().faults.calls("ACAPI_Register_Menu"), 0u);
}

TEST_F(HostTable, ACallNoDomainServesIsNotSupported) {
    EXPECT_EQ(ACAPI_Automate(ZulFourCC("ZZZZ")), APIERR_NOTSUPPORTED);
    // The answer is the same as without a table, but here the host received the call and counted
    // it.
    EXPECT_EQ(project().faults.calls("ACAPI_Automate"), 1u);
}

TEST_F(HostTable, FaultFormsOnMenuRegistration) {
    // A rule from the third call on: the first two menus are registered, then every call fails.
    fault(zulhost::FaultRule::from("ACAPI_Register_Menu", APIERR_BADID, 3));
    std::vector<GSErrCode> answers;
    // Five calls run against a rule that starts at the third: 32500 and 32501 succeed, and 32502
    // to 32504 get APIERR_BADID.
    for (short n = 32500; n < 32505; ++n)
        answers.push_back(ACAPI_Register_Menu(n, 0, MenuCode_UserDef, 0));
    EXPECT_EQ(answers, (std::vector<GSErrCode>{NoError, NoError, APIERR_BADID, APIERR_BADID, APIERR_BADID}));
    // A failed registration leaves no menu record behind, so two remain out of five attempts.
    ASSERT_EQ(project().menus.size(), 2u);
    EXPECT_EQ(project().menus[1].number, 32501);

    // Once: the next call only.
    fault(zulhost::FaultRule::once("ACAPI_Register_Menu", APIERR_GENERAL));
    // The new rule replaces the earlier one for this call. It counts from now, not from the start:
    // the sixth call gets its code, and the seventh succeeds where the old rule would still have
    // answered APIERR_BADID.
    EXPECT_EQ(ACAPI_Register_Menu(32300, 0, MenuCode_Edit, 0), APIERR_GENERAL);
    EXPECT_EQ(ACAPI_Register_Menu(32300, 7, MenuCode_Edit, 3), NoError);
    EXPECT_EQ(project().menus.back().position, 2);
    EXPECT_EQ(project().menus.back().prompt, 7);
    EXPECT_EQ(project().menus.back().flags, 3u);
    // Failed calls count as well: five in the loop and two after it.
    EXPECT_EQ(project().faults.calls("ACAPI_Register_Menu"), 7u);
}

// A fault named with a selector or an attribute type meets only those calls.
TEST_F(HostTable, FaultsBySelectorAndAttributeType) {
    fault(zulhost::FaultRule::always("ACAPI_Goodies:U2EP", APIERR_MEMFULL));
    fault(zulhost::FaultRule::always("ACAPI_Attribute_Create:surface", APIERR_GENERAL));
    Int32 ui = 5;
    Int32 elem = 0;
    EXPECT_EQ(ACAPI_Goodies(APIAny_UI2ElemPriorityID, &ui, &elem), APIERR_MEMFULL);
    // A faulted call leaves its output alone, so elem keeps its starting value.
    EXPECT_EQ(elem, 0);
    EXPECT_EQ(ACAPI_Goodies(ZulFourCC("ZZZZ")), APIERR_NOTSUPPORTED); // served: unknown selector
    // A call with a selector is counted twice over, under the bare name and under the name with
    // its four-character code. The two calls give 2 for the bare name and 1 for each selector.
    EXPECT_EQ(project().faults.calls("ACAPI_Goodies"), 2u);
    EXPECT_EQ(project().faults.calls("ACAPI_Goodies:U2EP"), 1u);
    EXPECT_EQ(project().faults.calls("ACAPI_Goodies:ZZZZ"), 1u);

    // Fault names use the host's own words for attribute types: "surface" meets API_MaterialID,
    // and "fill" is the name counted for API_FilltypeID. The fill is created although the surface
    // rule is still active.
    for (const auto& [type, err] : std::vector<std::pair<API_AttrTypeID, GSErrCode>>{
             {API_MaterialID, APIERR_GENERAL}, {API_FilltypeID, NoError}}) {
        API_Attribute a;
        std::memset(&a, 0, sizeof a);
        a.header.typeID = type;
        std::strcpy(a.header.name, "Velmaro");
        EXPECT_EQ(ACAPI_Attribute_Create(&a, nullptr), err) << type;
    }
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create:fill"), 1u);
    EXPECT_EQ(project().attributes.all(zulhost::AttrKind::Surface).size(), 0u);
}

// Memory faults meet the add-on's allocations, not those the host makes to serve a call.
TEST_F(HostTable, MemoryFaultsLeaveTheHostsOwnAllocationsAlone) {
    // This rule stays in force while the selection is fetched below, so an allocation wrongly
    // charged to the add-on would fail there.
    fault(zulhost::FaultRule::always("BMAllocateHandle", APIERR_MEMFULL));
    EXPECT_EQ(BMAllocateHandle(8, ALLCLEAR, 0), nullptr);
    API_SelectionInfo info;
    std::memset(&info, 0, sizeof info);
#if ZUL_HOST_VERSION >= 23
    GS::Array<API_Neig> neigs;
    EXPECT_EQ(ACAPI_Selection_Get(&info, &neigs, false, false, API_InsideOrOn), NoError);
#else
    API_Neig** neigs = nullptr;
    EXPECT_EQ(ACAPI_Selection_Get(&info, &neigs, false, false), NoError);
    GSHandle raw = reinterpret_cast<GSHandle>(neigs);
    BMKillHandle(&raw);
#endif
    // Part of the answer is a handle that the caller owns. It being non-null proves that the host
    // could allocate under the rule.
    GSHandle coords = reinterpret_cast<GSHandle>(info.marquee.coords);
    EXPECT_NE(coords, nullptr);
    BMKillHandle(&coords);
    // The one count is the direct allocation at the top; what the host allocated for the selection
    // was neither failed nor counted.
    EXPECT_EQ(project().faults.calls("BMAllocateHandle"), 1u);
    // Without this, the allocation of h below would still fail.
    project().faults.clearRules();

    fault(zulhost::FaultRule::once("BMReallocHandle", APIERR_MEMFULL));
    GSHandle h = BMAllocateHandle(8, 0, 0);
    // A failed reallocation returns null but leaves h valid. Code that assigned the result
    // straight back to h would lose the block.
    EXPECT_EQ(BMReallocHandle(h, 16, 0, 0), nullptr);
    // On success the handle itself stays the same while the block behind it grows from 8 to 16
    // bytes.
    EXPECT_EQ(BMReallocHandle(h, 16, 0, 0), h);
    BMKillHandle(&h);
}

struct ReleaseCase {
    const char* call;               // the release call the fault is set on
    std::function<void()> handOver; // makes what it releases
    std::function<GSErrCode()> release;
};

// A fault on a release call answers its code, but the host releases what it was given all the
// same: no leak is listed, no handle stays live, nothing stays open.
TEST_F(HostTable, AFaultOnAReleaseCallStillReleases) {
    std::string error;
    // The document supplies what the cases below rely on: a library part at index 1 to read
    // parameters from, and an object default that points to it.
    ASSERT_TRUE(project().loadJsonText(
        R"({"library":{"files":[{"path":"Acme/Okno.gsm","text":"ZULGSM 1\nparam length A 2\nend\n"}],)"
        R"("parts":[{"path":"Acme/Okno.gsm"}],"objectDefault":{"libInd":1}}})",
        &error))
        << error;
    // These live outside the case table because handOver fills them and release empties them, both
    // through captured references.
    API_AttributeDef defs;
    API_AttributeDefExt ext;
    API_AddParType** addPars = nullptr;
    API_Element element;
    API_ElementMemo memo;
    GSHandle list = nullptr;
    // Creates a fill that comes with two definition handles. The tables passed in must belong to
    // the structure that the flag selects: defs for the plain call, ext.def for the extended one.
    // A failed assertion in here leaves only this lambda, and the loop below goes on.
    const auto createFill = [&](const char* name, API_AttributeDef& tables, bool extended) {
        API_Attribute a;
        std::memset(&a, 0, sizeof a);
        a.header.typeID = API_FilltypeID;
        std::strcpy(a.header.name, name);
        a.filltype.linNumb = 1;
        tables.fill_lineItems =
            reinterpret_cast<API_FillLine**>(BMAllocateHandle(sizeof(API_FillLine), ALLCLEAR, 0));
        tables.fill_lineLength =
            reinterpret_cast<double**>(BMAllocateHandle(2 * sizeof(double), ALLCLEAR, 0));
        ASSERT_EQ(extended ? ACAPI_Attribute_CreateExt(&a, &ext) : ACAPI_Attribute_Create(&a, &defs),
                  NoError);
        // The host tracks each handle by itself, so line items and line lengths make two open
        // definitions for one fill.
        ASSERT_EQ(project().attributes.unreleasedDefinitions().size(), 2u);
    };
    const std::vector<ReleaseCase> cases = {
        {"ACAPI_DisposeAttrDefsHdls",
         [&] {
             std::memset(&defs, 0, sizeof defs);
             createFill("Acme 1", defs, false);
         },
         [&] { return ACAPI_DisposeAttrDefsHdls(&defs); }},
        {"ACAPI_DisposeAttrDefsHdlsExt",
         [&] {
             std::memset(&ext, 0, sizeof ext);
             createFill("Acme 2", ext.def, true);
         },
         [&] { return ACAPI_DisposeAttrDefsHdlsExt(&ext); }},
        {"ACAPI_DisposeAddParHdl",
         [&] {
             double a = 0;
             double b = 0;
             Int32 count = 0;
             ASSERT_EQ(ACAPI_LibPart_GetParams(1, &a, &b, &count, &addPars), NoError);
             ASSERT_EQ(project().leaks().size(), 1u);
         },
         [&] { return ACAPI_DisposeAddParHdl(&addPars); }},
        {"ACAPI_DisposeElemMemoHdls",
         [&] {
             std::memset(&element, 0, sizeof element);
             std::memset(&memo, 0, sizeof memo);
             element.header.typeID = API_ObjectID;
             ASSERT_EQ(ACAPI_Element_GetDefaults(&element, &memo), NoError);
             ASSERT_EQ(project().leaks().size(), 1u);
         },
         [&] { return ACAPI_DisposeElemMemoHdls(&memo); }},
        {"ACAPI_Goodies:FCLP",
         [&] {
             ASSERT_EQ(ACAPI_Goodies(APIAny_InitMDCLParameterListID, &list), NoError);
             ASSERT_EQ(project().leaks().size(), 1u);
         },
         [&] { return ACAPI_Goodies(APIAny_FreeMDCLParameterListID, &list); }},
        {"ACAPI_Goodies:CPAR",
         [&] {
             API_ParamOwnerType owner{};
             owner.libInd = 1;
             ASSERT_EQ(ACAPI_Goodies(APIAny_OpenParametersID, &owner), NoError);
             // Opened parameters are tracked by a counter and not as a leaked handle, so this case
             // checks another figure than the ones before it.
             ASSERT_EQ(project().library.openedParams, 1);
         },
         [&] { return ACAPI_Goodies(APIAny_CloseParametersID); }},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.call);
        // Taken before handOver, so the count must return to this value once the release has run.
        const size_t before = GSRootControl::LiveHandleCount();
        c.handOver();
        // Set after handOver, so the fault can meet nothing but the release call.
        fault(zulhost::FaultRule::once(c.call, APIERR_GENERAL));
        EXPECT_EQ(c.release(), APIERR_GENERAL);
        // One hit shows that the error came from the rule. A release that failed for its own
        // reasons would also answer an error, but with no hit.
        EXPECT_EQ(project().faults.rule(c.call)->hits, 1u);
        EXPECT_TRUE(project().leaks().empty());
        EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
        EXPECT_EQ(GSRootControl::LiveHandleCount(), before);
        EXPECT_EQ(project().library.openedParams, 0);
        project().faults.clearRules();
    }
}

// A double free is reported; the fixture's TearDown fails any test that did one unawares.
TEST_F(HostTable, ADoubleFreeIsReported) {
    // Tells the fixture to expect exactly this many bad frees, so that TearDown accepts them here.
    expectBadFrees(1);
    GSHandle h = BMAllocateHandle(8, 0, 0);
    // BMKillHandle takes the address of the variable and may clear it, so the second kill needs a
    // copy that still holds the old handle.
    GSHandle copy = h;
    BMKillHandle(&h);
    BMKillHandle(&copy);
}

TEST_F(HostTable, MenuHandlersNeedTheClient) {
    const API_HostTable* table = zulhost::hostTable();
    // The two refusals have different codes: a missing client is a general error, a missing
    // handler a bad parameter. Neither leaves an entry behind.
    EXPECT_EQ(table->Install_MenuHandler(nullptr, 32500, &noHandler), APIERR_GENERAL);
    EXPECT_EQ(table->Install_MenuHandler(zulhost::hostClient(), 32500, nullptr), APIERR_BADPARS);
    EXPECT_TRUE(project().handlers.empty());
    ASSERT_EQ(table->Install_MenuHandler(zulhost::hostClient(), 32500, &recordItem), NoError);
    ASSERT_EQ(table->Install_MenuHandler(zulhost::hostClient(), 32501, &recordItem), NoError);
    EXPECT_EQ(chooseMenu(32500, 3), NoError);
    EXPECT_EQ(gLastItem, 3);
    EXPECT_EQ(chooseMenu(32501, 1), APIERR_CANCEL);
    // No handler was installed for 32502, so this answer is the host's own; recordItem would have
    // given APIERR_CANCEL.
    EXPECT_EQ(chooseMenu(32502, 1), APIERR_BADID);
}

TEST_F(HostTable, ElementRecordsByType) {
    makeWall("W1").composite = 7;
    // Setting the composite index does not change the structure kind here, so the test sets both
    // for the record to read as a composite wall.
    element("W1").structure = zulhost::Structure::Composite;
    makeSlab("S1").buildingMaterial = 3;
    makeSectElem("X1", "W1");
    makeElement(zulhost::ElemType::Label, "L1").floor = 2;

    const API_Guid w1 = guidOf("W1");
    API_Element e{};
    // The guid is the only input. The host looks the element up by it and fills in the type, which
    // the caller then uses to pick the right member of the union.
    e.header.guid = w1;
    ASSERT_EQ(ACAPI_Element_Get(&e, 0), NoError);
    EXPECT_EQ(e.header.typeID, API_WallID);
    EXPECT_EQ(e.wall.modelElemStructureType, API_CompositeStructure);
    EXPECT_EQ(e.wall.composite, 7);
    EXPECT_EQ(std::memcmp(&e.header.guid, &w1, sizeof(API_Guid)), 0);

    // Clears the previous answer, so that a field the host failed to write cannot pass with an old
    // value.
    std::memset(&e, 0, sizeof e);
    e.header.guid = guidOf("S1");
    ASSERT_EQ(ACAPI_Element_Get(&e, 0), NoError);
    EXPECT_EQ(e.header.typeID, API_SlabID);
    EXPECT_EQ(e.slab.buildingMaterial, 3);

    std::memset(&e, 0, sizeof e);
    e.header.guid = guidOf("X1");
    ASSERT_EQ(ACAPI_Element_Get(&e, 0), NoError);
    EXPECT_EQ(e.header.typeID, API_SectElemID);
    // The parent is given twice, as a type and as a guid, and both must describe W1.
    EXPECT_EQ(e.sectElem.parentID, API_WallID);
    EXPECT_EQ(std::memcmp(&e.sectElem.parentGuid, &w1, sizeof(API_Guid)), 0);

    std::memset(&e, 0, sizeof e);
    e.header.guid = guidOf("L1");
    ASSERT_EQ(ACAPI_Element_Get(&e, 0), NoError);
    EXPECT_EQ(e.header.typeID, API_LabelID);
    EXPECT_EQ(e.header.floorInd, 2);

    API_Element unknown{};
    // A guid no element has is a bad id, while a null record is a bad parameter.
    unknown.header.guid.time_low = 0xDEADBEEF;
    EXPECT_EQ(ACAPI_Element_Get(&unknown, 0), APIERR_BADID);
    EXPECT_EQ(ACAPI_Element_Get(nullptr, 0), APIERR_BADPARS);
}

// The selection in this version's form: the neigs and their number, in the host's order.
std::vector<API_Guid> getSelection(API_SelectionInfo* info) {
    std::vector<API_Guid> guids;
#if ZUL_HOST_VERSION >= 23
    GS::Array<API_Neig> neigs;
    EXPECT_EQ(ACAPI_Selection_Get(info, &neigs, false, false, API_InsideOrOn), NoError);
    for (const API_Neig& n : neigs)
        guids.push_back(n.guid);
#else
    API_Neig** neigs = nullptr;
    EXPECT_EQ(ACAPI_Selection_Get(info, &neigs, false, false), NoError);
    EXPECT_NE(neigs, nullptr);
    // The handle carries no element count, so it is derived from the block size: two neigs take 2
    // * sizeof(API_Neig) bytes, and the division gives 2.
    const size_t count =
        static_cast<size_t>(BMGetHandleSize(reinterpret_cast<GSConstPtr const*>(neigs))) / sizeof(API_Neig);
    for (size_t i = 0; i < count; ++i)
        guids.push_back((*neigs)[i].guid);
    // In this form the neigs come in a handle that the caller must free. The marquee handle in
    // info is left for the caller of getSelection.
    GSHandle h = reinterpret_cast<GSHandle>(neigs);
    BMKillHandle(&h);
#endif
    return guids;
}

TEST_F(HostTable, SelectionInOrderWithAMarqueeToFree) {
    makeWall("W1");
    makeRoof("R1");
    makeShell("H1");
    // The selection order differs from the order of creation, and R1 stays out. The answer must
    // follow the selection: H1 first, then W1.
    select({"H1", "W1"});
    const API_Guid w1 = guidOf("W1");
    const API_Guid h1 = guidOf("H1");
    API_SelectionInfo info{};
    const std::vector<API_Guid> guids = getSelection(&info);
    ASSERT_EQ(guids.size(), 2u);
    EXPECT_EQ(info.sel_nElem, 2);
    EXPECT_EQ(info.typeID, API_SelElems);
    EXPECT_EQ(std::memcmp(&guids[0], &h1, sizeof(API_Guid)), 0);
    EXPECT_EQ(std::memcmp(&guids[1], &w1, sizeof(API_Guid)), 0);

    // The marquee's handle stays a leak until the add-on frees it.
    ASSERT_NE(info.marquee.coords, nullptr);
    // A single leak is left, because the neigs were already released inside getSelection.
    ASSERT_EQ(project().leaks().size(), 1u);
    EXPECT_EQ(project().leaks()[0].what, "marquee.coords");
    GSHandle coords = reinterpret_cast<GSHandle>(info.marquee.coords);
    BMKillHandle(&coords);
    EXPECT_TRUE(project().leaks().empty());
    // A new handle at the same place is not taken for the old one.
    GSHandle other = BMAllocateHandle(0, 0, 0);
    EXPECT_TRUE(project().leaks().empty());
    BMKillHandle(&other);

    deselect();
    API_SelectionInfo none{};
    // A value the host cannot mean, so the 0 below proves that it was written.
    none.sel_nElem = 99;
    EXPECT_TRUE(getSelection(&none).empty());
    EXPECT_EQ(none.sel_nElem, 0);
    EXPECT_EQ(none.typeID, API_SelEmpty);
    GSHandle c2 = reinterpret_cast<GSHandle>(none.marquee.coords);
    BMKillHandle(&c2);
}

TEST_F(HostTable, PreferencesWithSizeQuery) {
    Int32 version = -1;
    GSSize size = -1;
    // With a null buffer the call only reports the version and the size. The -1 values above show
    // that both are written even when nothing is stored yet.
    ASSERT_EQ(ACAPI_GetPreferences(&version, &size, nullptr), NoError);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(size, 0);

    const char text[] = "[{\"Name\":\"A\"}]";
    // sizeof counts the closing zero, so 15 bytes are stored for 14 characters. The string
    // comparison below depends on that zero coming back.
    ASSERT_EQ(ACAPI_SetPreferences(2, sizeof text, text), NoError);
    ASSERT_EQ(ACAPI_GetPreferences(&version, &size, nullptr), NoError);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(size, static_cast<GSSize>(sizeof text));
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // size is read as well as written: it holds 15 from the query before, which tells the host how
    // much room it may use.
    ASSERT_EQ(ACAPI_GetPreferences(&version, &size, buffer), NoError);
    EXPECT_STREQ(buffer, text);
    // A smaller buffer gets no more than it says it holds.
    size = 4;
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(ACAPI_GetPreferences(&version, &size, buffer), NoError);
    EXPECT_EQ(size, 4);
    // The fifth byte keeps its filler, so the host stopped after the four bytes it was allowed.
    EXPECT_EQ(buffer[4], '#');

    EXPECT_EQ(ACAPI_SetPreferences(1, -1, text), APIERR_BADPARS);
    EXPECT_EQ(ACAPI_SetPreferences(1, 4, nullptr), APIERR_BADPARS);
    EXPECT_EQ(ACAPI_GetPreferences(nullptr, &size, nullptr), APIERR_BADPARS);
    // The refused calls carried version 1, so the 2 shows that they changed nothing.
    EXPECT_EQ(project().preferences.version, 2);
}

TEST_F(HostTable, UndoStepsByName) {
#if ZUL_HOST_VERSION >= 19
    int runs = 0;
    // The command runs inside the step, and its own result becomes the result of the call. The
    // change is noted before APIERR_CANCEL is returned, and the checks at the end find it in the
    // step all the same.
    const GSErrCode result = ACAPI_CallUndoableCommand(GS::UniString("Aplikovat na výběr", CC_UTF8), [&]() {
        ++runs;
        EXPECT_TRUE(project().inUndoStep());
        // A nested step is refused.
        EXPECT_EQ(ACAPI_CallUndoableCommand("inner", [] { return NoError; }), APIERR_NESTING);
        project().noteChange("wall W1");
        return APIERR_CANCEL;
    });
    EXPECT_EQ(result, APIERR_CANCEL);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(project().inUndoStep());
#else
    EXPECT_EQ(ACAPI_CloseUndoableSession(), APIERR_GENERAL);
    // The step name is bytes of the host's default code.
    const GS::UniString stepName("Aplikovat na výběr", CC_UTF8);
    // The converted bytes live in a temporary that lasts until the end of this statement, so the
    // host must take what it needs from the name during the call.
    EXPECT_EQ(ACAPI_OpenUndoableSession(stepName.ToCStr(0, MaxUSize, CC_Default).Get()), NoError);
    EXPECT_EQ(ACAPI_OpenUndoableSession("inner"), APIERR_NESTING);
    project().noteChange("wall W1");
    EXPECT_EQ(ACAPI_CloseUndoableSession(), NoError);
#endif
    // Both forms must leave the same record: one closed step, with no trace of the refused inner
    // one.
    ASSERT_EQ(project().undoSteps.size(), 1u);
    EXPECT_EQ(project().undoSteps[0].name, "Aplikovat na výběr");
    EXPECT_FALSE(project().undoSteps[0].open);
    EXPECT_EQ(project().undoSteps[0].changes, std::vector<std::string>{"wall W1"});
}

TEST_F(HostTable, DebugOutputAndLogLines) {
    DBPrintf("one\n\ntwo %d%%\n", 2);
    EXPECT_EQ(log(), "one\n\ntwo 2%\n");
    // An empty line in the middle is kept, but the final newline does not add one: the text gives
    // three lines, not four.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"one", "", "two 2%"}));
    clearLog();
    DBPrintf("tail");
    // Text without a closing newline still counts as a line.
    EXPECT_EQ(logLines(), std::vector<std::string>{"tail"});
}

TEST_F(HostTable, FixedPlacesLieUnderTheTestRoot) {
    writeConfig("Language = en\n");
    // The host version is part of the file name, so host 23 reads configuration-23.dat and builds
    // for other versions do not share settings.
    std::ifstream in(root() + "/Applications/VELMARO BIM Plugin/ac-conf/configuration-" +
                     std::to_string(ZUL_HOST_VERSION) + ".dat");
    std::string line;
    // Also fails when the file could not be opened, so a wrong path is caught here and not by the
    // comparison.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "Language = en");
    // The environment variable must name the same root, since it is how code outside the fixture
    // finds these places.
    EXPECT_STREQ(std::getenv("ZULPLUGIN_ROOT"), root().c_str());
}

} // namespace
