// Folder creation in this build's form: with the access-denied treatment (21 and later) or
// without it (18 to 20).
#pragma once

#include "BuildTraits.hpp"
#include "InputOutput.hpp"

namespace FolderForm {

// The treatment that later builds pass.
inline constexpr IO::AccessDeniedTreatment AccessDenied = IO::AccessDeniedIsNotError;

inline GSErrCode CreateSubfolder(IO::Folder& folder, const IO::Name& name) {
    if constexpr (Build::FolderCreateWithoutAccessArg)
        return folder.CreateFolder(name);
    else
        return folder.CreateFolder(name, AccessDenied);
}

inline GSErrCode CreateFolder(const IO::Location& location) {
    if constexpr (Build::FolderCreateWithoutAccessArg)
        return IO::fileSystem.CreateFolder(location);
    else
        return IO::fileSystem.CreateFolder(location, AccessDenied);
}

} // namespace FolderForm
