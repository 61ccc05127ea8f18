/*
 * Converts text in two steps, from UTF-8 bytes to UTF-16 units and from these to 8-bit characters,
 * through two zeroed buffers sized from the input's length.
 */
#include "Utf8ToEastenEurope.hpp"

#if ZUL_HOST_VERSION <= 20

#include <cstring>
#include <vector>

namespace Utils {

GS::UniString Utf8ToEastenEurope(const GS::UniString& s) {
    const USize n = s.GetLength();
    const size_t slack = 21;
    std::vector<uchar_t> wideBuffer(n + slack);
    std::vector<char> byteBuffer(n + slack);
    uchar_t* wide = wideBuffer.data();
    char* bytes = byteBuffer.data();
    BNFillMemory(wide, static_cast<GSSize>((n + 1) * sizeof(uchar_t)), 0);
    BNFillMemory(bytes, static_cast<GSSize>(n + 1), 0);

    Int32 units = 0;
    {
        const GS::UniString::CStr text = s.ToCStr(0, MaxUSize, CC_Default, 0);
        // n bytes are read, but never past the bytes that the text has.
        const size_t have = std::strlen(text.Get());
        const Int32 count = static_cast<Int32>(have < n ? have : n);
        // UTF-8 never yields more units than bytes, so n + 1 is room enough: one two-byte letter
        // has n = 2 and gives units = 1.
        units = CHANSI2Unicode(text.Get(), count, wide, static_cast<Int32>(n + 1), CC_UTF8, nullptr);
    }
    CHUnicode2ANSI(wide, units, bytes, static_cast<Int32>(n + 1), CC_EE, true, nullptr);

    // The second conversion's result is not kept, so the first zero byte marks the end.
    return GS::UniString(bytes, static_cast<USize>(strnlen(bytes, n + 1)), CC_Default);
}

} // namespace Utils

#endif
