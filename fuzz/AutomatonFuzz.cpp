// One input is one message (tag included) to the request automaton, over the headless
// host's project model with its API table installed, handlers included. The drop folder and
// the library folder lie in a temporary root; no input may write outside them, or leave a
// host handle or a file descriptor open.
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "FixedPaths.hpp"
#include "ifc/selectioncollector.hpp"

#include "APIHostTable.h"
#include "GSRoot.hpp"
#include "GSRootControl.hpp"
#include "HostTable.hpp"
#include "Project.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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

namespace {

// A project an apply has work in: a building material and a composite of the names the seeds
// use, walls, a slab, a roof and a shell, one wall in a detail reached through its section
// element, all recorded as a catalog launch records them.
void makeProject() {
    zulhost::Project& project = zulhost::Project::current();
    project.reset();
    Int32 index = 0;
    for (const auto& [kind, name] : {std::pair{zulhost::AttrKind::BuildingMaterial, "Cihla"},
                                     std::pair{zulhost::AttrKind::Composite, "Stena"}}) {
        zulhost::Attribute a;
        a.kind = kind;
        a.name = name;
        a.flags = 15;
        a.data = zulhost::defaultData(kind);
        project.attributes.add(a, &index);
    }
    const Int32 detail = project.databases.add(zulhost::DatabaseType::Detail, "Detail", "D-1");
    const Int32 types[] = {zulhost::ElemType::Wall, zulhost::ElemType::Slab, zulhost::ElemType::Roof,
                           zulhost::ElemType::Shell, zulhost::ElemType::Wall};
    for (Int32 type : types) {
        zulhost::Element e;
        e.type = type;
        project.addElement(e, nullptr);
    }
    zulhost::Element hidden;
    hidden.database = detail;
    project.addElement(hidden, nullptr);
    zulhost::Element section;
    section.type = zulhost::ElemType::SectElem;
    section.database = detail;
    section.parent = project.elementOrder().back();
    project.addElement(section, nullptr);
    project.findElement(project.elementOrder().front())->ifcAttributes = {
        {"Name", "IfcLabel", "a", true, false}, {"Name", "IfcText", "b", true, false}};
    project.selection = project.elementOrder();
    SelectionCollector::selectionData.clear();
    SelectionCollector::collect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    makeProject();
    std::error_code ec;
    fs::remove_all(zulhost::Project::current().library.folder(), ec);
    const size_t descriptors = openDescriptors();
    const size_t liveHandles = GSRootControl::LiveHandleCount();
    const size_t livePtrs = GSRootControl::LivePtrCount();
    IPC_ZUL44_::CommunicationPushdownAutomaton automaton;
    const std::string message(reinterpret_cast<const char*>(data), size);
    char* answer = nullptr;
    int length = 0;
    automaton(message, answer, length);
    if (answer != nullptr)
        GS_free(answer);
    // Every handle and block of host memory the request made is freed again, no descriptor
    // stays open and nothing is written outside the fuzzer's folders.
    if (GSRootControl::LiveHandleCount() != liveHandles || GSRootControl::LivePtrCount() != livePtrs ||
        !zulhost::Project::current().attributes.unreleasedDefinitions().empty() ||
        !zulhost::Project::current().leaks().empty() || openDescriptors() != descriptors ||
        filesOutside() != gOutside)
        std::abort();
    return 0;
}
