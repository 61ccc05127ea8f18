// Scenario commands that put files into the drop folder and the library folder, register
// library parts, and switch windows.
#pragma once

namespace zulhost {

void registerLibraryScenarioCommands();

} // namespace zulhost
