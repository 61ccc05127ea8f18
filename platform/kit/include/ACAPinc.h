// Stand-in for the host kit's main header: the records and the ACAPI_ calls.
#pragma once

#include "APIdefs.h"

#define ZUL_API_CALL(name, params, args) GSErrCode ACAPI_##name params;
#define ZUL_API_CALL_NODECL(name, params, args)
#include "APICalls.inc"

GSErrCode ACAPI_Goodies(GSType code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Database(GSType code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Automate(GSType code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Environment(GSType code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);

// Served by the glue itself, not by the host.
GSResModule ACAPI_GetOwnResModule();
#if ZUL_HOST_VERSION <= 20
GSErrCode ACAPI_Resource_GetLocStr(char* str, short resID, short index, GSResModule resModule);
#endif

// The add-on's entry points, called through the glue's forwarders.
extern "C" {
API_AddonType CheckEnvironment(API_EnvirParams* envir);
GSErrCode RegisterInterface(void);
GSErrCode Initialize(void);
GSErrCode FreeData(void);
}
