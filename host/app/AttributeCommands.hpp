// Scenario commands that make pens and attributes.
#pragma once

namespace zulhost {

void registerAttributeScenarioCommands();

} // namespace zulhost
