#include "shell/ReportLog.hpp"

#include "BuildTraits.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

struct ErrorName {
    GSErrCode code;
    const char* name;
};

// Every host error code that has a name, in code order.
constexpr ErrorName ErrorNames[] = {
#define ZUL_APIERR_ENTRY(name, offset) {name, #name},
#include "APIErrors.inc"
#undef ZUL_APIERR_ENTRY
};

static_assert(sizeof ErrorNames / sizeof ErrorNames[0] == 73, "every named host error code");

constexpr const char* UnknownErrorName = "???";

// Length of the well-formed UTF-8 sequence at `p` (of `left` bytes), 0 when none starts there.
size_t utf8SequenceLength(const unsigned char* p, size_t left) {
    const unsigned char b = p[0];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong form
        else if (b == 0xED)
            high = 0x9F; // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// True when the bytes are ASCII or well-formed UTF-8: the host's conversion gives them back
// unchanged.
bool standsAsHostText(const char* text, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t n = utf8SequenceLength(p + i, length - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace

void WriteReport(const char* format, ...) {
    // The text, cut to its limit, and the line end after it.
    char line[ReportBufferSize + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, ReportBufferSize, format, args);
    va_end(args);
    const size_t length = written < 0 ? 0 : std::min(static_cast<size_t>(written), ReportTextLimit);
    line[length] = '\n';
    line[length + 1] = '\0';

    // Bytes that the host's conversion would change go out as the host converts them.
    if (standsAsHostText(line, length)) {
        DBPrintf("%s", line);
        return;
    }
    line[length] = '\0';
    const GS::UniString::CStr bytes = GS::UniString(line, CC_Default).ToCStr(0, MaxUSize, CC_Default);
    DBPrintf("%s\n", bytes.Get());
}

void WriteReport_Err(const char* message, GSErrCode err) {
    WriteReport("%s: %s", message != nullptr ? message : "", ErrID_To_Name(err));
}

void WriteReport_End(GSErrCode err) {
    DBPrintf("\n");
    if (err == NoError)
        DBPrintf("OK\n");
    else
        DBPrintf("Error: %s\n", ErrID_To_Name(err));
}

const char* ErrID_To_Name(GSErrCode err) {
    if (!Build::ErrorNameKnown(err))
        return UnknownErrorName;
    for (const ErrorName& entry : ErrorNames) {
        if (entry.code == err)
            return entry.name;
    }
    return UnknownErrorName;
}
