// One input is one message (tag included) to the request automaton, over the headless
// host's project model with its API table installed, handlers included.
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "FixedPaths.hpp"

#include "APIHostTable.h"
#include "GSRoot.hpp"
#include "HostTable.hpp"
#include "Project.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zulhost::Project::current().reset();
    IPC_ZUL44_::CommunicationPushdownAutomaton automaton;
    const std::string message(reinterpret_cast<const char*>(data), size);
    char* answer = nullptr;
    int length = 0;
    automaton(message, answer, length);
    if (answer != nullptr)
        GS_free(answer);
    return 0;
}
