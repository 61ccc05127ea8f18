/*
 * Prepares folders and files for the library tests, builds the request JSON and sends it through
 * the fixture's automaton. `SetUp` must run first, as it creates the drop and outside folders
 * under the test's root. A test then usually writes a drop file, sends a request built by
 * `objectItem` and `objectRequest`, and reads back the library folder.
 */
#include "LibrarySupport.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zultest {

namespace fs = std::filesystem;

void LibraryFixture::SetUp() {
    HostFixture::SetUp();
    std::error_code ec;
    fs::create_directories(dropFolder(), ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::create_directories(outsideFolder(), ec);
    ASSERT_FALSE(ec) << ec.message();
}

fs::path LibraryFixture::dropFolder() const {
    return fs::path(root()) / "tmp" / "families";
}

fs::path LibraryFixture::libraryFolder() const {
    return zulhost::Project::current().library.folder();
}

fs::path LibraryFixture::outsideFolder() const {
    return fs::path(root()) / "outside";
}

void LibraryFixture::writeFile(const fs::path& path, const std::string& content) {
    // The error code is not checked here, because a missing parent folder makes the stream check
    // below fail.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void LibraryFixture::writeDrop(const std::string& name, const std::string& content) {
    writeFile(dropFolder() / name, content);
}

// A file that cannot be opened reads as an empty string.
std::string LibraryFixture::readText(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> LibraryFixture::filesIn(const fs::path& folder) const {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // `is_directory` follows links, so the link test comes first to list a link to a folder as
        // well.
        if (it->is_symlink(ec) || !it->is_directory(ec))
            files.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> LibraryFixture::filesUnderRoot() const {
    return filesIn(root());
}

LibraryFixture::Reply LibraryFixture::request(const std::string& json) {
    Reply reply;
    char* answer = nullptr;
    int length = 0;
    reply.goOn = automaton_("123456789" + json, answer, length);
    // The answer's buffer belongs to the caller and is freed after copying; without one,
    // `reply.answer` stays empty.
    if (answer != nullptr) {
        reply.answer = answer;
        GS_free(answer);
    }
    return reply;
}

std::string gsmFile(const std::vector<std::string>& params) {
    std::string text = "ZULGSM 1\n";
    for (const std::string& p : params)
        text += "param " + p + "\n";
    return text + "end\n";
}

std::string dwgFile(const std::string& body) {
    return "AC1027\n" + body;
}

std::string objectRequest(const std::string& gsm) {
    return R"({"data":{"plugin_data":{"archicad":{"gsm":)" + gsm + "}}}}";
}

// `extra` is a ready `"key":value` text, and nothing is escaped.
std::string objectItem(const std::string& name, const std::string& secret, const std::string& extra) {
    return R"({"name":")" + name + R"(","secret":")" + secret + "\"" + (extra.empty() ? "" : "," + extra) +
           "}";
}

} // namespace zultest
