// A bundle of the host's tests only: its Initialize frees one handle twice, so that the host
// program's report of a block it does not know can be seen.
#include "ACAPinc.h"

extern "C" {

API_AddonType CheckEnvironment(API_EnvirParams*) {
    return APIAddon_Normal;
}

GSErrCode RegisterInterface(void) {
    return NoError;
}

GSErrCode Initialize(void) {
    GSHandle handle = BMAllocateHandle(8, ALLCLEAR, 0);
    GSHandle copy = handle;
    BMKillHandle(&handle);
    BMKillHandle(&copy);
    return NoError;
}

GSErrCode FreeData(void) {
    return NoError;
}
}
