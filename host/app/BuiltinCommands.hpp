// The host's own scenario commands: bundles, configuration, elements, selection, menus,
// alerts, faults, dumps.
#pragma once

namespace zulhost {

void registerBuiltinScenarioCommands();

} // namespace zulhost
