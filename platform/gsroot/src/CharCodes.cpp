#include "CharCodes.hpp"
#include "GSRootControl.hpp"

#include <iconv.h>

#include <atomic>
#include <cerrno>

namespace GSRootImpl {
namespace {

// UTF-16 units in this machine's byte order (x86: little-endian).
constexpr const char* UnitsName = "UTF-16LE";

std::atomic<GSCharCode> gDefaultCode{CC_UTF8};

// One conversion descriptor per direction and code, per thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; answers the errno of the stop (0 when all is done).
    int run(const char*& in, size_t& inLeft, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[256];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            char* src = const_cast<char*>(in);
            const size_t r = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
            const int err = r == static_cast<size_t>(-1) ? errno : 0;
            in = src;
            out.append(buffer, sizeof buffer - dstLeft);
            if (err != 0 && err != E2BIG)
                return err;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

bool isEightBit(GSCharCode code) {
    return code == CC_EE || code == CC_WE;
}

// The C library's names: CP1250 is the 8-bit Eastern European code, CP1252 the Western one.
Converter& decoder(GSCharCode code) {
    thread_local Converter utf8(UnitsName, "UTF-8");
    thread_local Converter ee(UnitsName, "CP1250");
    thread_local Converter we(UnitsName, "CP1252");
    return code == CC_EE ? ee : code == CC_WE ? we : utf8;
}

Converter& encoder(GSCharCode code) {
    thread_local Converter utf8("UTF-8", UnitsName);
    thread_local Converter ee("CP1250", UnitsName);
    thread_local Converter we("CP1252", UnitsName);
    return code == CC_EE ? ee : code == CC_WE ? we : utf8;
}

void appendUnitBytes(std::u16string& units, const std::string& bytes) {
    const size_t start = units.size();
    units.resize(start + bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units[start + i / 2] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of a well-formed UTF-8 sequence at `p` (at most `left` bytes), its character in
// `character` when given; 0 when the bytes there do not start one.
size_t utf8Sequence(const unsigned char* p, size_t left, char32_t* character = nullptr) {
    const unsigned char b = p[0];
    size_t len = 0;
    char32_t value = 0;
    char32_t min = 0;
    if (b < 0x80) {
        if (character != nullptr)
            *character = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, value = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, value = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, value = b & 0x07, min = 0x10000;
    else
        return 0;
    if (left < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    if (character != nullptr)
        *character = value;
    return len;
}

// True when every byte is below 0x80: each code here maps those to the same units.
bool isAscii(const char* bytes, size_t count) {
    unsigned char any = 0;
    for (size_t i = 0; i < count; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

bool isAscii(const char16_t* units, size_t count) {
    char16_t any = 0;
    for (size_t i = 0; i < count; ++i)
        any |= units[i];
    return any < 0x80;
}

// Well-formed UTF-8 as units, as the C library converts it; false at the first byte that
// does not start a well-formed sequence.
bool decodeWellFormedUtf8(const char* bytes, size_t count, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    out.reserve(count);
    for (size_t i = 0; i < count;) {
        char32_t value = 0;
        const size_t len = utf8Sequence(p + i, count - i, &value);
        if (len == 0)
            return false;
        if (value >= 0x10000) {
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
        i += len;
    }
    return true;
}

bool isLead(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isTrail(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Units as UTF-8, a lone surrogate as U+FFFD: what the C library makes of them.
std::string encodeUtf8(const char16_t* units, size_t count) {
    std::string out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        char32_t value = units[i];
        if (isLead(units[i]) && i + 1 < count && isTrail(units[i + 1]))
            value = 0x10000 + ((value - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (isLead(units[i]) || isTrail(units[i]))
            value = ReplacementChar;
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else if (value < 0x800) {
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            out += static_cast<char>(0xE0 | (value >> 12));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return out;
}

} // namespace

GSCharCode Resolve(GSCharCode code) {
    return code == CC_Default ? gDefaultCode.load() : code;
}

void SetDefault(GSCharCode code) {
    gDefaultCode.store(isEightBit(code) ? code : CC_UTF8);
}

bool IsKnownCode(GSCharCode code) {
    return code == CC_Default || code == CC_UTF8 || isEightBit(code);
}

std::u16string Decode(const char* bytes, size_t count, GSCharCode code) {
    std::u16string out;
    if (bytes == nullptr || count == 0)
        return out;
    if (isAscii(bytes, count))
        return std::u16string(bytes, bytes + count);
    code = Resolve(code);
    if (code == CC_UTF8 && decodeWellFormedUtf8(bytes, count, out))
        return out;
    out.clear();
    Converter& conv = decoder(code);
    const char* in = bytes;
    size_t left = count;
    std::string raw;
    while (left > 0) {
        const int err = conv.valid() ? conv.run(in, left, raw) : EILSEQ;
        appendUnitBytes(out, raw);
        raw.clear();
        if (err == 0)
            break;
        // A byte the code does not define: an 8-bit byte stands for the character of its
        // value (the C1 controls of 0x80..0x9F), a bad UTF-8 byte for U+FFFD.
        const unsigned char b = static_cast<unsigned char>(*in);
        out += isEightBit(code) ? static_cast<char16_t>(b) : ReplacementChar;
        ++in;
        --left;
    }
    return out;
}

std::string Encode(const char16_t* units, size_t count, GSCharCode code, bool substitute) {
    std::string out;
    if (units == nullptr || count == 0)
        return out;
    if (isAscii(units, count))
        return std::string(units, units + count);
    code = Resolve(code);
    if (code == CC_UTF8)
        return encodeUtf8(units, count);
    // Lone surrogates are U+FFFD before the conversion.
    std::string raw;
    raw.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        char16_t u = units[i];
        if (isLead(u) && i + 1 < count && isTrail(units[i + 1])) {
            raw += static_cast<char>(u & 0xFF);
            raw += static_cast<char>(u >> 8);
            u = units[++i];
        } else if (isLead(u) || isTrail(u)) {
            u = ReplacementChar;
        }
        raw += static_cast<char>(u & 0xFF);
        raw += static_cast<char>(u >> 8);
    }
    Converter& conv = encoder(code);
    const char* in = raw.data();
    size_t left = raw.size();
    while (left > 0) {
        const int err = conv.valid() ? conv.run(in, left, out) : EILSEQ;
        if (err == 0)
            break;
        // A character the 8-bit code cannot hold: a C1 control goes out as its own byte,
        // anything else as "?" or not at all.
        const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                 (static_cast<unsigned char>(in[1]) << 8));
        const size_t skip = isLead(u) && left >= 4 ? 4 : 2;
        if (u >= 0x80 && u <= 0x9F)
            out += static_cast<char>(u);
        else if (substitute)
            out += '?';
        in += skip;
        left -= skip;
    }
    return out;
}

size_t BoundaryPrefix(const char* bytes, size_t length, size_t limit, GSCharCode code) {
    if (limit >= length)
        return length;
    if (Resolve(code) != CC_UTF8)
        return limit;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t cut = limit;
    // Step back over continuation bytes of the character that the limit splits.
    while (cut > 0 && isContinuation(p[cut]) && limit - cut < 3)
        --cut;
    if (cut < limit) {
        const size_t len = utf8Sequence(p + cut, length - cut);
        if (len == 0 || cut + len <= limit)
            return limit; // not a well-formed character: cut the bytes as they are
    }
    return cut;
}

} // namespace GSRootImpl
