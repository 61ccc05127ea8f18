/*
 * Keeps text as a std::u16string and converts at the edges: 8-bit text enters through
 * GSRootImpl::Decode and leaves through GSRootImpl::Encode, while uchar_t text is copied in unit
 * by unit. Positions and comparisons work on units, so a character outside the basic plane counts
 * as two. The print function collects its whole result first, passing converted pieces through
 * temporary UniStrings, and cuts it to the caller's buffer at the end.
 */
#include "CharCodes.hpp"
#include "GSRoot.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace GS {
namespace {

// Views the same memory under another type without copying, which relies on uchar_t and char16_t
// having the same size and representation.
const char16_t* asUnits(const uchar_t* p) {
    return reinterpret_cast<const char16_t*>(p);
}

// Reads until a zero unit, so the text must be terminated; null is tested by the calling
// constructor, not here.
size_t unitLength(const uchar_t* p) {
    size_t n = 0;
    while (p[n] != 0)
        ++n;
    return n;
}

// Simple case folding over the Latin, Greek and Cyrillic letters.
char16_t fold(char16_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 0x20) : c;
    // 0xD7 is the multiplication sign in the middle of the capitals and has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    // Capitals are even here and their small letters follow at the next odd code: 0x100 gives
    // 0x101, and 0x101 stays.
    if (c >= 0x100 && c <= 0x137)
        return static_cast<char16_t>(c | 1);
    // The pairing flips in this range, with capitals on odd codes: 0x139 gives 0x13A.
    if (c >= 0x139 && c <= 0x148)
        return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x14A && c <= 0x177)
        return static_cast<char16_t>(c | 1);
    // The small form of this capital lies back in the Latin-1 block, so no offset rule reaches it.
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E)
        return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    // 0x3A2 is an unassigned gap between the Greek capitals.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// Passing the length keeps zero units inside the text, which a search for the terminator would cut
// off.
void appendUnits(std::u16string& out, const UniString& s) {
    out.append(asUnits(s.ToUStr()), s.GetLength());
}

} // namespace

UniString::UniString() = default;

UniString::UniString(const char* cStr, GSCharCode charCode) {
    if (cStr != nullptr)
        units_ = GSRootImpl::Decode(cStr, std::strlen(cStr), charCode);
}

UniString::UniString(const char* cStr, USize byteCount, GSCharCode charCode) {
    if (cStr != nullptr)
        units_ = GSRootImpl::Decode(cStr, byteCount, charCode);
}

UniString::UniString(const uchar_t* uStr) {
    if (uStr != nullptr)
        units_.assign(asUnits(uStr), unitLength(uStr));
}

UniString::UniString(const uchar_t* uStr, USize length) {
    if (uStr != nullptr)
        units_.assign(asUnits(uStr), length);
}

// Null leaves the text empty, because the temporary built from it is empty.
UniString& UniString::operator=(const char* cStr) {
    *this = UniString(cStr, CC_Default);
    return *this;
}

UniString::CStr UniString::ToCStr(UIndex from, USize range, GSCharCode charCode, Int32) const {
    const size_t size = units_.size();
    // Clamping the start first keeps size - start from wrapping below zero. With 5 units, from 3
    // and range 10, start is 3 and count is 2; a start past the end gives empty text.
    const size_t start = std::min<size_t>(from, size);
    const size_t count = std::min<size_t>(range, size - start);
    return CStr(GSRootImpl::Encode(units_.data() + start, count, charCode));
}

// The pointer leads into this object's own storage, so it is valid until the text is changed or
// destroyed.
const uchar_t* UniString::ToUStr() const {
    return reinterpret_cast<const uchar_t*>(units_.c_str());
}

UniString UniString::operator+(const UniString& rhs) const {
    UniString result(*this);
    result += rhs;
    return result;
}

UniString& UniString::operator+=(const UniString& rhs) {
    units_ += rhs.units_;
    return *this;
}

// Orders by unit value, not by the rules of a language. Folding maps one unit to one unit, so
// texts of different length are never equal.
CompareResult UniString::Compare(const UniString& rhs, CaseSensitivity cs) const {
    const size_t n = std::min(units_.size(), rhs.units_.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = units_[i];
        char16_t b = rhs.units_[i];
        if (cs == CaseInsensitive) {
            a = fold(a);
            b = fold(b);
        }
        if (a != b)
            return a < b ? Less : Greater;
    }
    // One text is a prefix of the other here, and the shorter sorts first: "ab" is Less than
    // "abc".
    if (units_.size() == rhs.units_.size())
        return Equal;
    return units_.size() < rhs.units_.size() ? Less : Greater;
}

USize UniString::ReplaceAll(const UniString& what, const UniString& with) {
    // An empty pattern would be found at every position without moving pos, and the loop would not
    // end.
    if (what.units_.empty())
        return 0;
    std::u16string out;
    USize replaced = 0;
    size_t pos = 0;
    while (true) {
        const size_t hit = units_.find(what.units_, pos);
        if (hit == std::u16string::npos)
            break;
        out.append(units_, pos, hit - pos);
        out += with.units_;
        // The search resumes behind the match, so matches do not overlap and inserted text is not
        // searched: replacing "aa" by "b" in "aaa" gives "ba" and returns 1.
        pos = hit + what.units_.size();
        ++replaced;
    }
    if (replaced == 0)
        return 0;
    out.append(units_, pos, std::u16string::npos);
    // units_ stays untouched until here, so either argument may be this same object.
    units_ = std::move(out);
    return replaced;
}

void UniString::CopyUStr(uchar_t* dst, USize maxLength) const {
    if (dst == nullptr || maxLength == 0)
        return;
    // maxLength includes the terminator: 10 allows nine units of text, 1 writes just the zero.
    const size_t n = std::min<size_t>(units_.size(), maxLength - 1);
    std::memcpy(dst, units_.data(), n * sizeof(uchar_t));
    dst[n] = 0;
}

// Conversions: %s (zero-terminated bytes, default code), %T (zero-terminated units), %%,
// and the numeric and character conversions of printf with their flags, width, precision
// and length modifiers.
int snuprintf(uchar_t* buffer, USize bufferLength, const uchar_t* format, ...) {
    std::u16string out;
    va_list args;
    va_start(args, format);
    for (const uchar_t* p = format; p != nullptr && *p != 0; ++p) {
        if (*p != '%') {
            out += static_cast<char16_t>(*p);
            continue;
        }
        // Collect the conversion spec as 8-bit text.
        std::string spec = "%";
        const uchar_t* q = p + 1;
        // The zero test is needed because strchr also finds the terminator of its list. For
        // "%-5ld" this collects "%-5l" and leaves q on 'd'.
        while (*q != 0 && *q < 0x80 && std::strchr("-+ #0123456789.*hlLjzt", static_cast<int>(*q)) != nullptr)
            spec += static_cast<char>(*q++);
        // A format that ends inside a conversion stops here, and the unfinished part is dropped.
        if (*q == 0)
            break;
        const char conv = *q < 0x80 ? static_cast<char>(*q) : '\0';
        // Leaves p on the conversion character, so the loop's ++p steps past it.
        p = q;
        if (spec.find('*') != std::string::npos)
            break; // widths from arguments are not supported
        char tmp[512];
        const bool isLong = spec.find('l') != std::string::npos;
        // isLong is also set for "ll", which is why the branches below test isLongLong first.
        const bool isLongLong = spec.find("ll") != std::string::npos || spec.find('j') != std::string::npos ||
                                spec.find('z') != std::string::npos || spec.find('t') != std::string::npos;
        switch (conv) {
        case '%':
            out += u'%';
            break;
        case 's': {
            // The argument must be zero-terminated even with a precision, since it is copied whole
            // before the cut: "%.3s" of "abcdef" gives "abc".
            const char* s = va_arg(args, const char*);
            std::string bytes = s != nullptr ? s : "(null)";
            // A precision counts bytes, as printf's does.
            if (const size_t dot = spec.find('.'); dot != std::string::npos)
                bytes = bytes.substr(0, static_cast<size_t>(std::atoi(spec.c_str() + dot + 1)));
            appendUnits(out, UniString(bytes.c_str()));
            break;
        }
        case 'T': {
            const uchar_t* s = va_arg(args, const uchar_t*);
            if (s != nullptr)
                appendUnits(out, UniString(s));
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': {
            // The type taken by va_arg has to match the length modifier left in spec, or later
            // arguments would be read wrongly.
            spec += conv;
            if (isLongLong)
                std::snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(args, long long));
            else if (isLong)
                std::snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(args, long));
            else
                std::snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(args, int));
            appendUnits(out, UniString(tmp, CC_UTF8));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            spec += conv;
            if (spec.find('L') != std::string::npos)
                std::snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(args, long double));
            else
                std::snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(args, double));
            appendUnits(out, UniString(tmp, CC_UTF8));
            break;
        }
        default:
            // Unknown conversion: copied as it stands, no argument taken.
            appendUnits(out, UniString(spec.c_str(), CC_UTF8));
            // The spec holds ASCII alone, so a conversion unit of 0x80 or above is added here from
            // the format itself.
            out += static_cast<char16_t>(*q);
            break;
        }
    }
    // The early exits above leave the loop instead of returning, so this call is reached on each
    // path.
    va_end(args);
    // Without a buffer the full length is returned, which lets a caller measure first; with a
    // buffer the result is the number of units stored.
    if (buffer == nullptr || bufferLength == 0)
        return static_cast<int>(out.size());
    const size_t n = std::min<size_t>(out.size(), bufferLength - 1);
    std::memcpy(buffer, out.data(), n * sizeof(uchar_t));
    buffer[n] = 0;
    return static_cast<int>(n);
}

Guid::Guid(const UInt8 (&bytes)[16]) {
    std::memcpy(bytes_, bytes, sizeof bytes_);
}

UniString Guid::ToUniString() const {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // The hyphens split the 32 digits into groups of 8, 4, 4, 4 and 12. Bytes are printed in
        // stored order, high half first, so 0xA7 becomes "A7".
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes_[i] >> 4];
        text += hex[bytes_[i] & 0x0F];
    }
    return UniString(text.c_str(), CC_UTF8);
}

} // namespace GS
