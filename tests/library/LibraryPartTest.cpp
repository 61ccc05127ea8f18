// Parameter changes written into an installed part's parameter section, and the failures of
// installation and of the section's update.
#include "LibrarySupport.hpp"

#include "bridge/RequestDispatch.hpp"

#include "library/LibraryPart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using zultest::gsmFile;
using zultest::objectItem;
using zultest::objectRequest;

// Seven parameters, at least one for each value kind the tests change. Both booleans start as 1,
// so in the first test only `flag` moves, from 1 to 0. `Case` has a capital so that a change named
// `case` can miss it.
const std::string Table = gsmFile({"length A 1", "string mat Oak", "boolean flag 1", "boolean off 1",
                                   "integer n 0", "real Case 5", "real B 2"});

class ParameterChanges : public zultest::LibraryFixture {
protected:
    // Copies the list into a map, so later changes to the part do not show in it. Reading a name
    // that is absent through operator[] adds an empty entry instead of failing, which is why the
    // tests check the parameter count on the part's own list.
    std::map<std::string, zulhost::LibParam> params(const std::vector<zulhost::LibParam>& list) const {
        std::map<std::string, zulhost::LibParam> byName;
        for (const zulhost::LibParam& p : list)
            byName[p.name] = p;
        return byName;
    }
};

// The secret `t1` picks t1.gsm from the drop folder, and the item's name is what the installed
// file is called. The default object is set before the changes are written, so the part and the
// default end up with different values.
TEST_F(ParameterChanges, AreWrittenIntoThePartAfterTheDefaultIsSet) {
    writeDrop("t1.gsm", Table);
    const std::string longText(300, 'x');
    // Eight changes for seven parameters: one text over the limit, two for `A`, one that differs
    // from `Case` only by its first letter, and one for a name the part lacks. `B` gets none and
    // has to keep its 2.
    const std::string changes = R"("changes":[)"
                                R"({"name":"mat","type":"string","value":")" +
                                longText +
                                R"("},)"
                                R"({"name":"flag","type":"numeric","value":false},)"
                                R"({"name":"off","type":"numeric","value":true},)"
                                R"({"name":"n","type":"numeric","value":3},)"
                                R"({"name":"A","type":"numeric","value":2.5},)"
                                R"({"name":"A","type":"numeric","value":7},)"
                                R"({"name":"case","type":"numeric","value":9},)"
                                R"({"name":"missing","type":"numeric","value":1}])";
    const Reply r = request(objectRequest(objectItem("Stůl.gsm", "t1", changes)));
    ASSERT_TRUE(r.goOn) << log();

    ASSERT_EQ(project().library.parts().size(), 1u);
    const zulhost::LibPart& part = project().library.parts()[0];
    // All changes go into the section in one update, not one update per change.
    EXPECT_EQ(part.sectionUpdates, 1);
    EXPECT_FALSE(part.fixSize);
    EXPECT_FALSE(part.autoHotspot);
    auto p = params(part.params);
    // The 300 characters sent are cut to 255.
    EXPECT_EQ(p["mat"].text, std::string(255, 'x'));
    EXPECT_EQ(p["flag"].real, 0.0);
    EXPECT_EQ(p["off"].real, 1.0);
    EXPECT_EQ(p["n"].real, 3.0);
    // Both changes of `A` are applied in request order, 2.5 and then 7, so the last one wins.
    EXPECT_EQ(p["A"].real, 7.0);
    // Names match by exact case, so the 9 sent for `case` does not reach `Case`.
    EXPECT_EQ(p["Case"].real, 5.0);
    EXPECT_EQ(p["B"].real, 2.0);
    // The change for `missing` adds no parameter and does not fail the request.
    EXPECT_EQ(part.params.size(), 7u);
    // The part's file holds the new section too.
    std::string why;
    zulhost::LibPart fromFile;
    ASSERT_TRUE(zulhost::parseLibPartFile(readText(part.path), &fromFile, &why)) << why;
    EXPECT_EQ(params(fromFile.params)["A"].real, 7.0);

    // The default took the values as registered.
    auto d = params(project().library.objectDefault.params);
    EXPECT_EQ(project().library.objectDefault.libInd, part.index);
    // The part now holds 7 for `A`, while the default keeps the 1 it had when the part was
    // registered.
    EXPECT_EQ(d["A"].real, 1.0);
    EXPECT_EQ(d["mat"].text, "Oak");

    // Each change gets its Parsing line, the repeated and the unmatched ones too. The Default line
    // before them fixes the order of the steps.
    EXPECT_NE(log().find("Now it is Default object.\nParsing mat\nParsing flag\nParsing off\nParsing n\n"
                         "Parsing A\nParsing A\nParsing case\nParsing missing\nUpdate Parameters\nEND\n"),
              std::string::npos)
        << log();
    EXPECT_TRUE(project().leaks().empty());
}

// A change whose kind does not fit its parameter's type is skipped with a line; the others
// are written.
TEST_F(ParameterChanges, AChangeOfTheOtherKindIsSkipped) {
    writeDrop("t1.gsm", Table);
    // The first three changes have the wrong kind, and a boolean counts as numeric here, so the
    // string "1" does not fit `flag`. Only the change of `B` fits.
    const std::string changes = R"("changes":[)"
                                R"({"name":"mat","type":"numeric","value":3.5},)"
                                R"({"name":"A","type":"string","value":"Ořech"},)"
                                R"({"name":"flag","type":"string","value":"1"},)"
                                R"({"name":"B","type":"numeric","value":4}])";
    const Reply r = request(objectRequest(objectItem("T.gsm", "t1", changes)));
    ASSERT_TRUE(r.goOn) << log();
    ASSERT_EQ(project().library.parts().size(), 1u);
    auto p = params(project().library.parts()[0].params);
    EXPECT_EQ(p["mat"].text, "Oak");
    EXPECT_EQ(p["A"].real, 1.0);
    EXPECT_EQ(p["flag"].real, 1.0);
    EXPECT_EQ(p["B"].real, 4.0);
    // Comparing the whole file shows that nothing but `B` changed, from 2 to 4.
    EXPECT_EQ(readText(project().library.parts()[0].path),
              gsmFile({"length A 1", "string mat Oak", "boolean flag 1", "boolean off 1", "integer n 0",
                       "real Case 5", "real B 4"}));
    // The skipped lines follow the order of the part's section (A, mat, flag), not that of the
    // request (mat, A, flag).
    EXPECT_NE(log().find("Update Parameters\n"
                         "Change of parameter 'A' skipped: a string value for a length parameter.\n"
                         "Change of parameter 'mat' skipped: a numeric value for a string parameter.\n"
                         "Change of parameter 'flag' skipped: a string value for a boolean parameter.\n"
                         "END\n"),
              std::string::npos)
        << log();
}

// The host reports more parameters than its handle holds: only the records held are read.
TEST_F(ParameterChanges, OnlyTheRecordsTheHandleHoldsAreRead) {
    writeDrop("t1.gsm", Table);
    // With 3 extra the count is 10 for the 7 records held, so a loop that trusted the count would
    // read past the handle's end.
    project().library.extraParamCount = 3;
    const Reply r = request(
        objectRequest(objectItem("T.gsm", "t1", R"("changes":[{"name":"B","type":"numeric","value":6}])")));
    ASSERT_TRUE(r.goOn) << log();
    const zulhost::LibPart& part = project().library.parts()[0];
    EXPECT_EQ(part.params.size(), 7u);
    EXPECT_EQ(params(part.params)["B"].real, 6.0);
    EXPECT_TRUE(project().leaks().empty());
}

// Works on the change objects alone, with no request and no host project behind them.
TEST(ParameterChange, StringsAreCutAt255BytesAndMatchByExactName) {
    API_AddParType param{};
    std::snprintf(param.name, sizeof param.name, "%s", "mat");
    // Exactly 255 bytes is the longest text that is kept whole.
    const LibParamChangeString exact(static_cast<API_AddParID>(0), "mat", std::string(255, 'y'));
    EXPECT_EQ(exact.value.size(), 255u);
    ASSERT_TRUE(exact.isApplicable(param));
    exact.apply(param);
    EXPECT_EQ(GS::UniString(param.value.uStr).GetLength(), 255u);
    // The terminator sits at index 255, right after the last character, so the longest text needs
    // room for 256 units.
    EXPECT_EQ(param.value.uStr[255], 0);

    // The cut is made on construction: `value` is already short before anything is applied.
    const LibParamChangeString longer(static_cast<API_AddParID>(0), "mat", std::string(300, 'z'));
    EXPECT_EQ(longer.value, std::string(255, 'z'));

    // The parameter is called `mat`; a different case, a missing letter and a trailing space must
    // each keep the change from applying.
    EXPECT_FALSE(LibParamChangeNumber(static_cast<API_AddParID>(0), "Mat", 1).isApplicable(param));
    EXPECT_FALSE(LibParamChangeNumber(static_cast<API_AddParID>(0), "ma", 1).isApplicable(param));
    EXPECT_FALSE(LibParamChangeNumber(static_cast<API_AddParID>(0), "mat ", 1).isApplicable(param));
}

// Registration comes before the section update and is not undone when the update fails. The part
// stays in the library with its registered value, 1 for `A` instead of the 4 requested.
TEST_F(ParameterChanges, AFailedSectionUpdateFailsButThePartStays) {
    writeDrop("t1.gsm", Table);
    fault(zulhost::FaultRule::always("ACAPI_LibPart_UpdateSection", APIERR_BADPARS));
    const Reply r = request(
        objectRequest(objectItem("T.gsm", "t1", R"("changes":[{"name":"A","type":"numeric","value":4}])")));
    EXPECT_FALSE(r.goOn);
    ASSERT_EQ(project().library.parts().size(), 1u);
    EXPECT_EQ(params(project().library.parts()[0].params)["A"].real, 1.0);
    EXPECT_NE(log().find("ACAPI_LibPart_UpdateSection error: APIERR_BADPARS\nFAIL\n"), std::string::npos)
        << log();
    EXPECT_TRUE(project().leaks().empty());
}

// Without the current parameters there is nothing to apply the changes to, so FAIL follows the
// read error with no update in between.
TEST_F(ParameterChanges, FailedParameterReadingFails) {
    writeDrop("t1.gsm", Table);
    fault(zulhost::FaultRule::always("ACAPI_LibPart_GetParams", APIERR_BADID));
    const Reply r = request(
        objectRequest(objectItem("T.gsm", "t1", R"("changes":[{"name":"A","type":"numeric","value":4}])")));
    EXPECT_FALSE(r.goOn);
    EXPECT_NE(log().find("Update Parameters\nACAPI_LibPart_GetParams: APIERR_BADID\nFAIL\n"),
              std::string::npos)
        << log();
}

// Setting the default is optional for the import: its error is logged and the request still
// succeeds. The "Now it is Default object." line is logged here as well, so `libInd` staying 0 is
// what shows that the default was not set.
TEST_F(ParameterChanges, AFailedDefaultStillInstalls) {
    writeDrop("t1.gsm", Table);
    fault(zulhost::FaultRule::always("ACAPI_Element_ChangeDefaults", APIERR_GENERAL));
    const Reply r = request(objectRequest(objectItem("T.gsm", "t1")));
    EXPECT_TRUE(r.goOn) << log();
    EXPECT_NE(log().find("ACAPI_Element_ChangeDefaults: APIERR_GENERAL\nNow it is Default object.\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(project().library.objectDefault.libInd, 0);
}

// The default still gets the new part's index; only its parameter list stays empty.
TEST_F(ParameterChanges, WithoutOpenedParametersTheDefaultHasNone) {
    writeDrop("t1.gsm", Table);
    fault(zulhost::FaultRule::always("ACAPI_Goodies", APIERR_GENERAL));
    EXPECT_TRUE(request(objectRequest(objectItem("T.gsm", "t1"))).goOn) << log();
    EXPECT_EQ(project().library.objectDefault.libInd, project().library.parts()[0].index);
    EXPECT_TRUE(project().library.objectDefault.params.empty());
}

// The parameters stay closed when reading them failed after they were opened.
TEST_F(ParameterChanges, FailedParameterReadingStillClosesThem) {
    writeDrop("t1.gsm", Table);
    // The first call opens the parameters and succeeds, the second one fails. `openedParams` back
    // at 0 shows that the close is reached on the failure path too.
    fault(zulhost::FaultRule::sequence("ACAPI_Goodies", {NoError, APIERR_GENERAL}));
    EXPECT_TRUE(request(objectRequest(objectItem("T.gsm", "t1"))).goOn) << log();
    EXPECT_EQ(project().library.openedParams, 0);
    EXPECT_EQ(project().library.objectDefault.libInd, project().library.parts()[0].index);
    EXPECT_TRUE(project().library.objectDefault.params.empty());
    EXPECT_TRUE(project().leaks().empty());
}

// The file is copied into the library before it is registered, and a failed registration does not
// remove the copy. It lies in the VELMARO subfolder under the item's name, with the drop file's
// content unchanged.
TEST_F(ParameterChanges, AFailedRegistrationFailsAndTheCopyStays) {
    writeDrop("t1.gsm", Table);
    fault(zulhost::FaultRule::always("ACAPI_LibPart_Register", APIERR_GENERAL));
    const Reply r = request(objectRequest(objectItem("T.gsm", "t1")));
    EXPECT_FALSE(r.goOn);
    EXPECT_EQ(r.answer, IPC_ZUL44_::FailedAnswer);
    EXPECT_NE(log().find("Error in ACAPI_LibPart_Register: APIERR_GENERAL\n\nFAIL\n"), std::string::npos)
        << log();
    EXPECT_EQ(filesIn(libraryFolder() / "VELMARO"), std::vector<std::string>{"T.gsm"});
    EXPECT_EQ(readText(libraryFolder() / "VELMARO" / "T.gsm"), Table);
    EXPECT_TRUE(project().library.parts().empty());
}

// A library folder that cannot be opened stops the import before anything is looked at.
TEST_F(ParameterChanges, ALibraryFolderThatIsNoFolderStopsTheImport) {
    writeDrop("t1.gsm", Table);
    // The folder has to go first, since a plain file is then written at the very same path.
    fs::remove_all(libraryFolder());
    writeFile(libraryFolder(), "not a folder");
    EXPECT_FALSE(request(objectRequest(objectItem("T.gsm", "t1"))).goOn);
    // FAIL comes straight after the closing brace, so no other step has logged anything between
    // them.
    const std::string tail = "\n}\nFAIL\n";
    EXPECT_NE(log().find(tail), std::string::npos) << log();
    EXPECT_EQ(readText(libraryFolder()), "not a folder");
}

// The fault keeps the request from learning the library's location. The check can still name the
// folder, because `libraryFolder()` asks the project object directly.
TEST_F(ParameterChanges, WithoutALibraryFolderNothingIsCreated) {
    writeDrop("t1.gsm", Table);
    fault(zulhost::FaultRule::always("ACAPI_Environment", APIERR_GENERAL));
    EXPECT_FALSE(request(objectRequest(objectItem("T.gsm", "t1"))).goOn);
    EXPECT_FALSE(fs::exists(libraryFolder() / "VELMARO"));
}

} // namespace
