#include "HostTable.hpp"

#include "GSRootControl.hpp"

#include <cstring>
#include <map>
#include <tuple>
#include <utility>

namespace zulhost {
namespace {

std::map<std::pair<Multiplexed, GSType>, SelectorCall>& selectors() {
    static std::map<std::pair<Multiplexed, GSType>, SelectorCall> table;
    return table;
}

GSErrCode dispatch(Multiplexed family, GSType code, void* par1, void* par2, void* par3) {
    const auto it = selectors().find({family, code});
    return it == selectors().end() ? APIERR_NOTSUPPORTED : it->second(par1, par2, par3);
}

template <Multiplexed family> GSErrCode multiplexed(void*, GSType code, void* par1, void* par2, void* par3) {
    return dispatch(family, code, par1, par2, par3);
}

API_HostTable makeRawTable() {
    API_HostTable raw{};
    raw.apiVersionWord = ZUL_API_VERSION_WORD;
    raw.tableSize = sizeof(API_HostTable);
    registerMenuCalls(raw);
    registerElementCalls(raw);
    registerPreferenceCalls(raw);
    registerUndoCalls(raw);
    registerAttributeCalls(raw);
    registerDatabaseCalls(raw);
    registerAlerts();
    registerWindowCalls(raw);
    registerLibraryCalls(raw);
    registerModuleCalls(raw);
    raw.Goodies = &multiplexed<Multiplexed::Goodies>;
    raw.Database = &multiplexed<Multiplexed::Database>;
    raw.Automate = &multiplexed<Multiplexed::Automate>;
    raw.Environment = &multiplexed<Multiplexed::Environment>;
    return raw;
}

const API_HostTable& rawTable() {
    static const API_HostTable raw = makeRawTable();
    return raw;
}

enum class CallId {
#define ZUL_API_CALL(name, params, args) name,
#include "APICalls.inc"
};

// The qualifier that a fault may name beside the call: the selector of a multiplexed call,
// the attribute type of an attribute call; empty for the others.
template <CallId id, typename... A> std::string qualifierOf(const A&... args) {
    if constexpr (id == CallId::Goodies || id == CallId::Database || id == CallId::Automate ||
                  id == CallId::Environment) {
        return selectorText(std::get<0>(std::tie(args...)));
    } else if constexpr (id == CallId::Attribute_Create || id == CallId::Attribute_CreateExt ||
                         id == CallId::Attribute_Get) {
        const auto* attribute = std::get<0>(std::tie(args...));
        return attribute != nullptr ? attributeTypeText(attribute->header.typeID) : std::string();
    } else if constexpr (id == CallId::Attribute_Search || id == CallId::Attribute_Delete) {
        const auto* head = std::get<0>(std::tie(args...));
        return head != nullptr ? attributeTypeText(head->typeID) : std::string();
    } else if constexpr (id == CallId::Attribute_GetNum || id == CallId::Attribute_GetDefExt) {
        return attributeTypeText(std::get<0>(std::tie(args...)));
    } else {
        return {};
    }
}

// Calls that release what they are given: a fault set on one answers its code, but the host
// releases all the same, so that the fault never reads as the add-on's leak.
template <CallId id, typename... A> bool releases(const A&... args) {
    if constexpr (id == CallId::DisposeAttrDefsHdls || id == CallId::DisposeAttrDefsHdlsExt ||
                  id == CallId::DisposeAddParHdl || id == CallId::DisposeElemMemoHdls) {
        return true;
    } else if constexpr (id == CallId::Goodies) {
        const GSType code = std::get<0>(std::tie(args...));
        return code == APIAny_FreeMDCLParameterListID || code == APIAny_CloseParametersID;
    } else {
        return false;
    }
}

thread_local int hostAllocations = 0;

// One trampoline per call: count it, answer an injected fault, else serve it.
#define ZUL_CALL_ARGS(...) client __VA_OPT__(, ) __VA_ARGS__
#define ZUL_API_CALL(name, params, args)                                                                     \
    GSErrCode trampoline_##name ZUL_CLIENT_PARAMS params {                                                   \
        (void)client;                                                                                        \
        if (const auto fault =                                                                               \
                Project::current().faults.onCall("ACAPI_" #name, qualifierOf<CallId::name> args)) {          \
            if (releases<CallId::name> args && rawTable().name != nullptr)                                   \
                rawTable().name(ZUL_CALL_ARGS args);                                                         \
            return *fault;                                                                                   \
        }                                                                                                    \
        if (rawTable().name == nullptr)                                                                      \
            return APIERR_NOTSUPPORTED;                                                                      \
        return rawTable().name(ZUL_CALL_ARGS args);                                                          \
    }
#include "APICalls.inc"
#undef ZUL_CALL_ARGS

// Allocations of the add-on answer an injected fault ("BMAllocateHandle", ...) with no memory.
// They are counted only while a rule of theirs is set: memory is also allocated off the
// host's thread (benchmarks, the browser side of tests), where no rule is ever set.
bool memoryFault(const char* call, void*) {
    Faults& faults = Project::current().faults;
    if (hostAllocations > 0 || faults.rule(call) == nullptr)
        return false;
    return faults.onCall(call).has_value();
}

API_HostTable makePublicTable() {
    rawTable(); // every domain registered before the first call
    GSRootControl::SetMemoryFaultHook(&memoryFault, nullptr);
    API_HostTable table{};
    table.apiVersionWord = ZUL_API_VERSION_WORD;
    table.tableSize = sizeof(API_HostTable);
#define ZUL_API_CALL(name, params, args) table.name = &trampoline_##name;
#include "APICalls.inc"
    return table;
}

} // namespace

HostAllocation::HostAllocation() {
    ++hostAllocations;
}

HostAllocation::~HostAllocation() {
    --hostAllocations;
}

void registerSelector(Multiplexed family, GSType code, SelectorCall call) {
    selectors()[{family, code}] = call;
}

std::string selectorText(GSType code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[static_cast<size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    return text;
}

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
