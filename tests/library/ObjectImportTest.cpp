// Object requests: installation from the drop folder into the library, free names, arrays,
// sanitised names, validation and bad files.
#include "CaseNames.hpp"
#include "TextSupport.hpp"
#include "LibrarySupport.hpp"

#include "bridge/RequestDispatch.hpp"
#include "library/ObjectImport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zultest::gsmFile;
using zultest::objectItem;
using zultest::objectRequest;

// Sends object requests through the fixture and checks the reply, the files left on disk and the
// log text against each other. A test puts gsm files into the drop folder, builds the request JSON
// with objectItem and objectRequest, and then looks at the library folder and the project's list
// of parts. The drop file has to exist before the request, because the item's secret is that
// file's name without its extension. Validation and the cleaning of names are also called
// directly, without a host project.
const std::string Ok = IPC_ZUL44_::OkAnswer;
// The order of the two parameters matters: after an import, params[1] has to be the string one
// with the text Oak.
const std::string Chair = gsmFile({"length A 1", "string mat Oak"});

class ObjectRequest : public zultest::LibraryFixture {
protected:
    // Receives the items that name no directory of their own; a named directory takes its place,
    // as in the Kladivo case below.
    fs::path velmaro() const { return libraryFolder() / "VELMARO"; }
    size_t partCount() const { return zulhost::Project::current().library.parts().size(); }
};

TEST_F(ObjectRequest, ChairFromSecretLandsInVelmaroAsTheDefaultObject) {
    writeDrop("ab12.gsm", Chair);
    const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
    ASSERT_TRUE(r.goOn) << log();
    EXPECT_EQ(r.answer, Ok);
    EXPECT_EQ(readText(velmaro() / "Chair.gsm"), Chair);
    // Asserted rather than expected, since the next line takes parts()[0].
    ASSERT_EQ(partCount(), 1u);
    const zulhost::LibPart& part = project().library.parts()[0];
    EXPECT_EQ(part.name, "Chair");
    EXPECT_EQ(fs::path(part.path), velmaro() / "Chair.gsm");
    // The default object refers to the part by index and holds parameter values of its own, so
    // both are checked.
    EXPECT_EQ(project().library.objectDefault.libInd, part.index);
    ASSERT_EQ(project().library.objectDefault.params.size(), 2u);
    EXPECT_EQ(project().library.objectDefault.params[1].text, "Oak");
    // The drop folder keeps its file.
    EXPECT_TRUE(fs::exists(dropFolder() / "ab12.gsm"));

    const std::string source = (dropFolder() / "ab12.gsm").string();
    const std::string expected = "IDDLE\nOBJECT\n" + source + "\nImport GDL Object function\n";
    // rfind with start position 0 can match only at the very beginning, so this is a test for a
    // prefix.
    EXPECT_EQ(log().rfind(expected, 0), 0u) << log();
    // One search over the joined lines also proves their order and that nothing is logged between
    // them.
    EXPECT_NE(log().find("new filename 'Chair.gsm'.\ndest " + (velmaro() / "Chair.gsm").string() +
                         "\nNow it is Default object.\nEND\n"),
              std::string::npos)
        << log();
    EXPECT_TRUE(project().leaks().empty());
}

// The plain name counts as the first, so numbering starts at 2. With "Chair.gsm" and "Chair
// (2).gsm" taken, the copy becomes "Chair (3).gsm" and the older files keep their content.
TEST_F(ObjectRequest, TakenNamesAreNumbered) {
    writeDrop("ab12.gsm", Chair);
    writeFile(velmaro() / "Chair.gsm", "old");
    writeFile(velmaro() / "Chair (2).gsm", "old");
    const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
    ASSERT_TRUE(r.goOn) << log();
    EXPECT_EQ(readText(velmaro() / "Chair (3).gsm"), Chair);
    EXPECT_EQ(readText(velmaro() / "Chair.gsm"), "old");
    EXPECT_NE(log().find("new filename 'Chair.gsm'.\nAlready contains that files.\ndest " +
                         (velmaro() / "Chair (3).gsm").string() + "\n"),
              std::string::npos)
        << log();
}

// The plain name and the numbers 2 to 18 make 18 taken names. The import then gives up instead of
// going on to "Chair (19).gsm".
TEST_F(ObjectRequest, EveryNumberedNameTakenRefusesAndCopiesNothing) {
    writeDrop("ab12.gsm", Chair);
    writeFile(velmaro() / "Chair.gsm", "old");
    for (int n = 2; n <= 18; ++n)
        writeFile(velmaro() / ("Chair (" + std::to_string(n) + ").gsm"), "old");
    // Taken after the setup has written its files, so an equal list later means that the request
    // added and removed nothing.
    const std::vector<std::string> before = filesUnderRoot();
    const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
    EXPECT_FALSE(r.goOn);
    EXPECT_EQ(filesUnderRoot(), before);
    EXPECT_EQ(partCount(), 0u);
    EXPECT_NE(log().find("Already contains that files.\nFAIL\n"), std::string::npos) << log();
}

// installedAs is relative to the library folder and includes the subfolder. It also supplies the
// test's name, and gtest wants those names to be unique, so no two cases may share it.
struct NameCase {
    const char* name;
    const char* directory; // nullptr: none
    const char* installedAs;
};

// WithParamInterface is used here because TestWithParam derives from ::testing::Test itself and
// would bring in that base a second time beside the fixture.
class SanitisedNames : public ObjectRequest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SanitisedNames, LandAsTheSanitisedFile) {
    const NameCase& c = GetParam();
    writeDrop("ab12.gsm", Chair);
    // The directory is pasted into the JSON as it stands, so a case has to bring its own JSON
    // escapes: a quote is written \" in the JSON text. With nullptr the member is left out
    // altogether, which is not the same as an empty directory.
    const std::string extra =
        c.directory != nullptr ? std::string(R"("directory":")") + c.directory + "\"" : "";
    const Reply r = request(objectRequest(objectItem(c.name, "ab12", extra)));
    ASSERT_TRUE(r.goOn) << log();
    // File names are not re-encoded: a host of an 8-bit code reads the name's bytes in it.
    EXPECT_EQ(readText(libraryFolder() / zultest::readByHost(c.installedAs)), Chair) << log();
}

// Some bytes vanish and others become hyphens: "a:b*c?.gsm" turns into "abc.gsm", while the
// directory "x/y" turns into the single folder "x-y", not into two nested ones.
INSTANTIATE_TEST_SUITE_P(
    ObjectRequest, SanitisedNames,
    ::testing::Values(NameCase{"a:b*c?.gsm", nullptr, "VELMARO/abc.gsm"},
                      NameCase{"Chair.gsm", "x/y", "x-y/Chair.gsm"},
                      NameCase{"a/b|c.gsm", "Kladivo", "Kladivo/a-b-c.gsm"},
                      NameCase{"Velmaro Chair 1.gsm", nullptr, "VELMARO/Velmaro Chair 1.gsm"},
                      NameCase{"<Stůl>.gsm", "Acme \\\"Stavby\\\"", "Acme Stavby/Stůl.gsm"}),
    zultest::NamedBy<&NameCase::installedAs>());

TEST_F(ObjectRequest, AnItemsOwnPathIsNeverUsed) {
    writeDrop("ab12.gsm", Chair);
    // A proper gsm file with other content than Chair, so the comparison below tells which of the
    // two was installed.
    writeFile(outsideFolder() / "secret.gsm", gsmFile({"string owner Velmaro"}));
    const std::string elsewhere = (outsideFolder() / "secret.gsm").string();
    // The path is given twice because RapidJSON keeps duplicate members: dropping just one of them
    // would leave the other in the item.
    const Reply r = request(objectRequest(
        objectItem("Chair.gsm", "ab12", R"("path":")" + elsewhere + R"(","path":")" + elsewhere + "\"")));
    ASSERT_TRUE(r.goOn) << log();
    EXPECT_EQ(readText(velmaro() / "Chair.gsm"), Chair);
    // The text searched for has a space after the colon and the request has none, so it matches
    // JSON that was written out anew rather than an echo of the request.
    EXPECT_EQ(log().find("\"path\": \"" + elsewhere), std::string::npos) << log();
}

// There is no rollback: A stays installed and registered although the request as a whole fails.
TEST_F(ObjectRequest, ArrayWithAFailingSecondImportKeepsTheFirstAndSkipsTheThird) {
    writeDrop("a1.gsm", Chair);
    writeDrop("c3.gsm", Chair);
    // The second item's file is missing from the drop folder.
    const Reply r = request(objectRequest("[" + objectItem("A.gsm", "a1") + "," + objectItem("B.gsm", "b2") +
                                          "," + objectItem("C.gsm", "c3") + "]"));
    EXPECT_FALSE(r.goOn);
    EXPECT_TRUE(fs::exists(velmaro() / "A.gsm"));
    EXPECT_FALSE(fs::exists(velmaro() / "B.gsm"));
    EXPECT_FALSE(fs::exists(velmaro() / "C.gsm"));
    EXPECT_EQ(partCount(), 1u);
    // The third item was adapted (its path logged) but not imported.
    EXPECT_NE(log().find((dropFolder() / "c3.gsm").string() + "\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("new filename 'C.gsm'."), std::string::npos) << log();
}

// A failed adaptation breaks off the array at once, unlike a failed import: in the test above the
// third item's path is still logged, here it is not. A is installed all the same, so its import
// does not depend on the later items being usable.
TEST_F(ObjectRequest, ArrayWhoseSecondItemLacksASecretStopsAtOnce) {
    writeDrop("a1.gsm", Chair);
    writeDrop("c3.gsm", Chair);
    const Reply r = request(objectRequest("[" + objectItem("A.gsm", "a1") + R"(,{"name":"B.gsm"},)" +
                                          objectItem("C.gsm", "c3") + "]"));
    EXPECT_FALSE(r.goOn);
    EXPECT_TRUE(fs::exists(velmaro() / "A.gsm"));
    EXPECT_NE(log().find("object JSON Adapter gsmServer is not an object.\nFAIL\n"), std::string::npos)
        << log();
    EXPECT_EQ(log().find((dropFolder() / "c3.gsm").string()), std::string::npos) << log();
}

// Having nothing to do counts as success. Tests further down send this same request to see that
// the session still answers.
TEST_F(ObjectRequest, EmptyArrayEndsWithoutInstalling) {
    const Reply r = request(objectRequest("[]"));
    EXPECT_TRUE(r.goOn);
    EXPECT_EQ(r.answer, Ok);
    EXPECT_EQ(partCount(), 0u);
}

TEST_F(ObjectRequest, GsmOfAnotherKindFails) {
    // Valid JSON values, but neither an object nor an array, which are the two forms the other
    // tests send.
    for (const char* gsm : {R"("Chair.gsm")", "7", "null", "true"}) {
        // Without this the prefix check below would look at the first value's text on each later
        // pass.
        clearLog();
        EXPECT_FALSE(request(objectRequest(gsm)).goOn) << gsm;
        EXPECT_EQ(log().rfind("IDDLE\nOBJECT\nFAIL\n", 0), 0u) << log();
    }
}

TEST_F(ObjectRequest, ANameWithoutExtensionFailsSilently) {
    writeDrop("ab12.gsm", Chair);
    EXPECT_FALSE(request(objectRequest(objectItem("Chair", "ab12"))).goOn);
    // FAIL follows OBJECT directly, so the refusal comes before the source path is logged.
    EXPECT_EQ(log().rfind("IDDLE\nOBJECT\nFAIL\n", 0), 0u) << log();
}

TEST_F(ObjectRequest, AnInvalidChangeInstallsNothing) {
    writeDrop("ab12.gsm", Chair);
    // The value is the string "3" while the type says numeric, and that mismatch makes change no.
    // 0 invalid.
    const Reply r = request(objectRequest(
        objectItem("Chair.gsm", "ab12", R"("changes":[{"name":"A","type":"numeric","value":"3"}])")));
    EXPECT_FALSE(r.goOn);
    EXPECT_NE(log().find("Invalid JSON for import object!\nGDL: changes no. 0 is invalid\nFAIL\n"),
              std::string::npos)
        << log();
    // Not even the subfolder exists, so validation has to come before any folder is made.
    EXPECT_FALSE(fs::exists(velmaro()));
}

struct ValidationCase {
    const char* description;
    const char* error; // "" when valid
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, GivesTheFirstFailure) {
    rapidjson::Document d;
    d.Parse(GetParam().description);
    // A marker that must survive a valid description: the validator writes the error only when it
    // fails.
    std::string error = "untouched";
    const bool valid = ValidateImportGDLObject(d, error);
    // A first character of '\0' means an empty expected error, which stands for a valid case.
    EXPECT_EQ(valid, *GetParam().error == '\0');
    EXPECT_EQ(error, valid ? std::string("untouched") : GetParam().error);
}

// Descriptions with two errors show the order of the checks: with the type "Numeric" and the name
// 5, the change is reported, so changes come before name. Changes are counted from 0, so the 7 in
// second place is no. 1. Type names are case-sensitive, and a numeric change accepts false whereas
// a string change does not accept true.
INSTANTIATE_TEST_SUITE_P(
    ObjectRequest, Validation,
    ::testing::Values(
        ValidationCase{R"({"path":"p","directory":"d"})", ""},
        ValidationCase{R"([])", "GDL: Has to be object with string 'path'."},
        ValidationCase{R"({"path":1,"directory":"d"})", "GDL: Has to be object with string 'path'."},
        ValidationCase{R"({"path":"p","changes":{},"directory":"d"})", "GDL: 'changes' is not an array."},
        ValidationCase{
            R"({"path":"p","changes":[{"name":"a","type":"string","value":"x"},7],"directory":"d"})",
            "GDL: changes no. 1 is invalid"},
        ValidationCase{R"({"path":"p","changes":[{"name":"a","type":"Numeric","value":1}],"name":5})",
                       "GDL: changes no. 0 is invalid"},
        ValidationCase{R"({"path":"p","changes":[{"name":"a","type":"numeric"}]})",
                       "GDL: changes no. 0 is invalid"},
        ValidationCase{R"({"path":"p","changes":[{"name":"a","type":"string","value":true}]})",
                       "GDL: changes no. 0 is invalid"},
        ValidationCase{
            R"({"path":"p","changes":[{"name":"a","type":"numeric","value":false}],"directory":"d"})", ""},
        ValidationCase{R"({"path":"p","name":5,"directory":"d"})", "GDL: name is not string."},
        ValidationCase{R"({"path":"p","name":"n"})", "GDL: missing string member 'directory'"},
        ValidationCase{R"({"path":"p","directory":["d"]})", "GDL: missing string member 'directory'"}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) {
        // gtest allows only letters, digits and underscores in these names, so the JSON goes
        // through caseName, and the word "valid" stands in for an empty error.
        const char* error = info.param.error;
        return zultest::caseName(std::string(info.param.description) + " " +
                                 (*error != '\0' ? error : "valid"));
    });

// Colon, star, question mark, quote, angle brackets and backslash are dropped, while slash and bar
// become hyphens. Spaces and non-ASCII letters stay, and an empty name stays empty instead of
// getting a substitute.
TEST(WindowsFilename, DropsAndReplacesTheReservedBytes) {
    EXPECT_EQ(toWindowsFilename("a:b*c?.gsm"), "abc.gsm");
    EXPECT_EQ(toWindowsFilename("a/b|c.gsm"), "a-b-c.gsm");
    EXPECT_EQ(toWindowsFilename("\\\"<x>\""), "x");
    EXPECT_EQ(toWindowsFilename("Stůl 1.gsm"), "Stůl 1.gsm");
    EXPECT_EQ(toWindowsFilename(""), "");
}

class BadFiles : public ObjectRequest, public ::testing::WithParamInterface<const char*> {};

// A file that the host does not take as a library part is refused, and nothing stays.
TEST_P(BadFiles, AreRefusedAndLeaveNothing) {
    writeDrop("ab12.gsm", GetParam());
    const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
    EXPECT_FALSE(r.goOn);
    EXPECT_EQ(partCount(), 0u);
    // Only the files have to be gone; the subfolder itself may stay, in contrast to a request that
    // fails validation.
    EXPECT_TRUE(filesIn(velmaro()).empty());
    EXPECT_NE(log().find("Error in ACAPI_LibPart_Register: APIERR_BADPARS\n\nFAIL\n"), std::string::npos)
        << log();
}

INSTANTIATE_TEST_SUITE_P(ObjectRequest, BadFiles,
                         ::testing::Values("", "MZ\x90\x00 not a library object",
                                           "ZULGSM 1\nparam length A 1\n", "ZULGSM 1\nparam length A"),
                         zultest::NamedByText());

TEST_F(ObjectRequest, ANameOfTenThousandBytesIsRefused) {
    writeDrop("ab12.gsm", Chair);
    // Far above the 255 bytes that common file systems allow for one name, so it is the copy that
    // fails.
    const std::string name(10000, 'n');
    const Reply r = request(objectRequest(objectItem(name + ".gsm", "ab12")));
    EXPECT_FALSE(r.goOn);
    EXPECT_EQ(partCount(), 0u);
    EXPECT_TRUE(filesIn(velmaro()).empty());
    // The failure message is cut because the log can contain the very long name.
    EXPECT_NE(log().find("Error in filesystem copy GDL.: ???"), std::string::npos) << log().substr(0, 2000);
    // The session goes on with the next request.
    EXPECT_TRUE(request(objectRequest("[]")).goOn);
}

TEST_F(ObjectRequest, TenThousandObjectsAreEachInstalled) {
    writeDrop("ab12.gsm", Chair);
    std::string items = "[";
    constexpr int Count = 10000;
    // All items share one secret, which works because an import leaves the drop file in place. The
    // names O0 to O9999 are distinct, so numbering of taken names and its limit do not come into
    // play.
    for (int i = 0; i < Count; ++i)
        items += (i ? "," : "") + objectItem("O" + std::to_string(i) + ".gsm", "ab12");
    items += "]";
    const Reply r = request(objectRequest(items));
    ASSERT_TRUE(r.goOn);
    EXPECT_EQ(r.answer, Ok);
    EXPECT_EQ(partCount(), static_cast<size_t>(Count));
    EXPECT_EQ(filesIn(velmaro()).size(), static_cast<size_t>(Count));
    EXPECT_TRUE(project().leaks().empty());
    EXPECT_TRUE(request(objectRequest("[]")).goOn);
}

} // namespace
