// The add-on's fixed places outside the host. With the environment variable ZULPLUGIN_ROOT set
// and not empty, every one of them lies under that folder instead (RootRelocation.hpp).
#pragma once

#include "RootRelocation.hpp"

namespace FixedPaths {

// The configuration folder.
inline constexpr const char* ConfigFolder = "/Applications/VELMARO BIM Plugin/ac-conf/";
// The browser application; the launch line names it as it stands.
inline constexpr const char* BrowserApplication = "/Applications/VELMARO BIM Plugin/cefsimple.app";
// The pipe shared with the browser application.
inline constexpr const char* Pipe = "/tmp/myfifo_V3lm4r0Z8q2Lx7Kp_velmaro";
// Where the browser application drops downloaded files.
inline constexpr const char* DropFolder = "/tmp/families";

} // namespace FixedPaths
