// The host's DWG conversion module as the add-on calls it, and the fixed identifier of the
// parent subtype that converted details take. The same in every build.
#pragma once

#include "APIdefs.h"

namespace HostModules {

inline constexpr API_ModulID DWGConversion = {1198731108u, 1322668197u}; // 0x47732F64, 0x4ED650A5
inline constexpr GSType DWGToObjectCommand = ZulFourCC("OOBJ");
inline constexpr Int32 DWGToObjectVersion = 1;
inline constexpr const char* DWGFileNameParameter = "FileName";

inline constexpr const char* DetailParentUnID =
    "{103E8D2C-8230-42E1-9597-46F84CCE28C0}-{00000000-0000-0000-0000-000000000000}";

} // namespace HostModules
