// The folder into which the browser application downloads object files and drawings.
#pragma once

#include "InputOutput.hpp"

#include <rapidjson/document.h>

namespace DropFolder {

// "/tmp/families" (under $ZULPLUGIN_ROOT when that is set).
IO::Location location();

// True when `text` is a string without a zero byte over its whole length (not only up to
// its first zero byte), and without `refused` when that is not 0. Names, secrets, file
// names and directories of object and detail requests pass it before they are used.
bool isWholeText(const rapidjson::Value& text, char refused = '\0');

enum class Item {
    File,      // a plain file of the user right inside the drop folder
    Missing,   // nothing there (or no drop folder)
    Refused,   // outside the drop folder, a link, a folder or another kind of entry
    Untrusted, // a drop folder or a file that another user may have made or changed; logged
};
// What `file` is. Links are never followed, neither the file nor the drop folder itself.
// The drop folder must be a folder of the user the host runs as, writable by group or
// others only with its sticky bit, and the file must be the user's; otherwise one log line
// names the folder or the file and why, and the answer is Untrusted.
Item classify(const IO::Location& file);

} // namespace DropFolder
