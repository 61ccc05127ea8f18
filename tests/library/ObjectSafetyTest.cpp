// Nothing an object request names reaches outside the drop folder and the library folder:
// traversal in name, secret and directory, absolute paths, "." and "..", and links.
#include "CaseNames.hpp"
#include "LibrarySupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zultest::gsmFile;
using zultest::objectItem;
using zultest::objectRequest;

// Sends requests whose name, secret or directory points elsewhere, or that meet a link on their
// way, and checks where files end up. The parameterised test first plants real gsm files where a
// climbing path would arrive, so that an escape would find something to copy, then compares folder
// listings and looks at each part and each file under the root. The link tests swap one expected
// file or folder for something else before the request, so the swap has to come first.
const std::string Chair = gsmFile({"length A 1"});

// The name, secret and directory are pasted into JSON, so a backslash needs a JSON escape on top
// of the C++ one: four in the source are one in the parsed value.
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
    // Targets for the climbing secrets: "../../outside/x" would reach this file and "../x" the one
    // beside the drop folder. Without them such a request would fail merely because nothing is
    // there.
    writeFile(outsideFolder() / "x.gsm", Chair);
    writeFile(dropFolder().parent_path() / "x.gsm", Chair);
    // Both listings are taken after the planting, so a difference can only come from the request.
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
        // lexically_relative gives an empty path when there is no relative form and one starting
        // with ".." when the file lies elsewhere; both count as outside. It compares the text of
        // the paths and does not follow links.
        const fs::path rel = fs::path(part.path).lexically_relative(libraryFolder());
        EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << part.path;
    }
    for (const std::string& f : filesUnderRoot()) {
        // The tmp and outside folders pass here because their listings were compared above. What
        // remains has to lie in the library folder or be one of the host's own files.
        const bool known = f.rfind("tmp/", 0) == 0 || f.rfind("outside/", 0) == 0 ||
                           f.rfind(fs::path(libraryFolder()).lexically_relative(root()).string(), 0) == 0 ||
                           f.rfind("Applications/", 0) == 0 || f == "open-record.txt";
        EXPECT_TRUE(known) << f;
    }
}

// A secret is never cleaned: one that is not a plain name fails the request. Names and directories
// are cleaned first, so with its slashes turned into hyphens "../../outside" is one odd folder
// name inside the library and the import succeeds. The directories "..", "." and "" have nothing
// to replace and are refused.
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

class Links : public zultest::LibraryFixture {};

TEST_F(Links, ALinkInTheDropFolderIsNeverFollowed) {
    writeFile(outsideFolder() / "private.gsm", Chair);
    // The target is a proper gsm file, so the refusal can only be due to the link.
    fs::create_symlink(outsideFolder() / "private.gsm", dropFolder() / "ab12.gsm");
    const Reply r = request(objectRequest(objectItem("Chair.gsm", "ab12")));
    EXPECT_FALSE(r.goOn);
    EXPECT_TRUE(project().library.parts().empty());
    EXPECT_FALSE(fs::exists(libraryFolder() / "VELMARO" / "Chair.gsm"));
    EXPECT_NE(log().find("is not a file of the drop folder."), std::string::npos) << log();
}

TEST_F(Links, ADropFolderThatIsALinkIsNotUsed) {
    // fs::remove deletes a directory only when it is empty, so nothing may be dropped before this
    // line. The name has to be free before the link can take it.
    fs::remove(dropFolder());
    // Through the link this file has exactly the name the secret asks for, which leaves the linked
    // folder as the only reason to refuse.
    writeFile(outsideFolder() / "ab12.gsm", Chair);
    fs::create_directory_symlink(outsideFolder(), dropFolder());
    EXPECT_FALSE(request(objectRequest(objectItem("Chair.gsm", "ab12"))).goOn);
    EXPECT_TRUE(project().library.parts().empty());
}

TEST_F(Links, ALibrarySubfolderThatIsALinkIsNotWritten) {
    writeDrop("ab12.gsm", Chair);
    // The parent has to exist before the link can be made in it.
    fs::create_directories(libraryFolder());
    fs::create_directory_symlink(outsideFolder(), libraryFolder() / "VELMARO");
    EXPECT_FALSE(request(objectRequest(objectItem("Chair.gsm", "ab12"))).goOn);
    // A copy that went through the link would show up here.
    EXPECT_TRUE(filesIn(outsideFolder()).empty());
    EXPECT_NE(log().find("Library subfolder 'VELMARO' is not a folder."), std::string::npos) << log();
}

// The name exists in the drop folder but is not a regular file, so existence alone must not be
// enough.
TEST_F(Links, AFolderNamedLikeTheFileIsNotCopied) {
    fs::create_directories(dropFolder() / "ab12.gsm");
    EXPECT_FALSE(request(objectRequest(objectItem("Chair.gsm", "ab12"))).goOn);
    EXPECT_TRUE(project().library.parts().empty());
}

} // namespace
