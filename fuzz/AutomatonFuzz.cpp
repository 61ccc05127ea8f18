// One input is one message (tag included) to the request automaton, over the headless
// host's project model with its API table installed, handlers included. The drop folder and
// the library folder lie in a temporary root; no input may write outside them, or leave a
// host handle or a file descriptor open.
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "FixedPaths.hpp"

#include "APIHostTable.h"
#include "GSRoot.hpp"
#include "HostTable.hpp"
#include "Project.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

char gRoot[] = "/tmp/zulfuzz-XXXXXX";

// Files that object and detail requests of the corpus name.
void fillDropFolder() {
    const fs::path drop = FixedPaths::Place(FixedPaths::DropFolder);
    std::error_code ec;
    fs::create_directories(drop, ec);
    std::ofstream(drop / "ab12.gsm") << "ZULGSM 1\nparam length A 1\nparam string mat Dub\nend\n";
    std::ofstream(drop / "bad.gsm") << "not a part";
    std::ofstream(drop / "d.dwg") << "AC1027\nLINE 0 0 1 1\n";
    fs::create_symlink(fs::path(gRoot) / "outside" / "private.gsm", drop / "link.gsm", ec);
}

// Everything under the root outside the fixed places and the library folder.
size_t filesOutside() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(gRoot, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(gRoot).string();
        if (rel.rfind("tmp", 0) != 0 && rel.rfind("Users", 0) != 0)
            ++n;
    }
    return n;
}

size_t openDescriptors() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

size_t gOutside = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Fixed places under a folder of the fuzzer's own.
    if (mkdtemp(gRoot) != nullptr) {
        mkdir((std::string(gRoot) + "/tmp").c_str(), 0700);
        mkdir((std::string(gRoot) + "/outside").c_str(), 0700);
        std::ofstream(std::string(gRoot) + "/outside/private.gsm") << "ZULGSM 1\nend\n";
        setenv(FixedPaths::RootVariable, gRoot, 1);
        fillDropFolder();
    }
    gOutside = filesOutside();
    SetImportedFuncAddrs(zulhost::hostTable());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zulhost::Project::current().reset();
    std::error_code ec;
    fs::remove_all(zulhost::Project::current().library.folder(), ec);
    const size_t descriptors = openDescriptors();
    IPC_ZUL44_::CommunicationPushdownAutomaton automaton;
    const std::string message(reinterpret_cast<const char*>(data), size);
    char* answer = nullptr;
    int length = 0;
    automaton(message, answer, length);
    if (answer != nullptr)
        GS_free(answer);
    if (!zulhost::Project::current().leaks().empty() || openDescriptors() != descriptors ||
        filesOutside() != gOutside)
        std::abort();
    return 0;
}
