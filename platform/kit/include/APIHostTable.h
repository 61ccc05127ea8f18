// The binding between a host and the kit glue of an add-on: what the add-on exports and
// the table of API functions that the host hands over. Shared by the glue and the host.
#pragma once

#include "APIdefs.h"

// Four forwarders and the version the add-on was built for.
struct API_AddonExports {
    UInt32 apiVersionWord;
    UInt32 apiRelease;
    Int32 hostVersion;
    API_AddonType (*checkEnvironment)(API_EnvirParams* envir);
    GSErrCode (*registerInterface)();
    GSErrCode (*initialize)(void* client);
    GSErrCode (*freeData)();
};

#define ZUL_CLIENT_PARAMS(...) (void* client __VA_OPT__(, ) __VA_ARGS__)

// Every entry may be null: the glue then answers APIERR_NOTSUPPORTED.
struct API_HostTable {
    UInt32 apiVersionWord;
    UInt32 tableSize;
#define ZUL_API_CALL(name, params, args) GSErrCode(*name) ZUL_CLIENT_PARAMS params;
#include "APICalls.inc"
};

extern "C" {
typedef GSErrCode (*GetExportedFuncAddrsProc)(API_AddonExports* exports);
typedef GSErrCode (*SetImportedFuncAddrsProc)(const API_HostTable* table);
GSErrCode GetExportedFuncAddrs(API_AddonExports* exports);
GSErrCode SetImportedFuncAddrs(const API_HostTable* table);
}
