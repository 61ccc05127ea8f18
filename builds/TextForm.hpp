// Host strings from UTF-8 texts, in this build's form: the texts that the builds for hosts
// 18 to 20 re-encode pass through Utils::Utf8ToEastenEurope there, and are left as they are
// in the other builds.
#pragma once

#include "BuildTraits.hpp"
#include "GSRoot.hpp"
#include "Utf8ToEastenEurope.hpp"

namespace Build {

// The host string that a re-encoded place uses in place of `s`.
inline GS::UniString ReencodeText(const GS::UniString& s) {
#if ZUL_HOST_VERSION <= 20
    static_assert(ReencodesTexts);
    return Utils::Utf8ToEastenEurope(s);
#else
    static_assert(!ReencodesTexts);
    return s;
#endif
}

} // namespace Build
