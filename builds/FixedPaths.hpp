// The add-on's fixed places outside the host, shared by the add-on, the headless host and
// the stand-ins. With the environment variable ZULPLUGIN_ROOT set and not empty, every one of
// them lies under that folder instead.
#pragma once

#include <cstdlib>
#include <string>

namespace FixedPaths {

// The configuration folder.
inline constexpr const char* ConfigFolder = "/Applications/VELMARO BIM Plugin/ac-conf/";
// The browser application; the launch line names it as it stands.
inline constexpr const char* BrowserApplication = "/Applications/VELMARO BIM Plugin/cefsimple.app";
// The pipe shared with the browser application.
inline constexpr const char* Pipe = "/tmp/myfifo_V3lm4r0Z8q2Lx7Kp_velmaro";
// Where the browser application drops downloaded files.
inline constexpr const char* DropFolder = "/tmp/families";

// The environment variable that moves every fixed place under a root folder.
inline constexpr const char* RootVariable = "ZULPLUGIN_ROOT";

// The headless host's special folder 13, the project's library folder.
inline constexpr const char* HostLibraryFolder = "/Users/Shared/ZulHost/Project Library";

// Where the add-on finds `path`: the path itself, or the path under $ZULPLUGIN_ROOT.
inline std::string Place(const char* path) {
    const char* root = std::getenv(RootVariable);
    if (root == nullptr || *root == '\0')
        return path;
    std::string placed = root;
    while (!placed.empty() && placed.back() == '/')
        placed.pop_back();
    return placed + path;
}

} // namespace FixedPaths
