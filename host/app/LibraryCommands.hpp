// Scenario commands that put files into the drop folder and the library folder, and
// register library parts.
#pragma once

namespace zulhost {

void registerLibraryScenarioCommands();

} // namespace zulhost
