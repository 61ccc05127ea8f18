// The default character code of this host version, and the record of texts converted from
// UTF-8.
#pragma once

#include "GSRoot.hpp"

namespace zulhost {

// What CC_Default stands for: the 8-bit Eastern European code page on hosts 18 to 20, as
// those hosts have, UTF-8 on the others.
constexpr GSCharCode HostDefaultCharCode = ZUL_HOST_VERSION <= 20 ? CC_EE : CC_UTF8;

// Sets the default code in GSRoot and records every text that CHANSI2Unicode converts from
// UTF-8 in the project, until released (which gives back UTF-8 as the default).
void setUpCharCodes();
void releaseCharCodes();

} // namespace zulhost
