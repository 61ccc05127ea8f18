// The host's library, windows and DWG module as the API serves them, and the project
// document's library and windows.
#include "HostFixture.hpp"

#include "ACAPinc.h"
#include "HostFacts.hpp"
#include "InputOutput.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The helpers work on real files beneath the test's root. library() asks the project for its
// folder, so a test needs no path of its own, and write() makes the missing parent folders first,
// because an ofstream does not create them.
class HostLibrary : public zultest::HostFixture {
protected:
    fs::path library() { return project().library.folder(); }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // Binary mode writes the bytes as given. The drawing test depends on that, since it
        // expects a byte count in the saved part.
        std::ofstream(path, std::ios::binary) << text;
    }
};

// Parses a part and writes it back. The text must return byte for byte, so the parameters keep
// their order, 0.5 keeps its short form and a string value keeps its inner space and its accents.
TEST(LibPartFile, ReadsParametersAndRefusesOtherFiles) {
    zulhost::LibPart part;
    std::string why;
    ASSERT_TRUE(zulhost::parseLibPartFile("ZULGSM 1\nparam length A 0.5\nparam string mat Dub bílý\nend\n",
                                          &part, &why));
    ASSERT_EQ(part.params.size(), 2u);
    EXPECT_EQ(part.params[0].real, 0.5);
    EXPECT_EQ(part.params[1].text, "Dub bílý");
    EXPECT_EQ(zulhost::libPartFileText(part),
              "ZULGSM 1\nparam length A 0.5\nparam string mat Dub bílý\nend\n");
    // Each text breaks one rule of the format: it is empty, has another version number, lacks the
    // closing end line, names an unknown parameter type, or gives a real that is not a number.
    for (const char* bad : {"", "ZULGSM 2\nend\n", "ZULGSM 1\nparam length A 1\n",
                            "ZULGSM 1\nparam colour A 1\nend\n", "ZULGSM 1\nparam real A x\nend\n"}) {
        EXPECT_FALSE(zulhost::parseLibPartFile(bad, &part, &why)) << bad;
    }
}

TEST_F(HostLibrary, SpecialFolder13IsTheProjectLibraryUnderTheRoot) {
    API_SpecFolderID id = API_ProjectLibraryFolderID;
    IO::Location location;
    ASSERT_EQ(ACAPI_Environment(APIEnv_GetSpecFolderID, &id, &location), NoError);
    // The folder keeps its usual absolute path but hangs beneath the test's root, so the test
    // stays off the machine's own /Users/Shared.
    EXPECT_EQ(location.Utf8(), root() + "/Users/Shared/ZulHost/Project Library");
    EXPECT_TRUE(fs::is_directory(location.Utf8()));
    id = API_TemporaryFolderID;
    EXPECT_EQ(ACAPI_Environment(APIEnv_GetSpecFolderID, &id, &location), APIERR_BADPARS);
}

TEST_F(HostLibrary, NewDetailDatabasesAndTheirWindows) {
    API_DatabaseInfo info{};
    info.typeID = APIWind_DetailID;
    GS::UniString("Řez", CC_UTF8).CopyUStr(info.name, API_UniLongNameLen);
    GS::UniString("D-ab").CopyUStr(info.ref, API_UniLongNameLen);
    ASSERT_EQ(ACAPI_Database(APIDb_NewDatabaseID, &info), NoError);
    // The call writes the id of the new database into the same struct, and the rest of the test
    // finds the database by it.
    const Int32 id = info.databaseUnId.elemSetId;
    EXPECT_EQ(project().databases.find(id)->name, "Řez");
    // Creating a database opens no window for it. That takes the window change further down.
    EXPECT_FALSE(project().databases.hasWindow(id));

    API_DatabaseInfo read{};
    read.databaseUnId.elemSetId = id;
    ASSERT_EQ(ACAPI_Database(APIDb_GetDatabaseInfoID, &read), NoError);
    EXPECT_EQ(GS::UniString(read.ref).ToCStr(0, MaxUSize, CC_UTF8).Get(), std::string("D-ab"));
    // No database has the id 99, and the lookup says so with its own error code instead of leaving
    // the struct as it was with NoError.
    read.databaseUnId.elemSetId = 99;
    EXPECT_EQ(ACAPI_Database(APIDb_GetDatabaseInfoID, &read), APIERR_BADDATABASE);

    API_WindowInfo window{};
    // The id is right but the type is not: a detail asked for as a section is refused. The same
    // struct passes once the type agrees with the database.
    window.typeID = APIWind_SectionID;
    window.databaseUnId.elemSetId = id;
    EXPECT_EQ(ACAPI_Automate(APIDo_ChangeWindowID, &window), APIERR_BADWINDOW);
    window.typeID = APIWind_DetailID;
    ASSERT_EQ(ACAPI_Automate(APIDo_ChangeWindowID, &window), NoError);
    EXPECT_EQ(project().databases.currentWindow(), id);
    // Changing the window moves the current database along with it, so both must give the same id.
    EXPECT_EQ(project().databases.current(), id);

    // The windows come back from the project document.
    zulhost::Project copy;
    std::string error;
    ASSERT_TRUE(copy.loadJsonText(project().toJsonText(), &error)) << error;
    // The copy began as an empty project, so what it reports here can come from nothing but the
    // JSON text.
    EXPECT_EQ(copy.databases.currentWindow(), id);
    EXPECT_TRUE(copy.databases.hasWindow(zulhost::FloorPlanDatabase));
}

TEST_F(HostLibrary, ThePartsOfAProjectDocumentAreRegistered) {
    // The document carries the file's text under "files" and registers the same path under
    // "parts". "objectDefault" refers to the part by its index, 1 for the first one, and gives no
    // parameters itself.
    const std::string doc =
        R"({"library":{"files":[{"path":"Acme/Okno.gsm","text":"ZULGSM 1\nparam length A 2\nend\n"}],)"
        R"("parts":[{"path":"Acme/Okno.gsm"}],"objectDefault":{"libInd":1}}})";
    std::string error;
    ASSERT_TRUE(project().loadJsonText(doc, &error)) << error;
    ASSERT_EQ(project().library.parts().size(), 1u);
    EXPECT_EQ(project().library.parts()[0].name, "Okno");
    EXPECT_EQ(project().library.objectDefault.libInd, 1);
    // The document sets no value for A in objectDefault, so 2.0 comes from the part's own text,
    // "param length A 2".
    EXPECT_EQ(project().library.objectDefault.params[0].real, 2.0);
    // Loading also puts the file on disk, in the subfolder that its path names.
    EXPECT_TRUE(fs::is_regular_file(library() / "Acme" / "Okno.gsm"));

    zulhost::Project other;
    // A path that climbs out of the library folder with ".." makes the whole load fail.
    EXPECT_FALSE(other.loadJsonText(R"({"library":{"files":[{"path":"../x.gsm","text":"x"}]}})", &error));
}

TEST_F(HostLibrary, TheDwgModuleConvertsOnlyDrawings) {
    // "AC1027\n" is 7 bytes and "LINE\n" is 5, which gives the 12 bytes and 2 lines expected in
    // the saved part.
    write(fs::path(root()) / "d.dwg", "AC1027\nLINE\n");
    write(fs::path(root()) / "z.dwg", "PK");
    fs::create_directories(library() / "details");
    IO::Location folder((library() / "details").string().c_str());
    API_LibPart part{};
    part.typeID = APILib_ObjectID;
    GS::UniString("d").CopyUStr(part.docu_UName, API_UniLongNameLen);
    part.location = &folder;

    // Runs one module command from start to end: it makes a parameter list, adds the file as a URL
    // under "FileName", calls the command and frees the list. It returns the command's code, while
    // failures of the list calls are reported on the spot.
    auto call = [&](const std::string& file, API_ModulID module, GSType cmd, Int32 version) {
        GSHandle list = nullptr;
        EXPECT_EQ(ACAPI_Goodies(APIAny_InitMDCLParameterListID, &list), NoError);
        GS::UniString url;
        IO::Location(file.c_str()).ToURL(&url);
        const std::string text = url.ToCStr(0, MaxUSize, CC_UTF8).Get();
        API_MDCLParameter p{};
        p.name = "FileName";
        p.type = MDCLPar_string;
        // string_par is a bare pointer into text, so text has to be a named string that lives on
        // through the command call, not a temporary.
        p.string_par = text.c_str();
        EXPECT_EQ(ACAPI_Goodies(APIAny_AddMDCLParameterID, list, &p), NoError);
        const GSErrCode err = ACAPI_Command_Call(&module, cmd, version, list, nullptr, true);
        EXPECT_EQ(ACAPI_Goodies(APIAny_FreeMDCLParameterListID, &list), NoError);
        return err;
    };
    const std::string d = root() + "/d.dwg";
    const API_ModulID dwg{HostFacts::DwgModuleDeveloperID, HostFacts::DwgModuleLocalID};
    const GSType toObject = ZulFourCC(HostFacts::DwgToObjectCommand);
    EXPECT_EQ(call(d, dwg, toObject, 1), APIERR_GENERAL); // no part begun
    // The part begun here stays open through the refused calls below, and the one good call then
    // fills it.
    ASSERT_EQ(ACAPI_LibPart_Create(&part), NoError);
    // From here each call differs from the good one in a single argument, so each error code can
    // be tied to its cause: module, developer, command, version, file.
    EXPECT_EQ(call(d, API_ModulID{dwg.developerID, dwg.localID + 1}, toObject, 1), APIERR_MODULNOTINSTALLED);
    EXPECT_EQ(call(d, API_ModulID{dwg.developerID + 1, dwg.localID}, toObject, 1), APIERR_MODULNOTINSTALLED);
    EXPECT_EQ(call(d, dwg, ZulFourCC("XOBJ"), 1), APIERR_MODULCMDNOTSUPPORTED);
    EXPECT_EQ(call(d, dwg, toObject, 2), APIERR_MODULCMDVERSNOTSUPPORTED);
    EXPECT_EQ(call(root() + "/missing.dwg", dwg, toObject, 1), APIERR_GENERAL);
    EXPECT_EQ(call(root() + "/z.dwg", dwg, toObject, 1), APIERR_BADPARS);
    // The good call comes after all the refusals, which shows that they left the begun part
    // usable.
    EXPECT_EQ(call(d, dwg, toObject, 1), NoError);
    ASSERT_EQ(ACAPI_LibPart_Save(&part), NoError);
    const zulhost::LibPart* saved = project().library.find(part.index);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->drawing, "d.dwg: 12 bytes, 2 lines");
    // The test sets no parameter on the part, so all five were supplied on the host's side.
    EXPECT_EQ(saved->params.size(), 5u);
    EXPECT_TRUE(fs::is_regular_file(library() / "details" / "d.gsm"));
    EXPECT_TRUE(project().leaks().empty());
}

} // namespace
