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

// The model's guid of an API guid, and back.
Guid toModelGuid(const API_Guid& guid);
API_Guid toApiGuid(const Guid& guid);

// Host error codes by name ("APIERR_GENERAL") and back; a decimal or 0x-hexadecimal number
// is taken as it stands. Names unknown to this version's kit are not known here either.
bool errorCodeFromText(const std::string& text, GSErrCode* code);
std::string errorName(GSErrCode code);

} // namespace zulhost
