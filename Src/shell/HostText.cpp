/*
 * Converts texts to and from host strings, tells whether bytes survive that trip, and keeps
 * attribute names within the header's name field. The two name functions belong in order:
 * acceptAttributeName refuses a name that is too long, whereas copyAttributeName would shorten it
 * without a word.
 */
#include "shell/HostText.hpp"

#include "TextForm.hpp"
#include "shell/ReportLog.hpp"

#include <cstdint>
#include <cstring>

namespace IPC_ZUL44_ {

GS::UniString toHostString(const char* utf8) {
    return GS::UniString(utf8, CC_UTF8);
}

GS::UniString toReencodedString(const char* utf8) {
    return Build::ReencodeText(GS::UniString(utf8, CC_Default));
}

GS::UniString::CStr toHostBytes(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_Default);
}

namespace {

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isUtf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte sets the number `n` of bytes that follow and the range of the first of
        // them. That range rules out the special cases: E0 80 is overlong, ED A0 starts a
        // surrogate, and F4 90 lies past U+10FFFF.
        size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length test comes first so that a character cut off at the end is refused before
        // p[1] is read.
        if (static_cast<size_t>(end - p) <= n || p[1] < low || p[1] > high)
            return false;
        for (size_t i = 2; i <= n; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += n + 1;
    }
    return true;
}

} // namespace

bool hostKeepsBytes(const char* bytes, size_t length) {
    const auto* q = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = q + length;
    // Plain ASCII, eight bytes at a time.
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    // Stops at the start of the block that holds a non-ASCII byte; the loop below then finds the
    // byte itself. Everything before it is ASCII, so isUtf8 starts on a character boundary.
    for (std::uint64_t word; end - q >= 8; q += 8) {
        std::memcpy(&word, q, sizeof word);
        if ((word & HighBits) != 0)
            break;
    }
    while (q < end && *q < 0x80)
        ++q;
    return q == end || (Build::HostCodeIsUtf8 && isUtf8(q, end));
}

GS::UniString::CStr toUtf8Bytes(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_UTF8);
}

// Null passes the check because copyAttributeName writes it as an empty name.
bool attributeNameFits(const char* bytes) {
    return bytes == nullptr || std::strlen(bytes) <= MaxAttributeNameBytes;
}

bool acceptAttributeName(const char* bytes) {
    if (attributeNameFits(bytes))
        return true;
    // `bytes` cannot be null here, since null fits.
    WriteReport("Error: Attribute name of %u bytes is longer than the host allows (%u): %.200s",
                static_cast<unsigned>(std::strlen(bytes)), static_cast<unsigned>(MaxAttributeNameBytes),
                bytes);
    return false;
}

void copyAttributeName(const char* bytes, API_Attr_Head& head) {
    CHTruncate(bytes != nullptr ? bytes : "", head.name, API_AttrNameLen);
}

} // namespace IPC_ZUL44_
