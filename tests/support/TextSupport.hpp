// Texts as the host of this build sees them: hosts 18 to 20 have an 8-bit default code, and
// their builds of the add-on re-encode request texts into it.
#pragma once

#include "BuildTraits.hpp"
#include "GSRoot.hpp"
#include "GSRootControl.hpp"

#include <string>

namespace zultest {

// Bytes of the host's default code as UTF-8 (as the host reads, logs and dumps them).
inline std::string readByHost(const std::string& bytes) {
    if (GSRootControl::DefaultCharCode() == CC_UTF8)
        return bytes;
    const GS::UniString s(bytes.c_str(), static_cast<USize>(bytes.size()), CC_Default);
    return s.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

// UTF-8 text as bytes of the host's default code.
inline std::string hostBytes(const std::string& utf8) {
    return GS::UniString(utf8.c_str(), static_cast<USize>(utf8.size()), CC_UTF8)
        .ToCStr(0, MaxUSize, CC_Default)
        .Get();
}

// The bytes that the add-on hands the host for a text that it re-encodes where the build
// re-encodes (the text itself in the other builds).
inline std::string reencodedBytes(const std::string& utf8) {
    if (!Build::ReencodesTexts)
        return utf8;
    const GS::UniString s(utf8.c_str(), static_cast<USize>(utf8.size()), CC_UTF8);
    return s.ToCStr(0, MaxUSize, CC_EE).Get();
}

} // namespace zultest
