#include "CharCodes.hpp"

#include <array>

namespace GSRootImpl {
namespace {

// Windows-1250 (the host's Eastern European code), bytes 0x80..0xFF; 0 has no character.
constexpr std::array<char16_t, 128> kEasternEurope = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, //
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, //
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, //
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, //
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, //
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, //
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, //
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, //
};

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of a well-formed UTF-8 sequence at `p` (at most `left` bytes), and its code point;
// 0 when the bytes there do not start one.
size_t utf8Sequence(const unsigned char* p, size_t left, char32_t* cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t len = 0;
    char32_t value = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, value = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, value = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, value = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return len;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUnits(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

bool isUtf8(GSCharCode code) {
    return code == CC_Default || code == CC_UTF8;
}

} // namespace

bool IsKnownCode(GSCharCode code) {
    return code == CC_Default || code == CC_UTF8 || code == CC_EE;
}

std::u16string Decode(const char* bytes, size_t count, GSCharCode code) {
    std::u16string out;
    if (bytes == nullptr)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    out.reserve(count);
    if (!isUtf8(code)) {
        for (size_t i = 0; i < count; ++i) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                out += static_cast<char16_t>(b);
            } else {
                const char16_t u = kEasternEurope[b - 0x80];
                out += u != 0 ? u : ReplacementChar;
            }
        }
        return out;
    }
    size_t i = 0;
    while (i < count) {
        char32_t cp = 0;
        const size_t len = utf8Sequence(p + i, count - i, &cp);
        if (len == 0) {
            out += ReplacementChar;
            ++i;
        } else {
            appendUnits(out, cp);
            i += len;
        }
    }
    return out;
}

std::string Encode(const char16_t* units, size_t count, GSCharCode code, bool substitute) {
    std::string out;
    if (units == nullptr)
        return out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = ReplacementChar;
        }
        if (isUtf8(code)) {
            appendUtf8(out, cp);
            continue;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        int byte = -1;
        for (size_t k = 0; k < kEasternEurope.size(); ++k) {
            if (kEasternEurope[k] != 0 && kEasternEurope[k] == cp) {
                byte = static_cast<int>(0x80 + k);
                break;
            }
        }
        if (byte >= 0)
            out += static_cast<char>(byte);
        else if (substitute)
            out += '?';
    }
    return out;
}

size_t BoundaryPrefix(const char* bytes, size_t length, size_t limit, GSCharCode code) {
    if (limit >= length)
        return length;
    if (!isUtf8(code))
        return limit;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t cut = limit;
    // Step back over continuation bytes of the character that the limit splits.
    while (cut > 0 && isContinuation(p[cut]) && limit - cut < 3)
        --cut;
    if (cut < limit) {
        char32_t cp = 0;
        const size_t len = utf8Sequence(p + cut, length - cut, &cp);
        if (len == 0 || cut + len <= limit)
            return limit; // not a well-formed character: cut the bytes as they are
    }
    return cut;
}

} // namespace GSRootImpl
