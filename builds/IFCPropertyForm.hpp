// The single value of an IFC property record, in this build's form: one record of head and
// value (18 to 21), or a head with value records per property type (23 and later).
#pragma once

#include "ACAPinc.h"
#include "BuildTraits.hpp"

namespace Build {

inline API_IFCPropertyValue& SingleValueOf(API_IFCProperty& property) {
#if ZUL_HOST_VERSION <= 21
    static_assert(IFCPropertyAsOneRecord);
    return property.value;
#else
    static_assert(!IFCPropertyAsOneRecord);
    return property.singleValue.nominalValue;
#endif
}

inline const API_IFCPropertyValue& SingleValueOf(const API_IFCProperty& property) {
    return SingleValueOf(const_cast<API_IFCProperty&>(property));
}

} // namespace Build
