/*
 * Puts a path under the root folder from the environment, if one is set: "/r//" and "/a" give
 * "/r/a".
 */
#include "shell/FixedPaths.hpp"

#include <cstdlib>

namespace FixedPaths {

std::string Place(const char* path) {
    const char* root = std::getenv(RootVariable);
    if (root == nullptr || *root == '\0')
        return path;
    std::string placed = root;
    while (!placed.empty() && placed.back() == '/')
        placed.pop_back();
    return placed + path;
}

} // namespace FixedPaths
