/*
 * Takes one add-on bundle through its life inside the host process and writes out the project it
 * worked on. Loading opens the library, exchanges function tables with it, compares API versions,
 * and only then lets the bundle run its environment check, interface registration and
 * initialization. What those calls answer is recorded in the current project, so a later dump
 * shows it. Unloading asks the bundle to free its data, takes the host's table back and drops the
 * project's references before the library is closed.
 */
#include "HostSession.hpp"

#include "HostTable.hpp"
#include "Project.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace zulhost {
namespace {

// The longest result, such as "0xFFFFFFFF", takes 11 bytes with its terminator, so 16 are enough.
std::string hex(UInt32 word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", word);
    return text;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The add-on's name and description as the environment record of this version holds them.
void readAddOnInfo(const API_EnvirParams& envir, AddOnInfo* info) {
#if ZUL_HOST_VERSION <= 20
    // 8-bit texts of the host's default code.
    const auto text = [](const char(&field)[API_ResStrLen]) {
        // The length is bounded by the field's size because a text that fills the whole array has
        // no terminator to stop at.
        const GS::UniString s(field, static_cast<USize>(strnlen(field, sizeof field)), CC_Default);
        return std::string(s.ToCStr(0, MaxUSize, CC_UTF8).Get());
    };
    info->name = text(envir.addOnInfo.name);
    info->description = text(envir.addOnInfo.description);
#else
    info->name = envir.addOnInfo.name.ToCStr(0, MaxUSize, CC_UTF8).Get();
    info->description = envir.addOnInfo.description.ToCStr(0, MaxUSize, CC_UTF8).Get();
#endif
}

} // namespace

std::string programName() {
    return "zulhost" + std::to_string(ZUL_HOST_VERSION);
}

HostSession& HostSession::instance() {
    static HostSession session;
    return session;
}

bool HostSession::load(const std::string& path, std::string* error) {
    // handle_ and exports_ describe a single bundle, so a second load has to wait for the unload.
    if (handle_ != nullptr) {
        *error = "a bundle is loaded already; unload it first";
        return false;
    }
    const std::string name = baseName(path);
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a scenario. The
    // bundle's static initializers run inside this call, before the version check below.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may answer null, which must not be appended to a string.
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    auto getExports = reinterpret_cast<GetExportedFuncAddrsProc>(dlsym(handle, "GetExportedFuncAddrs"));
    auto setImports = reinterpret_cast<SetImportedFuncAddrsProc>(dlsym(handle, "SetImportedFuncAddrs"));
    API_AddonExports exports{};
    // The order of the tests matters: getExports is called only when both symbols were found.
    if (getExports == nullptr || setImports == nullptr || getExports(&exports) != NoError) {
        *error = name + " does not export the binding functions of an add-on";
        dlclose(handle);
        return false;
    }
    // The versions are compared before the host's table is handed over, so a bundle built for
    // another API is closed without receiving it.
    if (exports.apiVersionWord != static_cast<UInt32>(ZUL_API_VERSION_WORD)) {
        *error = name + " was built for API " + hex(exports.apiVersionWord) + " (host " +
                 std::to_string(exports.hostVersion) + "); this host serves " +
                 hex(static_cast<UInt32>(ZUL_API_VERSION_WORD)) + " (host " +
                 std::to_string(ZUL_HOST_VERSION) + ")";
        dlclose(handle);
        return false;
    }
    if (setImports(hostTable()) != NoError) {
        *error = name + " refused the host's API table";
        dlclose(handle);
        return false;
    }
    // The members are set only after every refusal is past; the failures above close the local
    // handle and leave the session unloaded.
    handle_ = handle;
    exports_ = exports;

    Project& project = Project::current();
    project.addOn = AddOnInfo{};
    project.addOn.bundle = name;
    // This record carries data both ways: the host fills in serverInfo, and addOnInfo is read back
    // after the call.
    API_EnvirParams envir{};
    envir.serverInfo.serverApplication = serverApplication;
    envir.serverInfo.mainVersion = ZUL_HOST_VERSION;
    envir.serverInfo.releaseVersion = ZUL_API_RELEASE;
    project.addOn.checkEnvironment = exports_.checkEnvironment(&envir);
    readAddOnInfo(envir, &project.addOn);
    if (project.addOn.checkEnvironment == APIAddon_DontRegister) {
        // The host does not go on with an add-on that declines.
        std::cerr << programName() << ": " << name << " declined to run (CheckEnvironment answered 0)\n";
        // A decline counts as a successful load: the bundle is closed and the state tells the
        // outcome, while loaded() answers false and another load may follow.
        setImports(nullptr);
        dlclose(handle_);
        handle_ = nullptr;
        project.addOn.state = "declined";
        return true;
    }
    project.addOn.state = "loaded";
    project.addOn.registerInterface = exports_.registerInterface();
    project.addOn.initialize = exports_.initialize(hostClient());
    if (verbose)
        std::cerr << programName() << ": loaded " << name << "\n";
    return true;
}

bool HostSession::unload() {
    if (handle_ == nullptr)
        return false;
    Project& project = Project::current();
    // FreeData runs while the bundle still has the host's table, which is withdrawn just below.
    project.addOn.freeData = exports_.freeData();
    auto setImports = reinterpret_cast<SetImportedFuncAddrsProc>(dlsym(handle_, "SetImportedFuncAddrs"));
    if (setImports != nullptr)
        setImports(nullptr);
    // The handlers point into the bundle: they go before it does.
    project.forgetAddOn();
    dlclose(handle_);
    handle_ = nullptr;
    // The saved function pointers lead into the closed library, so they are cleared along with the
    // handle.
    exports_ = API_AddonExports{};
    project.addOn.state = "unloaded";
    return true;
}

bool HostSession::writeDump(const std::string& path, std::string* error) {
    Project& project = Project::current();
    // The record is taken before the text is made, so that the dump includes it.
    if (!openRecord.empty())
        project.takeOpenRecord(openRecord);
    const std::string text = project.toJsonText();
    if (path.empty()) {
        std::cout << text;
        std::cout.flush();
        return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.good()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace zulhost
