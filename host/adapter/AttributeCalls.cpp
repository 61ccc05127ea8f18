#include "HostTable.hpp"

namespace zulhost {

void registerAttributeCalls(API_HostTable&) {}

} // namespace zulhost
