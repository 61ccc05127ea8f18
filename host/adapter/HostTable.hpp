// The API table of this host version, served over Project::current().
#pragma once

#include "APIHostTable.h"

namespace zulhost {

// The table handed to the add-on: every entry checks fault injection first, then serves
// the call; an entry no domain fills answers APIERR_NOTSUPPORTED.
const API_HostTable* hostTable();

// Each domain of the adapter fills its entries of the raw table.
void registerAttributeCalls(API_HostTable& raw);

} // namespace zulhost
