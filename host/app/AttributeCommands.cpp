#include "AttributeCommands.hpp"

namespace zulhost {

void registerAttributeScenarioCommands() {}

} // namespace zulhost
