// The folder into which the browser application downloads object files and drawings.
#pragma once

#include "InputOutput.hpp"

#include <rapidjson/document.h>

namespace DropFolder {

// "/tmp/families" (under $ZULPLUGIN_ROOT when that is set).
IO::Location location();

enum class Item {
    File,    // a plain file right inside the drop folder
    Missing, // nothing there (or no drop folder)
    Refused, // outside the drop folder, a link, a folder or another kind of entry
};
// What `file` is; links are never followed, neither the file nor the drop folder itself.
Item classify(const IO::Location& file);

// True when `text` is a string without a zero byte over its whole length: a name that the
// add-on reads only up to its first zero would name another file.
bool textHasNoZeroByte(const rapidjson::Value& text);

} // namespace DropFolder
