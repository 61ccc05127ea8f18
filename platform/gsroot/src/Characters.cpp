/*
 * Gives callers C-string copying and truncation, and conversion in both directions between bytes
 * and UTF-16 units, bounded by the caller's buffer size. The conversions reject unusable arguments
 * with 0, convert the whole input into a temporary string through Decode or Encode, and then copy
 * as much as fits without splitting a character. Setting the default code changes what CC_Default
 * means in later calls. A process-wide sink is told of input passed explicitly as CC_UTF8.
 */
#include "ByteSink.hpp"
#include "CharCodes.hpp"
#include "GSRoot.hpp"
#include "GSRootControl.hpp"

#include <algorithm>
#include <cstring>

namespace {

GSRootImpl::ByteSink& conversionSink() {
    // Allocated once and not deleted, so conversions made during static destruction still find a
    // live sink.
    static auto* instance = new GSRootImpl::ByteSink;
    return *instance;
}

void noteUtf8Conversion(const char* bytes, size_t length) {
    conversionSink().deliver(bytes, length);
}

} // namespace

namespace GSRootControl {

void SetDefaultCharCode(GSCharCode code) {
    GSRootImpl::SetDefault(code);
}

GSCharCode DefaultCharCode() {
    return GSRootImpl::Resolve(CC_Default);
}

void SetUtf8ConversionSink(Utf8ConversionSink sink, void* context) {
    conversionSink().set(sink, context);
}

} // namespace GSRootControl

void CHCopyC(const char* src, char* dst) {
    if (src == nullptr || dst == nullptr)
        return;
    // The extra byte is the terminator; memmove allows the two buffers to overlap.
    std::memmove(dst, src, std::strlen(src) + 1);
}

// Cuts to dstSize bytes with the terminator, never inside a UTF-8 character.
void CHTruncate(const char* src, char* dst, Int32 dstSize) {
    if (src == nullptr || dst == nullptr || dstSize <= 0)
        return;
    const size_t length = std::strlen(src);
    // One byte is held back for the terminator. With dstSize 5 and "abcé" (5 bytes in UTF-8) the
    // limit is 4, which would split the é, so 3 bytes are kept.
    const size_t keep = GSRootImpl::BoundaryPrefix(src, length, static_cast<size_t>(dstSize) - 1, CC_Default);
    std::memmove(dst, src, keep);
    dst[keep] = '\0';
}

Int32 CHANSI2Unicode(const char* src, Int32 srcBytes, uchar_t* dst, Int32 dstUnits, GSCharCode charCode,
                     void*) {
    if (src == nullptr || dst == nullptr || dstUnits <= 0 || !GSRootImpl::IsKnownCode(charCode))
        return 0;
    const size_t count = srcBytes < 0 ? std::strlen(src) : static_cast<size_t>(srcBytes);
    // Tests the code as passed, so CC_Default is not reported even when it resolves to UTF-8.
    if (charCode == CC_UTF8)
        noteUtf8Conversion(src, count);
    const std::u16string units = GSRootImpl::Decode(src, count, charCode);
    size_t n = std::min(units.size(), static_cast<size_t>(dstUnits));
    // Never end on the first half of a surrogate pair.
    if (n > 0 && n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF)
        --n;
    std::memcpy(dst, units.data(), n * sizeof(uchar_t));
    // The terminator is written only when room is left; a result that fills dst has none, so
    // callers must rely on the returned count.
    if (n < static_cast<size_t>(dstUnits))
        dst[n] = 0;
    return static_cast<Int32>(n);
}

Int32 CHUnicode2ANSI(const uchar_t* src, Int32 srcUnits, char* dst, Int32 dstBytes, GSCharCode charCode,
                     bool substitute, void*) {
    if (src == nullptr || dst == nullptr || dstBytes <= 0 || !GSRootImpl::IsKnownCode(charCode))
        return 0;
    size_t count = 0;
    // A negative count means that src ends with a zero unit.
    if (srcUnits < 0) {
        while (src[count] != 0)
            ++count;
    } else {
        count = static_cast<size_t>(srcUnits);
    }
    const std::string bytes =
        GSRootImpl::Encode(reinterpret_cast<const char16_t*>(src), count, charCode, substitute);
    const size_t n =
        GSRootImpl::BoundaryPrefix(bytes.data(), bytes.size(), static_cast<size_t>(dstBytes), charCode);
    std::memcpy(dst, bytes.data(), n);
    if (n < static_cast<size_t>(dstBytes))
        dst[n] = '\0';
    return static_cast<Int32>(n);
}
