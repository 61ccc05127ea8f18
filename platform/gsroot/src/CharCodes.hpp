// Conversions between bytes of a character code and UTF-16 units, shared by UniString and
// the CH functions; the C library's iconv does the conversions.
#pragma once

#include "GSRoot.hpp"

#include <string>

namespace GSRootImpl {

constexpr char16_t ReplacementChar = 0xFFFD;

// The code that CC_Default stands for (UTF-8 or the 8-bit code, as the host set it).
GSCharCode Resolve(GSCharCode code);
void SetDefault(GSCharCode code);

// Whether the code is one of those this framework knows (0, 1, 12, 99).
bool IsKnownCode(GSCharCode code);

// Decodes `count` bytes. Bad UTF-8 gives one U+FFFD per bad byte; an 8-bit byte that the
// code page leaves undefined gives the character of its value (a C1 control).
std::u16string Decode(const char* bytes, size_t count, GSCharCode code);

// Encodes units; a lone surrogate is U+FFFD. A character that the 8-bit code cannot hold
// becomes "?" when `substitute` is set and is left out otherwise; a C1 control becomes its
// own byte.
std::string Encode(const char16_t* units, size_t count, GSCharCode code, bool substitute = true);

// Bytes of one encoded character, for cutting without splitting a character: the length of
// the longest prefix of `bytes` (at most `limit` bytes) that ends on a character boundary.
size_t BoundaryPrefix(const char* bytes, size_t length, size_t limit, GSCharCode code);

} // namespace GSRootImpl
