// The relocation of the add-on's fixed places under one root folder, so that tests and the
// headless host run side by side without writing to /Applications. Shared by the add-on and
// the test setting; the places themselves are each side's own.
#pragma once

#include <cstdlib>
#include <string>

namespace FixedPaths {

// The environment variable that moves every fixed place under a root folder.
inline constexpr const char* RootVariable = "ZULPLUGIN_ROOT";

// Where `path` lies: the path itself, or the path under $ZULPLUGIN_ROOT when it is set and
// not empty.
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
