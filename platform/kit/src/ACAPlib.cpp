// Stand-in for the kit's static glue: binding, the four forwarders, the client pointer,
// the bundle's resource file, and the routing of every API call through the host's table.
#include "ACAPinc.h"
#include "APIHostTable.h"
#include "GSRootControl.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Null until SetImportedFuncAddrs accepts a table, and null again once it is given null. The
// forwarders and the generated API calls test it before they go further.
const API_HostTable* gTable = nullptr;
// First argument of the host calls made through ZUL_API_CALL. It is cleared after FreeData and
// when the table is withdrawn.
void* gClient = nullptr;

// The bundle's own resource file: the bundle's path with the extension ".rsrc".
class OwnResources {
public:
    OwnResources() {
        Dl_info info{};
        // dladdr finds the loaded image that holds the given address, so the path is that of the
        // binary containing this code. On failure module_ stays null.
        if (dladdr(reinterpret_cast<void*>(&GetExportedFuncAddrs), &info) == 0 || info.dli_fname == nullptr)
            return;
        bundlePath_ = info.dli_fname;
        std::string path = bundlePath_;
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        // A dot counts only after the last slash: "/a.b/Tool" becomes "/a.b/Tool.rsrc", and
        // "/a.b/Tool.x" gives the same.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            path.erase(dot);
        path += ".rsrc";
        std::string error;
        module_ = GSRootControl::OpenResourceModule(path.c_str(), &error);
    }
    ~OwnResources() { GSRootControl::CloseResourceModule(module_); }
    // A copy would make two destructors close the same module.
    OwnResources(const OwnResources&) = delete;
    OwnResources& operator=(const OwnResources&) = delete;

    GSResModule module() const { return module_; }

private:
    std::string bundlePath_;
    GSResModule module_ = nullptr;
};

OwnResources gOwnResources;

API_AddonType CheckEnvironmentForwarder(API_EnvirParams* envir) {
    if (gTable == nullptr)
        return APIAddon_DontRegister;
    return CheckEnvironment(envir);
}

GSErrCode RegisterInterfaceForwarder() {
    if (gTable == nullptr)
        return APIERR_GENERAL;
    return RegisterInterface();
}

GSErrCode InitializeForwarder(void* client) {
    if (gTable == nullptr)
        return APIERR_GENERAL;
    // Stored before Initialize, because API calls made inside it already pass gClient.
    gClient = client;
    return Initialize();
}

GSErrCode FreeDataForwarder() {
    if (gTable == nullptr)
        return APIERR_GENERAL;
    // The client is still set here, so FreeData can call the API; its result is held until the
    // pointer is cleared.
    const GSErrCode err = FreeData();
    gClient = nullptr;
    return err;
}

} // namespace

extern "C" __attribute__((visibility("default"))) GSErrCode GetExportedFuncAddrs(API_AddonExports* exports) {
    if (exports == nullptr)
        return APIERR_BADPARS;
    exports->apiVersionWord = ZUL_API_VERSION_WORD;
    exports->apiRelease = ZUL_API_RELEASE;
    exports->hostVersion = ZUL_HOST_VERSION;
    exports->checkEnvironment = &CheckEnvironmentForwarder;
    exports->registerInterface = &RegisterInterfaceForwarder;
    exports->initialize = &InitializeForwarder;
    exports->freeData = &FreeDataForwarder;
    return NoError;
}

extern "C" __attribute__((visibility("default"))) GSErrCode SetImportedFuncAddrs(const API_HostTable* table) {
    // Null skips the check, since it means unbinding. A table with another version or size is
    // refused and the earlier binding stays.
    if (table != nullptr &&
        (table->apiVersionWord != ZUL_API_VERSION_WORD || table->tableSize != sizeof(API_HostTable)))
        return APIERR_GENERAL;
    // The pointer is kept, not a copy, so the table must outlive the binding.
    gTable = table;
    if (table == nullptr)
        gClient = nullptr;
    return NoError;
}

GSResModule ACAPI_GetOwnResModule() {
    return gOwnResources.module();
}

#if ZUL_HOST_VERSION <= 20
GSErrCode ACAPI_Resource_GetLocStr(char* str, short resID, short index, GSResModule resModule) {
    if (str == nullptr)
        return APIERR_BADPARS;
    const std::vector<std::string>* list = GSRootControl::FindStringList(resModule, resID);
    // Indexes start at 1: with three strings, 3 reads element 2. Index 0 would pass the size test,
    // hence the separate lower bound.
    if (list == nullptr || index < 1 || static_cast<size_t>(index) > list->size())
        return APIERR_BADID;
    // The resource file holds UTF-8; the host's 8-bit texts are of its default code.
    const GS::UniString text((*list)[index - 1].c_str(), CC_UTF8);
    CHTruncate(text.ToCStr(0, MaxUSize, CC_Default).Get(), str, API_ResStrLen);
    return NoError;
}
#endif

// __VA_OPT__ adds the comma only if arguments follow: () becomes (gClient), and (a, b) becomes
// (gClient, a, b).
#define ZUL_CALL_ARGS(...) gClient __VA_OPT__(, ) __VA_ARGS__
#define ZUL_API_CALL(name, params, args)                                                                     \
    GSErrCode ACAPI_##name params {                                                                          \
        if (gTable == nullptr || gTable->name == nullptr)                                                    \
            return APIERR_NOTSUPPORTED;                                                                      \
        return gTable->name(ZUL_CALL_ARGS args);                                                             \
    }
#include "APICalls.inc"
