// What the host knows of itself, written here and never taken from the add-on's headers, so
// that a slip in the add-on's copy shows as a difference.
#pragma once

#include "GSRoot.hpp"

namespace HostFacts {

// The DWG conversion module: its identifiers, its one command with the command's version, and
// the command's parameter, which names the drawing.
inline constexpr UInt32 DwgModuleDeveloperID = 0x47732F64u;
inline constexpr UInt32 DwgModuleLocalID = 0x4ED650A5u;
inline constexpr char DwgToObjectCommand[5] = "OOBJ";
inline constexpr Int32 DwgToObjectVersion = 1;
inline constexpr const char* DwgFileNameParameter = "FileName";

// The special folder that 'GSPF' serves: the project's library folder, and where it lies.
inline constexpr Int32 ProjectLibraryFolder = 13;
inline constexpr const char* ProjectLibraryPath = "/Users/Shared/ZulHost/Project Library";

// The first field of the environment record, the host application, as host version `version`
// reports it.
constexpr Int32 HostApplication(int version) {
    return version == 20 ? 1 : 0;
}

} // namespace HostFacts
