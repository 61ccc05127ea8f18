// One input is one message (tag included) to the request automaton, over the headless
// host's project model with its API table installed, handlers included.
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "ifc/selectioncollector.hpp"
#include "shell/FixedPaths.hpp"

#include "APIHostTable.h"
#include "GSRoot.hpp"
#include "GSRootControl.hpp"
#include "HostTable.hpp"
#include "Project.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Fixed places under a folder of the fuzzer's own.
    static char root[] = "/tmp/zulfuzz-XXXXXX";
    if (mkdtemp(root) != nullptr) {
        mkdir((std::string(root) + "/tmp").c_str(), 0700);
        setenv(FixedPaths::RootVariable, root, 1);
    }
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
    const size_t liveHandles = GSRootControl::LiveHandleCount();
    const size_t livePtrs = GSRootControl::LivePtrCount();
    IPC_ZUL44_::CommunicationPushdownAutomaton automaton;
    const std::string message(reinterpret_cast<const char*>(data), size);
    char* answer = nullptr;
    int length = 0;
    automaton(message, answer, length);
    if (answer != nullptr)
        GS_free(answer);
    // Every handle and block of host memory the request made is freed again.
    if (GSRootControl::LiveHandleCount() != liveHandles || GSRootControl::LivePtrCount() != livePtrs ||
        !zulhost::Project::current().attributes.unreleasedDefinitions().empty())
        std::abort();
    return 0;
}
