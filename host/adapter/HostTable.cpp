#include "HostTable.hpp"

#include <cstring>

namespace zulhost {
namespace {

API_HostTable makeRawTable() {
    API_HostTable raw{};
    raw.apiVersionWord = ZUL_API_VERSION_WORD;
    raw.tableSize = sizeof(API_HostTable);
    registerMenuCalls(raw);
    registerElementCalls(raw);
    registerPreferenceCalls(raw);
    registerUndoCalls(raw);
    registerAttributeCalls(raw);
    return raw;
}

const API_HostTable& rawTable() {
    static const API_HostTable raw = makeRawTable();
    return raw;
}

// One trampoline per call: count it, answer an injected fault, else serve it.
#define ZUL_CALL_ARGS(...) client __VA_OPT__(, ) __VA_ARGS__
#define ZUL_API_CALL(name, params, args)                                                                     \
    GSErrCode trampoline_##name ZUL_CLIENT_PARAMS params {                                                   \
        if (const auto fault = Project::current().faults.onCall("ACAPI_" #name))                             \
            return *fault;                                                                                   \
        if (rawTable().name == nullptr)                                                                      \
            return APIERR_NOTSUPPORTED;                                                                      \
        return rawTable().name(ZUL_CALL_ARGS args);                                                          \
    }
#include "APICalls.inc"
#undef ZUL_CALL_ARGS

API_HostTable makePublicTable() {
    API_HostTable table{};
    table.apiVersionWord = ZUL_API_VERSION_WORD;
    table.tableSize = sizeof(API_HostTable);
#define ZUL_API_CALL(name, params, args) table.name = &trampoline_##name;
#include "APICalls.inc"
    return table;
}

} // namespace

const API_HostTable* hostTable() {
    static const API_HostTable table = makePublicTable();
    return &table;
}

void* hostClient() {
    static int client = 0;
    return &client;
}

Guid toModelGuid(const API_Guid& guid) {
    static_assert(sizeof(API_Guid) == sizeof(Guid));
    Guid g{};
    std::memcpy(g.data(), &guid, g.size());
    return g;
}

API_Guid toApiGuid(const Guid& guid) {
    API_Guid g{};
    std::memcpy(&g, guid.data(), sizeof g);
    return g;
}

} // namespace zulhost
