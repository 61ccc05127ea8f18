// What the browser application and the package that installs it know on their own, written
// here and never taken from the add-on's headers, so that a slip in the add-on's copy shows as
// a difference. Under $ZULPLUGIN_ROOT each lies under that folder (RootRelocation.hpp).
#pragma once

namespace BrowserFacts {

// The pipe by which the browser finds the add-on.
inline constexpr const char* Pipe = "/tmp/myfifo_V3lm4r0Z8q2Lx7Kp_velmaro";
// Where the browser drops the files it downloads.
inline constexpr const char* DropFolder = "/tmp/families";
// Where the package installs the browser application, and the add-on's configuration folder
// beside it.
inline constexpr const char* Application = "/Applications/VELMARO BIM Plugin/cefsimple.app";
inline constexpr const char* ConfigFolder = "/Applications/VELMARO BIM Plugin/ac-conf/";

} // namespace BrowserFacts
