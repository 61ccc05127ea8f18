// Nothing an object request names reaches outside the drop folder and the library folder:
// traversal in name, secret and directory, absolute paths, "." and "..", and links.
#include "CaseNames.hpp"
#include "LibrarySupport.hpp"

#include "library/DropFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zultest::gsmFile;
using zultest::objectItem;
using zultest::objectRequest;

const std::string Chair = gsmFile({"length A 1"});

struct Reach {
    const char* what;
    const char* name;
    const char* secret;
    const char* directory; // nullptr: none
    bool installed;        // true: lands inside the library folder under a harmless name
};

class ObjectReach : public zultest::LibraryFixture, public ::testing::WithParamInterface<Reach> {};

TEST_P(ObjectReach, StaysInsideTheDropAndLibraryFolders) {
    const Reach& c = GetParam();
    writeDrop("ab12.gsm", Chair);
    writeFile(outsideFolder() / "x.gsm", Chair);
    writeFile(dropFolder().parent_path() / "x.gsm", Chair);
    const std::vector<std::string> outsideBefore = filesIn(outsideFolder());
    const std::vector<std::string> tmpBefore = filesIn(dropFolder().parent_path());

    std::string extra;
    if (c.directory != nullptr)
        extra = std::string(R"("directory":")") + c.directory + "\"";
    const Reply r = request(objectRequest(objectItem(c.name, c.secret, extra)));
    EXPECT_EQ(r.goOn, c.installed) << log();

    EXPECT_EQ(filesIn(outsideFolder()), outsideBefore);
    EXPECT_EQ(filesIn(dropFolder().parent_path()).size(), tmpBefore.size());
    // Every file the request made lies in the library folder, and every part's file too.
    for (const zulhost::LibPart& part : project().library.parts()) {
        const fs::path rel = fs::path(part.path).lexically_relative(libraryFolder());
        EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << part.path;
    }
    for (const std::string& f : filesUnderRoot()) {
        const bool known = f.rfind("tmp/", 0) == 0 || f.rfind("outside/", 0) == 0 ||
                           f.rfind(fs::path(libraryFolder()).lexically_relative(root()).string(), 0) == 0 ||
                           f.rfind("Applications/", 0) == 0 || f == "open-record.txt";
        EXPECT_TRUE(known) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRequest, ObjectReach,
    ::testing::Values(Reach{"secret up", "Chair.gsm", "../x", nullptr, false},
                      Reach{"secret up twice", "Chair.gsm", "../../outside/x", nullptr, false},
                      Reach{"absolute secret", "Chair.gsm", "/etc/passwd", nullptr, false},
                      Reach{"secret dot dot", "Chair.gsm", "..", nullptr, false},
                      Reach{"secret dot", "Chair.gsm", ".", nullptr, false},
                      Reach{"name up", "../../outside/y.gsm", "ab12", nullptr, true},
                      Reach{"absolute name", "/etc/y.gsm", "ab12", nullptr, true},
                      Reach{"name dot dot", "..", "ab12", nullptr, false},
                      Reach{"name with backslashes", "..\\\\..\\\\y.gsm", "ab12", nullptr, true},
                      Reach{"directory dot dot", "Chair.gsm", "ab12", "..", false},
                      Reach{"directory dot", "Chair.gsm", "ab12", ".", false},
                      Reach{"empty directory", "Chair.gsm", "ab12", "", false},
                      Reach{"directory up", "Chair.gsm", "ab12", "../../outside", true},
                      Reach{"absolute directory", "Chair.gsm", "ab12", "/etc", true},
                      Reach{"directory of backslashes", "Chair.gsm", "ab12", "..\\\\..", true}),
    zultest::NamedBy<&Reach::what>());

// Refusals before anything is logged: a secret holding "/", and a secret, name or directory
// holding a zero byte, which would hide the rest of the text from the checks.
struct Silent {
    const char* what;
    const char* item; // JSON
};

class SilentRefusal : public zultest::LibraryFixture, public ::testing::WithParamInterface<Silent> {};

TEST_P(SilentRefusal, InstallsNothingAndLogsNothing) {
    writeDrop("ab12.gsm", Chair);
    writeDrop("plain.gsm", Chair);
    writeDrop("sub/ab12.gsm", Chair);
    writeFile(outsideFolder() / "victim.gsm", Chair);
    const Reply r = request(objectRequest(GetParam().item));
    EXPECT_FALSE(r.goOn);
    EXPECT_EQ(log().rfind("IDDLE\nOBJECT\nFAIL\n", 0), 0u) << log();
    EXPECT_TRUE(project().library.parts().empty());
    EXPECT_TRUE(filesIn(libraryFolder()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRequest, SilentRefusal,
    ::testing::Values(Silent{"secret with a slash", R"({"name":"Chair.gsm","secret":"sub/ab12"})"},
                      Silent{"secret with a zero byte before a slash",
                             R"({"name":"Chair.gsm","secret":"plain\u0000/../../../outside/victim"})"},
                      Silent{"secret ending in a zero byte", R"({"name":"Chair.gsm","secret":"ab12\u0000"})"},
                      Silent{"name with a zero byte", R"({"name":"Chair.gsm\u0000.txt","secret":"ab12"})"},
                      Silent{"directory with a zero byte",
                             R"({"name":"Chair.gsm","secret":"ab12","directory":"VEL\u0000MARO"})"},
                      Silent{"directory with a zero byte before dots",
                             R"({"name":"Chair.gsm","secret":"ab12","directory":"VELMARO\u0000/../.."})"}),
    [](const ::testing::TestParamInfo<Silent>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// A subfolder "..", "." or "" is refused before the library folder is touched, and nothing
// is logged for it.
class DotSubfolder : public zultest::LibraryFixture {};

TEST_F(DotSubfolder, IsRefusedBeforeTheLibraryIsTouched) {
    writeDrop("ab12.gsm", Chair);
    for (const char* directory : {"..", ".", ""}) {
        SCOPED_TRACE(directory);
        clearLog();
        const Reply r = request(objectRequest(
            objectItem("Chair.gsm", "ab12", std::string(R"("directory":")") + directory + "\"")));
        EXPECT_FALSE(r.goOn);
        EXPECT_NE(log().find("    \"changes\": []\n}\nFAIL\n"), std::string::npos) << log();
        EXPECT_TRUE(project().library.parts().empty());
    }
    EXPECT_TRUE(filesIn(libraryFolder()).empty());
}

TEST(WholeText, ChecksEveryByteOfTheString) {
    rapidjson::Document d;
    d.Parse(R"(["ab12","a/b","a\u0000b","a\u0000/b","",7])");
    EXPECT_TRUE(DropFolder::isWholeText(d[0], '/'));
    EXPECT_FALSE(DropFolder::isWholeText(d[1], '/'));
    EXPECT_TRUE(DropFolder::isWholeText(d[1]));
    EXPECT_FALSE(DropFolder::isWholeText(d[2]));
    EXPECT_FALSE(DropFolder::isWholeText(d[3], '/'));
    EXPECT_TRUE(DropFolder::isWholeText(d[4], '/'));
    EXPECT_FALSE(DropFolder::isWholeText(d[5]));
}

class DropFolderCheck : public zultest::LibraryFixture {};

// Only a file right inside the drop folder is the drop folder's own.
TEST_F(DropFolderCheck, KnowsTheFilesOfTheDropFolderOnly) {
    writeDrop("ab12.gsm", Chair);
    writeDrop("sub/ab12.gsm", Chair);
    writeFile(outsideFolder() / "ab12.gsm", Chair);
    const auto item = [](const fs::path& path) {
        return DropFolder::classify(IO::Location(path.string().c_str()));
    };
    EXPECT_EQ(item(dropFolder() / "ab12.gsm"), DropFolder::Item::File);
    EXPECT_EQ(item(dropFolder() / "cd34.gsm"), DropFolder::Item::Missing);
    EXPECT_EQ(item(outsideFolder() / "ab12.gsm"), DropFolder::Item::Refused);
    EXPECT_EQ(item(dropFolder() / "sub" / "ab12.gsm"), DropFolder::Item::Refused);
    EXPECT_EQ(item(dropFolder() / ".." / "families" / "ab12.gsm"), DropFolder::Item::Refused);
    EXPECT_EQ(item(dropFolder() / "sub"), DropFolder::Item::Refused);
    EXPECT_EQ(item(dropFolder()), DropFolder::Item::Refused);
    EXPECT_EQ(log(), "");
}

// What is there but is no plain file is refused before the library is touched.
struct NotPlain {
    const char* what;
    void (*make)(const fs::path& file, const fs::path& outside);
};

class NotAPlainFile : public zultest::LibraryFixture, public ::testing::WithParamInterface<NotPlain> {};

TEST_P(NotAPlainFile, IsRefusedWithItsLine) {
    writeFile(outsideFolder() / "private.gsm", Chair);
    GetParam().make(dropFolder() / "ab12.gsm", outsideFolder() / "private.gsm");
    const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
    EXPECT_FALSE(r.goOn);
    EXPECT_TRUE(project().library.parts().empty());
    EXPECT_FALSE(fs::exists(libraryFolder() / "VELMARO"));
    const std::string tail =
        "}\nGDL: '" + (dropFolder() / "ab12.gsm").string() + "' is not a file of the drop folder.\nFAIL\n";
    EXPECT_NE(log().find(tail), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRequest, NotAPlainFile,
    ::testing::Values(
        NotPlain{"Link", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); }},
        NotPlain{"DanglingLink",
                 [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "none", f); }},
        NotPlain{"Folder", [](const fs::path& f, const fs::path&) { fs::create_directories(f); }},
        NotPlain{"Fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }}),
    [](const ::testing::TestParamInfo<NotPlain>& info) { return std::string(info.param.what); });

// The drop folder is read only when no other user can have put or changed its files.
class DropFolderTrust : public zultest::LibraryFixture {
protected:
    static constexpr uid_t OtherUser = 65534;

    // Gives `path` another owner; false when this machine does not allow it.
    static bool giveAway(const fs::path& path) { return lchown(path.c_str(), OtherUser, OtherUser) == 0; }

    // The request fails and the last lines are the description's end, `line` and FAIL.
    void expectRefused(const std::string& line) {
        const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
        EXPECT_FALSE(r.goOn);
        EXPECT_TRUE(project().library.parts().empty());
        EXPECT_FALSE(fs::exists(libraryFolder() / "VELMARO"));
        const std::string tail = "}\n" + line + "\nFAIL\n";
        EXPECT_NE(log().find(tail), std::string::npos) << log();
    }
    void expectInstalled() {
        const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
        EXPECT_TRUE(r.goOn) << log();
        EXPECT_EQ(readText(libraryFolder() / "VELMARO" / "Chair.gsm"), Chair);
    }
    std::string folderLine(const char* why) const {
        return "Drop folder '" + dropFolder().string() + "' is not read: " + why + ".";
    }
};

TEST_F(DropFolderTrust, AFolderOfAnotherUserIsNotRead) {
    writeDrop("ab12.gsm", Chair);
    if (!giveAway(dropFolder()))
        GTEST_SKIP() << "this machine does not let the test give the drop folder another owner";
    expectRefused(folderLine("it belongs to another user"));
}

TEST_F(DropFolderTrust, AFolderOthersMayWriteIsReadOnlyWithItsStickyBit) {
    writeDrop("ab12.gsm", Chair);
    for (const fs::perms mode : {fs::perms(0777), fs::perms(0757), fs::perms(0775)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        clearLog();
        fs::permissions(dropFolder(), mode);
        expectRefused(folderLine("group or others may write it and it has no sticky bit"));
    }
    fs::permissions(dropFolder(), fs::perms(01777));
    expectInstalled();
    fs::remove_all(libraryFolder() / "VELMARO");
    fs::permissions(dropFolder(), fs::perms(0755));
    expectInstalled();
}

TEST_F(DropFolderTrust, AFileOfAnotherUserIsNotRead) {
    writeDrop("ab12.gsm", Chair);
    fs::permissions(dropFolder(), fs::perms(01777));
    if (!giveAway(dropFolder() / "ab12.gsm"))
        GTEST_SKIP() << "this machine does not let the test give the file another owner";
    expectRefused("Drop file '" + (dropFolder() / "ab12.gsm").string() +
                  "' is not read: it belongs to another user.");
}

TEST_F(DropFolderTrust, AFolderThatIsALinkIsNotRead) {
    fs::remove(dropFolder());
    writeFile(outsideFolder() / "ab12.gsm", Chair);
    fs::create_directory_symlink(outsideFolder(), dropFolder());
    expectRefused(folderLine("it is a link"));
}

TEST_F(DropFolderTrust, AFileInPlaceOfTheFolderIsNotRead) {
    fs::remove(dropFolder());
    writeFile(dropFolder(), Chair);
    expectRefused(folderLine("it is not a folder"));
}

class Links : public zultest::LibraryFixture {};

TEST_F(Links, ALibrarySubfolderThatIsALinkIsNotWritten) {
    writeDrop("ab12.gsm", Chair);
    fs::create_directories(libraryFolder());
    fs::create_directory_symlink(outsideFolder(), libraryFolder() / "VELMARO");
    EXPECT_FALSE(request(objectRequest(objectItem("Chair.gsm", "ab12"))).goOn);
    EXPECT_TRUE(filesIn(outsideFolder()).empty());
    EXPECT_NE(log().find("Library subfolder 'VELMARO' is not a folder."), std::string::npos) << log();
}

} // namespace
