// ACAPI_Database: the current database ('GDAT', 'CDAT') and the database that holds an
// element ('GCDB'). Databases are addressed by the identifier in the record's databaseUnId;
// a record of the floor plan's type with no identifier means the floor plan.
#include "HostTable.hpp"

#include <cstring>

namespace zulhost {
namespace {

void copyUnits(const std::string& utf8, uchar_t* field) {
    GS::UniString(utf8.c_str(), CC_UTF8).CopyUStr(field, API_UniLongNameLen - 1);
}

} // namespace

void fillDatabaseInfo(const Database& d, API_DatabaseInfo* info) {
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    info->typeID = static_cast<API_DatabaseTypeID>(d.type);
    info->databaseUnId.elemSetId = d.id;
    copyUnits(d.name, info->name);
    copyUnits(d.ref, info->ref);
    copyUnits(d.name, info->title);
}

namespace {

// The database a record names, or null.
const Database* named(const API_DatabaseInfo& info) {
    const Databases& dbs = Project::current().databases;
    if (info.databaseUnId.elemSetId != 0)
        return dbs.find(info.databaseUnId.elemSetId);
    return info.typeID == APIWind_FloorPlanID ? dbs.find(FloorPlanDatabase) : nullptr;
}

GSErrCode getCurrentDatabase(void* par1, void*, void*) {
    auto* info = static_cast<API_DatabaseInfo*>(par1);
    if (info == nullptr)
        return APIERR_BADPARS;
    const Databases& dbs = Project::current().databases;
    fillDatabaseInfo(*dbs.find(dbs.current()), info);
    return NoError;
}

GSErrCode changeCurrentDatabase(void* par1, void*, void*) {
    const auto* info = static_cast<const API_DatabaseInfo*>(par1);
    if (info == nullptr)
        return APIERR_BADPARS;
    const Database* d = named(*info);
    if (d == nullptr)
        return APIERR_BADDATABASE;
    Project::current().databases.makeCurrent(d->id);
    return NoError;
}

GSErrCode getContainingDatabase(void* par1, void* par2, void*) {
    const auto* guid = static_cast<const API_Guid*>(par1);
    auto* info = static_cast<API_DatabaseInfo*>(par2);
    if (guid == nullptr || info == nullptr)
        return APIERR_BADPARS;
    const Project& project = Project::current();
    const Element* e = project.findElement(toModelGuid(*guid));
    if (e == nullptr)
        return APIERR_BADID;
    fillDatabaseInfo(*project.databases.find(e->database), info);
    return NoError;
}

} // namespace

void registerDatabaseCalls(API_HostTable&) {
    registerSelector(Multiplexed::Database, APIDb_GetCurrentDatabaseID, &getCurrentDatabase);
    registerSelector(Multiplexed::Database, APIDb_ChangeCurrentDatabaseID, &changeCurrentDatabase);
    registerSelector(Multiplexed::Database, APIDb_GetContainingDatabaseID, &getContainingDatabase);
}

} // namespace zulhost
