// The API table of this host version, served over Project::current().
#pragma once

#include "APIHostTable.h"
#include "Project.hpp"

#include <string>

namespace zulhost {

// The table handed to the add-on: every entry checks fault injection first, then serves
// the call; an entry no domain fills answers APIERR_NOTSUPPORTED.
const API_HostTable* hostTable();

// The client pointer that the host hands to Initialize.
void* hostClient();

// Each domain of the adapter fills its entries of the raw table.
void registerAttributeCalls(API_HostTable& raw);
void registerMenuCalls(API_HostTable& raw);
void registerElementCalls(API_HostTable& raw);
void registerPreferenceCalls(API_HostTable& raw);
void registerUndoCalls(API_HostTable& raw);
void registerDatabaseCalls(API_HostTable& raw);
// The DG framework's alerts: recorded, and answered from Project::alertAnswers (1 when none
// is queued).
void registerAlerts();
void registerWindowCalls(API_HostTable& raw);
void registerLibraryCalls(API_HostTable& raw);
void registerModuleCalls(API_HostTable& raw);

// A database's record: zeroed, then its type, identifier and texts.
void fillDatabaseInfo(const Database& database, API_DatabaseInfo* info);

// The multiplexed calls: each selector of ACAPI_Goodies, ACAPI_Database, ACAPI_Automate and
// ACAPI_Environment is served by the domain that registers it (from its register* function);
// an unknown selector answers APIERR_NOTSUPPORTED.
enum class Multiplexed { Goodies, Database, Automate, Environment };
using SelectorCall = GSErrCode (*)(void* par1, void* par2, void* par3);
void registerSelector(Multiplexed family, GSType code, SelectorCall call);
// "GDAT" for a four-character code.
std::string selectorText(GSType code);
// "pen", "fill", "composite", "surface", "buildingMaterial" for the attribute types the host
// serves; the type's number for others. Faults of attribute calls name types so.
std::string attributeTypeText(API_AttrTypeID type);

// While one lives, the host's own allocations are made: memory faults (fault
// BMAllocateHandle ...) are meant for the add-on's and leave them alone.
class HostAllocation {
public:
    HostAllocation();
    ~HostAllocation();
    HostAllocation(const HostAllocation&) = delete;
    HostAllocation& operator=(const HostAllocation&) = delete;
};

// The model's guid of an API guid, and back.
Guid toModelGuid(const API_Guid& guid);
API_Guid toApiGuid(const Guid& guid);

// Host error codes by name ("APIERR_GENERAL") and back; a decimal or 0x-hexadecimal number
// is taken as it stands. Names unknown to this version's kit are not known here either.
bool errorCodeFromText(const std::string& text, GSErrCode* code);
std::string errorName(GSErrCode code);

} // namespace zulhost
