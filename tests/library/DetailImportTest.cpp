// Detail requests: a new detail window, the converted drawing as a library part in
// "details", one object at the origin inside the undo step "Velmaro detail", and each failure.
#include "LibrarySupport.hpp"

#include "BuildTraits.hpp"
#include "FixedPaths.hpp"
#include "TextSupport.hpp"
#include "bridge/RequestDispatch.hpp"
#include "library/DetailImport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using zultest::dwgFile;

const std::string Ok = IPC_ZUL44_::OkAnswer;

std::string detailRequest(const std::string& name, const std::string& secret, const std::string& filename) {
    return R"({"command":"insertDwg","data":{"name":")" + name + R"(","secret":")" + secret +
           R"(","filename":")" + filename + "\"}}";
}

class DetailRequest : public zultest::LibraryFixture {
protected:
    void SetUp() override {
        zultest::LibraryFixture::SetUp();
        // A skip in SetUp keeps the test body from running, so the tests of this fixture and of
        // DetailFailures are reported as skipped in builds without the import.
        if constexpr (!Build::DetailImport)
            GTEST_SKIP() << "this build refuses detail requests";
    }

    // Relies on the host adding new databases at the end. The pointer leads into the project's
    // list, so take it again after a request that can add one.
    const zulhost::Database* newest() { return &project().databases.all().back(); }
    size_t objects() {
        size_t n = 0;
        // Elements of every database count, so an object placed outside the new detail would show
        // up too.
        for (const zulhost::Guid& g : project().elementOrder())
            n += project().findElement(g)->type == zulhost::ElemType::Object ? 1 : 0;
        return n;
    }
    // The "FileName" text of the last call of the DWG module.
    std::string moduleFileName() {
        // Anything but one parameter gives a text that equals no address, so the comparison fails
        // readably instead of reading past the end.
        const auto& calls = project().library.moduleCalls;
        if (calls.empty() || calls.back().size() != 1)
            return "(no call with one parameter)";
        return calls.back()[0].text;
    }
};

// Names of the parameters, in order, with their string values.
std::vector<std::string> paramLines(const std::vector<zulhost::LibParam>& params) {
    // std::to_string writes six decimals, hence "A=1.000000".
    std::vector<std::string> lines;
    for (const zulhost::LibParam& p : params)
        lines.push_back(p.name + "=" +
                        (p.type == zulhost::ParamType::String ? p.text : std::to_string(p.real)));
    return lines;
}

// Follows one successful request through the window, the part, the placed object, the undo step
// and the log.
TEST_F(DetailRequest, PlacesTheConvertedDrawingInANewDetailWindow) {
    writeDrop("Wall-1.dwg", dwgFile());
    // The object element's defaults differ from what the placed object takes.
    zulhost::ObjectDefault& defaults = project().library.objectDefault;
    defaults.pen = 7;
    defaults.useObjPens = false;
    defaults.owner = 42;
    const Reply r = request(detailRequest("Řez stěnou", "ab12cd", "Wall-1.dwg"));
    ASSERT_TRUE(r.goOn) << log();
    EXPECT_EQ(r.answer, Ok);

    const zulhost::Databases& dbs = project().databases;
    // The project starts with one database; the second is the new detail.
    ASSERT_EQ(dbs.all().size(), 2u);
    const zulhost::Database& detail = *newest();
    EXPECT_EQ(detail.type, zulhost::DatabaseType::Detail);
    EXPECT_EQ(detail.name, "Řez stěnou");
    EXPECT_EQ(detail.ref, "D-ab12");
    // The current database and the shown window are separate states of the host, and the import
    // must move both.
    EXPECT_EQ(dbs.current(), detail.id);
    EXPECT_EQ(dbs.currentWindow(), detail.id);

    ASSERT_EQ(project().library.parts().size(), 1u);
    const zulhost::LibPart& part = project().library.parts()[0];
    EXPECT_EQ(part.name, "Wall-1");
    EXPECT_EQ(fs::path(part.path), libraryFolder() / "details" / "Wall-1.gsm");
    EXPECT_EQ(part.parent, "{103E8D2C-8230-42E1-9597-46F84CCE28C0}-{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(part.placeable);
    EXPECT_TRUE(fs::is_regular_file(part.path));
    // Saving ends the part that was begun; after a failed conversion it stays pending, as the test
    // of the 255-character cut shows.
    EXPECT_FALSE(project().library.hasPending);
    EXPECT_EQ(project().library.objectDefault.libInd, part.index);

    ASSERT_EQ(objects(), 1u);
    const zulhost::Element& object = *project().findElement(project().elementOrder().back());
    EXPECT_EQ(object.libInd, part.index);
    EXPECT_EQ(object.database, detail.id);
    EXPECT_EQ(object.x, 0.0);
    EXPECT_EQ(object.y, 0.0);
    // Pen, pen use and owner were set to 7, false and 42 in the defaults, so 3, true and 0 show
    // that the placed object does not inherit them.
    EXPECT_EQ(object.pen, 3);
    EXPECT_TRUE(object.useObjPens);
    EXPECT_EQ(object.owner, 0);
    // The byte count is held as a real, so the expected size goes through a double to get the same
    // six decimals.
    EXPECT_EQ(
        paramLines(object.params),
        (std::vector<std::string>{"A=1.000000", "B=1.000000", "dwgFile=Wall-1.dwg", "dwgVersion=AC1027",
                                  "dwgBytes=" + std::to_string(static_cast<double>(dwgFile().size()))}));
    EXPECT_EQ(moduleFileName(), "file://" + (dropFolder() / "Wall-1.dwg").string());

    ASSERT_EQ(project().undoSteps.size(), 1u);
    const zulhost::UndoStep& step = project().undoSteps[0];
    EXPECT_EQ(step.name, "Velmaro detail");
    EXPECT_EQ(step.session, Build::UndoAsSession);
    EXPECT_FALSE(step.open);
    // Saving the part, changing the default and placing the object are one step, so a single undo
    // covers them. The new detail is not among the changes.
    ASSERT_EQ(step.changes.size(), 3u);
    EXPECT_EQ(step.changes[0], "library part 1 saved: Wall-1");
    EXPECT_EQ(step.changes[1], "object default: library part 1");
    // rfind from position 0 can match only at the start, so it tests a prefix; the rest of this
    // line is left open.
    EXPECT_EQ(step.changes[2].rfind("object ", 0), 0u);
    // The detail's name and the step's name are re-encoded where the build re-encodes.
    EXPECT_EQ(project().utf8Conversions, Build::ReencodesTexts
                                             ? (std::vector<std::string>{"Řez stěnou", "Velmaro detail"})
                                             : std::vector<std::string>{});

    const std::string dwgPath = (dropFolder() / "Wall-1.dwg").string();
    // The log is checked in pieces because the IDs printed between the quotes are not fixed by
    // this test.
    std::string expected = "IDDLE\nDETAIL\nDatabaseControl :: The ID of the new detail database is \"";
    EXPECT_EQ(log().rfind(expected, 0), 0u) << log();
    std::string tail = "\"\n\nDatabaseControl :: Current detail database is \"";
    EXPECT_NE(log().find(tail), std::string::npos) << log();
    std::string rest = "\"\nNumber of labels in active db=0\n";
    // Where a build logs the opened file, the line has to stand between the label count and
    // "Section".
    if (Build::DetailLogsOpenLine)
        rest += "Open DWG '" + dwgPath + "' as lib part.\n";
    rest += "Section\nEnd of section.\nSetting retval 1\nGetting retval 1\nSuccess 1\nEND\n";
    EXPECT_NE(log().find(rest), std::string::npos) << log();
    EXPECT_TRUE(project().leaks().empty());
}

// The memo carries the part's own parameters, not those of the object element's defaults
// (none here: the default's parameters could not be read).
TEST_F(DetailRequest, TheObjectsMemoCarriesThePartsParameters) {
    writeDrop("d.dwg", dwgFile());
    // The fault is narrowed to one kind of ACAPI_Goodies call: building the module's parameter
    // list uses the same function and must still work.
    fault(zulhost::FaultRule::always("ACAPI_Goodies:GPAR", APIERR_GENERAL));
    ASSERT_TRUE(request(detailRequest("Detail", "ab12", "d.dwg")).goOn) << log();
    // Proves that the fault took effect, so the parameters compared below cannot come from the
    // defaults.
    EXPECT_TRUE(project().library.objectDefault.params.empty());
    const zulhost::Element& object = *project().findElement(project().elementOrder().back());
    ASSERT_EQ(object.type, zulhost::ElemType::Object);
    EXPECT_EQ(paramLines(object.params), paramLines(project().library.parts()[0].params));
    // Without the count, two empty lists would compare as equal.
    EXPECT_EQ(object.params.size(), 5u);
    EXPECT_TRUE(project().leaks().empty());
}

// In every build the drawing's file is the file the browser named, and the part and its
// file take its name: the file name is never re-encoded.
TEST_F(DetailRequest, ANonAsciiDrawingNameNamesItsFile) {
    writeDrop("Okno-ostění.dwg", dwgFile());
    // The detail's name has a space where the file name has a hyphen, so the list of re-encoded
    // texts below shows which of the two was converted.
    ASSERT_TRUE(request(detailRequest("Okno ostění", "ab12", "Okno-ostění.dwg")).goOn) << log();
    ASSERT_EQ(project().library.parts().size(), 1u);
    const zulhost::LibPart& part = project().library.parts()[0];
    EXPECT_EQ(part.name, "Okno-ostění");
    EXPECT_EQ(fs::path(part.path), libraryFolder() / "details" / "Okno-ostění.gsm");
    EXPECT_TRUE(fs::is_regular_file(part.path));
    // In the address, ě and í are the percent-encoded UTF-8 bytes C4 9B and C3 AD, while the
    // part's path keeps the raw bytes.
    EXPECT_EQ(moduleFileName(), "file://" + dropFolder().string() + "/Okno-ost%C4%9Bn%C3%AD.dwg");
    EXPECT_EQ(objects(), 1u);
    EXPECT_EQ(newest()->name, "Okno ostění");
    // Only the detail's name and the step's name go through the re-encoding.
    EXPECT_EQ(project().utf8Conversions, Build::ReencodesTexts
                                             ? (std::vector<std::string>{"Okno ostění", "Velmaro detail"})
                                             : std::vector<std::string>{});
    // The log keeps the bytes of the name as the add-on read them.
    if (Build::DetailLogsOpenLine) {
        EXPECT_NE(log().find("Open DWG '" + (dropFolder() / "Okno-ostění.dwg").string() + "' as lib part.\n"),
                  std::string::npos)
            << log();
    }
}

// A drawing's address of 511 bytes reaches the module whole; one of 512 is cut to 511 bytes
// (its terminator fills the field), and so names no file.
TEST_F(DetailRequest, TheDrawingsAddressIsCutAt511Bytes) {
    const std::string tail = "/tmp/families/d.dwg";
    for (const size_t length : {size_t{511}, size_t{512}}) {
        SCOPED_TRACE(length);
        const size_t fixed = std::string("file://").size() + root().size() + 1 + tail.size();
        // The padding length is an unsigned difference; a root that is already too long would make
        // it wrap.
        ASSERT_LT(fixed, length);
        std::string padding;
        // A slash after every 200 letters keeps each folder name below the usual limit of 255
        // bytes. None is put last, as the tail begins with its own.
        for (size_t i = 0; i < length - fixed; ++i)
            padding += i % 201 == 200 && i + 1 < length - fixed ? '/' : 'r';
        const std::string longRoot = root() + "/" + padding;
        // The add-on finds its folders below this root, so a longer root lengthens the address
        // while the file name stays short.
        setenv(FixedPaths::RootVariable, longRoot.c_str(), 1);
        writeFile(longRoot + tail, dwgFile());
        const std::string url = "file://" + longRoot + tail;
        ASSERT_EQ(url.size(), length);
        clearLog();
        const bool placed = request(detailRequest("Detail", "ab12", "d.dwg")).goOn;
        EXPECT_EQ(placed, length == 511) << log();
        // At 511 bytes substr returns the whole address. At 512 it drops the final "g", and a name
        // ending in ".dw" finds no file.
        EXPECT_EQ(moduleFileName(), url.substr(0, 511));
        if (!placed) {
            EXPECT_NE(log().find("ACAPI_Command_Call: APIERR_GENERAL\n"), std::string::npos) << log();
        }
    }
}

// The documentation name takes at most 255 characters of the drawing's name.
TEST_F(DetailRequest, TheDocumentationNameIsCutAt255Characters) {
    for (const size_t length : {size_t{255}, size_t{256}}) {
        SCOPED_TRACE(length);
        // "ř" takes two bytes in UTF-8, so 255 of them are 510 bytes. The test thus tells a limit
        // in characters from one in bytes.
        std::string base;
        for (size_t i = 0; i < length; ++i)
            base += "ř";
        // No file can have such a name: the part is begun, and the module finds nothing.
        EXPECT_FALSE(request(detailRequest("Detail", "ab12", base + ".dwg")).goOn);
        // The failed conversion leaves the begun part pending, and its name is read from there.
        ASSERT_TRUE(project().library.hasPending) << log();
        const std::string name = project().library.pending.name;
        EXPECT_EQ(GS::UniString(name.c_str(), CC_UTF8).GetLength(), 255u);
        // The name must be the start of the original, with no character changed or split by the
        // cut.
        EXPECT_EQ(base.compare(0, name.size(), name), 0);
    }
}

TEST_F(DetailRequest, AMissingDrawingLeavesTheWindowAndEndsWithoutAnAnswer) {
    const Reply r = request(detailRequest("Detail", "ab12", "Wall-1.dwg"));
    EXPECT_FALSE(r.goOn);
    // The detail is made and shown before the drawing is opened, so it remains when the module
    // finds no file; no part and no object follow.
    ASSERT_EQ(project().databases.all().size(), 2u);
    EXPECT_EQ(project().databases.currentWindow(), newest()->id);
    EXPECT_EQ(objects(), 0u);
    EXPECT_TRUE(project().library.parts().empty());
    EXPECT_NE(
        log().find(
            "ACAPI_Command_Call: APIERR_GENERAL\nSetting retval 0\nGetting retval 0\nSuccess 0\nFAIL\n"),
        std::string::npos)
        << log();
    EXPECT_TRUE(project().leaks().empty());
}

TEST_F(DetailRequest, AFileThatIsNotADrawingIsRefusedByTheModule) {
    // The file exists but its content is refused, so the module reports APIERR_BADPARS rather than
    // the APIERR_GENERAL of a missing file.
    writeDrop("Wall-1.dwg", "PK\x03\x04 a zip");
    EXPECT_FALSE(request(detailRequest("Detail", "ab12", "Wall-1.dwg")).goOn);
    EXPECT_NE(log().find("ACAPI_Command_Call: APIERR_BADPARS\n"), std::string::npos) << log();
    EXPECT_EQ(objects(), 0u);
}

struct RefCase {
    std::string secret;
    std::string ref;
};

TEST_F(DetailRequest, TheReferenceTakesAtMostFourBytesOfTheSecret) {
    writeDrop("d.dwg", dwgFile());
    // A secret shorter than four bytes is used whole, and an empty one leaves just "D-". "Velmaro"
    // gives "Velm".
    for (const RefCase& c : {RefCase{"ab", "D-ab"}, RefCase{"", "D-"}, RefCase{"abcd", "D-abcd"},
                             RefCase{"Velmaro", "D-Velm"}}) {
        ASSERT_TRUE(request(detailRequest("Detail", c.secret, "d.dwg")).goOn) << log();
        EXPECT_EQ(newest()->ref, c.ref);
    }
    // Every request makes its own detail and part.
    EXPECT_EQ(project().databases.all().size(), 5u);
    EXPECT_EQ(objects(), 4u);
}

TEST_F(DetailRequest, LongNamesAreCutAt255Characters) {
    writeDrop("d.dwg", dwgFile());
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "ř";
    ASSERT_TRUE(request(detailRequest(name, "ab12", "d.dwg")).goOn) << log();
    // 300 characters are 600 bytes, and the 255 that remain are 510, so the limit again counts
    // characters.
    EXPECT_EQ(GS::UniString(newest()->name.c_str(), CC_UTF8).GetLength(), 255u);

    const std::string huge(10000, 'n');
    ASSERT_TRUE(request(detailRequest(huge, "ab12", "d.dwg")).goOn);
    EXPECT_EQ(newest()->name, std::string(255, 'n'));
}

TEST_F(DetailRequest, TheFileNameIsSanitisedIntoTheDropFolder) {
    writeDrop("a-bc.dwg", dwgFile());
    // The slash becomes a hyphen and the colon is dropped, which gives "a-bc.dwg".
    ASSERT_TRUE(request(detailRequest("Detail", "ab12", "a/b:c.dwg")).goOn) << log();
    EXPECT_EQ(project().library.parts()[0].name, "a-bc");
}

struct InvalidCase {
    const char* request;
    bool logged;
};

TEST_F(DetailRequest, InvalidRequestsCreateNothing) {
    // The members are in turn missing, a number, an array and null. The last case also spells the
    // command "InsertDWG", and is still taken as a detail request.
    for (const InvalidCase& c :
         {InvalidCase{R"({"command":"insertDwg","data":{"name":"D","secret":"s"}})", true},
          InvalidCase{R"({"command":"insertDwg","data":{"name":5,"secret":"s","filename":"d.dwg"}})", true},
          InvalidCase{R"({"command":"insertDwg","data":{"name":"D","secret":["s"],"filename":"d.dwg"}})",
                      true},
          InvalidCase{R"({"command":"InsertDWG","data":{"name":"D","secret":"s","filename":null}})", true}}) {
        clearLog();
        EXPECT_FALSE(request(c.request).goOn) << c.request;
        EXPECT_EQ(log().rfind("IDDLE\nDETAIL\nJson object for Detail is invalid.\nFAIL\n", 0) == 0, c.logged)
            << log();
    }
    EXPECT_EQ(project().databases.all().size(), 1u);
}

TEST_F(DetailRequest, DotNamesAndLinksAreRefusedBeforeAnythingIsMade) {
    writeFile(outsideFolder() / "private.dwg", dwgFile());
    // The link leads to a valid drawing, so the link itself is the only reason for refusing it.
    fs::create_symlink(outsideFolder() / "private.dwg", dropFolder() / "linked.dwg");
    fs::create_directories(dropFolder() / "folder.dwg");
    for (const char* filename : {".", "..", "", "linked.dwg", "folder.dwg"}) {
        clearLog();
        EXPECT_FALSE(request(detailRequest("Detail", "ab12", filename)).goOn) << filename;
        EXPECT_NE(log().find("Success 0\nFAIL\n"), std::string::npos) << log();
    }
    // Unlike a drawing that is merely missing, these names leave no new detail behind.
    EXPECT_EQ(project().databases.all().size(), 1u);
    EXPECT_TRUE(project().library.parts().empty());
}

// A zero byte anywhere in a member is refused like a dot name: read up to it, each of
// these would place the drawing "plain.dwg".
TEST_F(DetailRequest, AZeroByteInAnyMemberIsRefusedBeforeAnythingIsMade) {
    writeDrop("plain.dwg", dwgFile());
    for (const std::string& request_ : {detailRequest("Detail\\u0000x", "ab12", "plain.dwg"),
                                        detailRequest("Detail", "ab\\u0000/..", "plain.dwg"),
                                        detailRequest("Detail", "ab12", "plain.dwg\\u0000/../../x.dwg")}) {
        SCOPED_TRACE(request_);
        clearLog();
        EXPECT_FALSE(request(request_).goOn);
        // No message about an invalid object comes first: the members are all strings, and they
        // are refused by content.
        EXPECT_EQ(log().rfind("IDDLE\nDETAIL\nSuccess 0\nFAIL\n", 0), 0u) << log();
    }
    EXPECT_EQ(project().databases.all().size(), 1u);
    EXPECT_TRUE(project().library.parts().empty());
    // The same request without the zero byte places the drawing.
    EXPECT_TRUE(request(detailRequest("Detail", "ab12", "plain.dwg")).goOn) << log();
}

TEST_F(DetailRequest, ADetailsFolderThatIsALinkIsNotWritten) {
    writeDrop("d.dwg", dwgFile());
    fs::create_directories(libraryFolder());
    // Anything written to "details" would pass through the link into the outside folder, which
    // therefore has to stay empty.
    fs::create_directory_symlink(outsideFolder(), libraryFolder() / "details");
    EXPECT_FALSE(request(detailRequest("Detail", "ab12", "d.dwg")).goOn);
    EXPECT_TRUE(filesIn(outsideFolder()).empty());
    EXPECT_NE(log().find("Library subfolder 'details' is not a folder.\nSetting retval 0\n"),
              std::string::npos)
        << log();
}

TEST_F(DetailRequest, TraversalNamesStayInTheDropFolder) {
    writeFile(outsideFolder() / "private.dwg", dwgFile());
    // The drop folder is tmp/families below the root, so this is the file that "../up.dwg" would
    // reach if its folder part were followed.
    writeFile(fs::path(root()) / "tmp" / "up.dwg", dwgFile());
    for (const char* filename : {"../up.dwg", "../../outside/private.dwg", "/etc/hosts", "..\\\\up.dwg"}) {
        clearLog();
        EXPECT_FALSE(request(detailRequest("Detail", "ab12", filename)).goOn) << filename;
        // This is the module's error for a file that does not exist: the names are turned into
        // plain names in the drop folder rather than refused.
        EXPECT_NE(log().find("ACAPI_Command_Call: APIERR_GENERAL\n"), std::string::npos) << log();
    }
    EXPECT_TRUE(project().library.parts().empty());
}

struct FailureRow {
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits.
    const char* what;
    zulhost::FaultRule rule;
    const char* logged;
    // Also decides the expected goOn, the count of objects and the "Success" line.
    bool placed;
    bool imported = true; // the undo step ran
};

class DetailFailures : public DetailRequest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DetailFailures, EachRowOfTheTable) {
    const FailureRow& row = GetParam();
    writeDrop("d.dwg", dwgFile());
    fault(row.rule);
    const Reply r = request(detailRequest("Detail", "ab12", "d.dwg"));
    EXPECT_EQ(r.goOn, row.placed) << log();
    EXPECT_NE(log().find(row.logged), std::string::npos) << log();
    EXPECT_EQ(objects(), row.placed ? 1u : 0u);
    EXPECT_EQ(log().find(row.placed ? "Success 1\n" : "Success 0\n") != std::string::npos, true) << log();
    // The step counts even when the work inside it fails, so a failed import still leaves one.
    EXPECT_EQ(project().undoSteps.size(), row.imported ? 1u : 0u);
    // A row that stops halfway must still have given back the host memory it took.
    EXPECT_TRUE(project().leaks().empty());
}

using zulhost::FaultRule;

// always() fails every call, at() only the call with the given number: the first ACAPI_Goodies
// call begins the module's parameter list and the second adds the file name to it.
INSTANTIATE_TEST_SUITE_P(
    DetailRequest, DetailFailures,
    ::testing::Values(
        FailureRow{"create", FaultRule::always("ACAPI_LibPart_Create", APIERR_GENERAL),
                   "ACAPI_LibPart_Create: APIERR_GENERAL\nSetting retval 0\nGetting retval 0\nSuccess 0\n",
                   false},
        FailureRow{"list", FaultRule::at("ACAPI_Goodies", APIERR_MEMFULL, 1),
                   "APIAny_InitMDCLParameterListID: APIERR_MEMFULL\nSetting retval 0\n", false},
        FailureRow{"parameter", FaultRule::at("ACAPI_Goodies", APIERR_BADPARS, 2),
                   "APIAny_AddMDCLParameterID: APIERR_BADPARS\nSetting retval 0\n", false},
        FailureRow{"module", FaultRule::always("ACAPI_Command_Call", APIERR_MODULNOTINSTALLED),
                   "ACAPI_Command_Call: APIERR_MODULNOTINSTALLED\nSetting retval 0\n", false},
        FailureRow{"save", FaultRule::always("ACAPI_LibPart_Save", APIERR_GENERAL),
                   "ACAPI_LibPart_Save: APIERR_GENERAL\nSetting retval 0\n", false},
        FailureRow{"default", FaultRule::always("ACAPI_Element_ChangeDefaults", APIERR_BADID),
                   "ACAPI_Element_ChangeDefaults: APIERR_BADID\nSetLibPartAsDefaultObject: APIERR_BADID\n",
                   false},
        FailureRow{"defaults", FaultRule::always("ACAPI_Element_GetDefaults", APIERR_GENERAL),
                   "Section\nACAPI_Element_GetDefaultsExt: APIERR_GENERAL\nSetting retval 0\n", false},
        FailureRow{"params", FaultRule::always("ACAPI_LibPart_GetParams", APIERR_BADID),
                   "Section\nACAPI_LibPart_GetParams: APIERR_BADID\nSetting retval 0\n", false},
        FailureRow{"element", FaultRule::always("ACAPI_Element_Create", APIERR_GENERAL),
                   "ACAPI_Element_CreateExt (Detail): APIERR_GENERAL\nSetting retval 0\n", false},
        FailureRow{"library", FaultRule::always("ACAPI_Environment", APIERR_GENERAL),
                   "APIEnv_GetSpecFolderID: APIERR_GENERAL\nSetting retval 0\n", false},
        // Without the detail's window, or the detail itself, nothing is imported.
        FailureRow{"window", FaultRule::always("ACAPI_Automate", APIERR_BADWINDOW),
                   "Error in APIDo_ChangeWindowID: APIERR_BADWINDOW\n", false, false},
        FailureRow{
            "databases", FaultRule::times("ACAPI_Database", APIERR_BADDATABASE, 2),
            "IDDLE\nDETAIL\ncreate detail - APIDb_GetDatabaseInfoID: APIERR_BADDATABASE\nSuccess 0\nFAIL\n",
            false, false},
        // The current database is read for the log only.
        FailureRow{"current", FaultRule::always("ACAPI_Database:GDAT", APIERR_GENERAL),
                   "\"\n\nNumber of labels in active db=0\n", true}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.what); });

TEST_F(DetailRequest, WithoutTheUndoStepNothingIsPlaced) {
    writeDrop("d.dwg", dwgFile());
    // Both branches are compiled, and the build's constant picks the one that runs.
    if constexpr (Build::UndoAsSession) {
        // A session that does not open does not stop the work.
        fault(zulhost::FaultRule::always("ACAPI_OpenUndoableSession", APIERR_GENERAL));
        EXPECT_TRUE(request(detailRequest("Detail", "ab12", "d.dwg")).goOn) << log();
        EXPECT_EQ(objects(), 1u);
    } else {
        fault(zulhost::FaultRule::always("ACAPI_CallUndoableCommand", APIERR_GENERAL));
        EXPECT_FALSE(request(detailRequest("Detail", "ab12", "d.dwg")).goOn);
        // There is no "Setting retval" line: the command never ran, so the value read at the end
        // is still 0.
        EXPECT_NE(log().find("Number of labels in active db=0\nGetting retval 0\nSuccess 0\nFAIL\n"),
                  std::string::npos)
            << log();
        EXPECT_EQ(objects(), 0u);
    }
}

#if ZUL_HOST_VERSION <= 23 // the builds for 24 and 25 have no import
TEST_F(DetailRequest, OtherWindowTypesAreNotSwitchedTo) {
    // For these window types the call reports success without asking the host to switch, and logs
    // nothing.
    API_DatabaseUnId id{};
    EXPECT_TRUE(Detail::enumerateAndSwitchToWindow(APIWind_FloorPlanID, id));
    EXPECT_TRUE(Detail::enumerateAndSwitchToWindow(APIWind_3DModelID, id));
    EXPECT_EQ(project().faults.calls("ACAPI_Automate"), 0u);
    EXPECT_EQ(log(), "");
}
#endif

TEST_F(DetailRequest, LabelsOfTheNewDetailAreCounted) {
    writeDrop("d.dwg", dwgFile());
    // The label is made before the request and so does not belong to the new detail, whose count
    // stays 0.
    zulhost::Element& label = makeElement(zulhost::ElemType::Label, "L1");
    (void)label;
    ASSERT_TRUE(request(detailRequest("Detail", "ab12", "d.dwg")).goOn);
    EXPECT_NE(log().find("Number of labels in active db=0\n"), std::string::npos) << log();
}

// Derives from LibraryFixture directly, because DetailRequest would skip in the very builds this
// test is for.
class RefusedDetails : public zultest::LibraryFixture {};

TEST_F(RefusedDetails, BuildsWithoutTheImportAnswerAtOnce) {
    if constexpr (Build::DetailImport)
        GTEST_SKIP() << "this build imports details";
    writeDrop("d.dwg", dwgFile());
    const Reply r = request(detailRequest("Detail", "ab12", "d.dwg"));
    // The refusal is an answer, not a failure, so the session stays open for the next request.
    EXPECT_TRUE(r.goOn);
    EXPECT_EQ(r.answer,
              "purejson|{\"command\":\"Funkce vložení detailu není v této verzi pluginu pro ARCHICAD 24 "
              "dostupná.\"}");
    EXPECT_EQ(project().databases.all().size(), 1u);
    EXPECT_EQ(readText(dropFolder() / "d.dwg"), dwgFile()); // the drop folder is not touched
    // The session goes on: the next request of the same session is a material request.
    clearLog();
    EXPECT_TRUE(request(R"({"data":{"nazev":"Beton"}})").goOn);
    EXPECT_EQ(log().rfind("IDDLE\nMATERIAL\n", 0), 0u) << log();
    EXPECT_EQ(project().attributes.all(zulhost::AttrKind::BuildingMaterial).size(), 1u);
    // An invalid one fails as in the builds that import.
    clearLog();
    // The filename is missing here; the object is checked before the build's refusal is given.
    EXPECT_FALSE(request(R"({"command":"insertDwg","data":{"name":"D","secret":"ab12"}})").goOn);
    EXPECT_NE(log().find("Json object for Detail is invalid.\n"), std::string::npos) << log();
    // A request without data still ends the session; the next session's material is a material.
    EXPECT_FALSE(request(R"({"command":"insertDwg"})").goOn);
    clearLog();
    // Only the start of the log matters here; it shows that the request was taken as a material.
    request(R"({"data":{"nazev":"Beton"}})");
    EXPECT_EQ(log().rfind("IDDLE\nMATERIAL\n", 0), 0u) << log();
}

} // namespace
