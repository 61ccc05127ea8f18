// The add-on's name and description in the environment record, in this build's form:
// 8-bit text fields (18 to 20) or host strings (21 and later).
#pragma once

#include "ACAPinc.h"
#include "BuildTraits.hpp"

namespace AddOnInfoForm {

// Items 1 (name) and 2 (description) of string list `listID` of the add-on's resources.
inline void Set(API_AddOnInfo& info, GSResID listID) {
#if ZUL_HOST_VERSION <= 20
    static_assert(Build::AddOnInfoAsCText);
    ACAPI_Resource_GetLocStr(info.name, listID, 1, ACAPI_GetOwnResModule());
    ACAPI_Resource_GetLocStr(info.description, listID, 2, ACAPI_GetOwnResModule());
#else
    static_assert(!Build::AddOnInfoAsCText);
    RSGetIndString(&info.name, listID, 1, ACAPI_GetOwnResModule());
    RSGetIndString(&info.description, listID, 2, ACAPI_GetOwnResModule());
#endif
}

} // namespace AddOnInfoForm
