// What the build of one host version does differently from the build for host version 23.
// Every such difference of the add-on is decided here, from ZUL_HOST_VERSION.
#pragma once

#include "APIdefs.h"

namespace Build {

constexpr int HostVersion = ZUL_HOST_VERSION;

// CheckEnvironment checks which host application runs the add-on (18 to 20).
constexpr bool ChecksHostApplication = HostVersion <= 20;
constexpr Int32 ExpectedHostApplication = HostVersion == 20 ? 1 : 0;
// The add-on's name and description are 8-bit texts of the environment record (18 to 20).
constexpr bool AddOnInfoAsCText = HostVersion <= 20;

// Texts from requests and fixed Czech texts pass through Utils::Utf8ToEastenEurope (18 to 20).
constexpr bool ReencodesTexts = HostVersion <= 20;

// The host's default character code is UTF-8 (21 on); hosts 18 to 20 have an 8-bit one.
constexpr bool HostCodeIsUtf8 = HostVersion >= 21;

// Undo steps are undoable sessions, not undoable commands (18).
constexpr bool UndoAsSession = HostVersion == 18;

// Detail requests: imported (18 to 23, the first three without the "Open DWG" line),
// or refused with a fixed answer (24, 25).
constexpr bool DetailImport = HostVersion <= 23;
constexpr bool DetailLogsOpenLine = HostVersion >= 21;

// The building-material attribute type (18 for hosts 18 and 19, else 17).
constexpr API_AttrTypeID BuildingMaterialType = API_BuildingMaterialID;

// Host answers that mean a taken name when a building material or composite is created.
constexpr bool IsNameTaken(GSErrCode err) {
    return err == APIERR_ATTREXIST || (HostVersion >= 20 && err == APIERR_NAMEALREADYUSED);
}

// Error names that ErrID_To_Name does not know in this build.
constexpr bool ErrorNameKnown(GSErrCode err) {
    switch (HostVersion) {
    case 18:
        return err != APIERR_NAMEALREADYUSED && err != APIERR_BADPROPERTYFORELEM &&
               err != APIERR_BADCLASSIFICATIONFORELEM && err != APIERR_COMMANDFAILED &&
               err != APIERR_NEEDSUNDOSCOPE;
    case 19:
        return err != APIERR_NAMEALREADYUSED && err != APIERR_BADPROPERTYFORELEM &&
               err != APIERR_BADCLASSIFICATIONFORELEM && err != APIERR_NEEDSUNDOSCOPE;
    case 20:
        return err != APIERR_BADCLASSIFICATIONFORELEM && err != APIERR_NEEDSUNDOSCOPE;
    case 24:
    case 25:
        return err != APIERR_BADPROPERTYFORELEM && err != APIERR_BADCLASSIFICATIONFORELEM;
    default:
        return true;
    }
}

// The host hands the selection back as a handle of neig records (18 to 21).
constexpr bool SelectionAsHandle = HostVersion <= 21;
// IFC properties go to the host as one record holding head and value (18 to 21).
constexpr bool IFCPropertyAsOneRecord = HostVersion <= 21;
// The confirmation alert uses the plain-function form of DGAlert (18 to 21).
constexpr bool PlainDGAlert = HostVersion <= 21;
// Folder creation without the access-denied argument (18 to 20).
constexpr bool FolderCreateWithoutAccessArg = HostVersion <= 20;

} // namespace Build
