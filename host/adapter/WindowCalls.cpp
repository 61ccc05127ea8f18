// New databases and their windows: ACAPI_Database 'NDAT' (a new database from the record's
// type, name and reference) and 'GDBI' (a database's record by its identifier), and
// ACAPI_Automate 'CHWD' (opens a database's window and makes it, and its database, current).
#include "HostTable.hpp"

namespace zulhost {
namespace {

// Copies the fixed-size field and forces a zero into the last unit, so a field without a
// terminator cannot make the string run past its end. At most API_UniLongNameLen - 1 units are
// kept.
std::string utf8Field(const uchar_t* field) {
    uchar_t units[API_UniLongNameLen];
    for (Int32 i = 0; i < API_UniLongNameLen; ++i)
        units[i] = field[i];
    units[API_UniLongNameLen - 1] = 0;
    return GS::UniString(units).ToCStr(0, MaxUSize, CC_UTF8).Get();
}

GSErrCode newDatabase(void* par1, void*, void*) {
    auto* info = static_cast<API_DatabaseInfo*>(par1);
    if (info == nullptr)
        return APIERR_BADPARS;
    // Only the types after the floor plan, up to and including the worksheet, can be created; the
    // floor plan itself is refused.
    if (info->typeID == APIWind_FloorPlanID || info->typeID < APIWind_FloorPlanID ||
        info->typeID > APIWind_WorksheetID)
        return APIERR_BADPARS;
    Project& project = Project::current();
    const Int32 id = project.databases.add(info->typeID, utf8Field(info->name), utf8Field(info->ref));
    // The whole identifier is reset first, so nothing the caller left in its other fields survives
    // next to the new number.
    info->databaseUnId = API_DatabaseUnId{};
    info->databaseUnId.elemSetId = id;
    project.noteChange("new " + databaseTypeName(info->typeID) + " database " + std::to_string(id));
    return NoError;
}

GSErrCode getDatabaseInfo(void* par1, void*, void*) {
    auto* info = static_cast<API_DatabaseInfo*>(par1);
    if (info == nullptr)
        return APIERR_BADPARS;
    // The record is both input and output: only elemSetId is read from it, and it is filled in
    // only when the database is found.
    const Database* d = Project::current().databases.find(info->databaseUnId.elemSetId);
    if (d == nullptr)
        return APIERR_BADDATABASE;
    fillDatabaseInfo(*d, info);
    return NoError;
}

GSErrCode changeWindow(void* par1, void*, void*) {
    const auto* info = static_cast<const API_WindowInfo*>(par1);
    if (info == nullptr)
        return APIERR_BADPARS;
    Databases& dbs = Project::current().databases;
    const Database* d = dbs.find(info->databaseUnId.elemSetId);
    // The identifier alone is not enough: a known database asked for with another window type is
    // refused like an unknown one.
    if (d == nullptr || d->type != static_cast<Int32>(info->typeID))
        return APIERR_BADWINDOW;
    dbs.switchToWindow(d->id);
    return NoError;
}

} // namespace

// The table parameter is unused because these calls are reached through selectors, not through
// table fields of their own.
void registerWindowCalls(API_HostTable&) {
    registerSelector(Multiplexed::Database, APIDb_NewDatabaseID, &newDatabase);
    registerSelector(Multiplexed::Database, APIDb_GetDatabaseInfoID, &getDatabaseInfo);
    registerSelector(Multiplexed::Automate, APIDo_ChangeWindowID, &changeWindow);
}

} // namespace zulhost
