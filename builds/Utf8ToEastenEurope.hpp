// The re-encoding of host strings made from UTF-8 texts, in the builds for hosts 18 to 20.
#pragma once

#include "BuildTraits.hpp"
#include "GSRoot.hpp"

#if ZUL_HOST_VERSION <= 20
static_assert(Build::ReencodesTexts);

namespace Utils {

// Reads the bytes of `s` (turned into bytes with the default code) as UTF-8 and writes them
// out in the 8-bit Eastern European code; the result is made with the default code again.
// Checks nothing of the host's conversions.
GS::UniString Utf8ToEastenEurope(const GS::UniString& s);

} // namespace Utils
#else
static_assert(!Build::ReencodesTexts);
#endif
