#include "shell/ReportLog.hpp"

#include "BuildTraits.hpp"
#include "shell/HostText.hpp"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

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
static_assert(std::is_sorted(std::begin(ErrorNames), std::end(ErrorNames),
                             [](const ErrorName& a, const ErrorName& b) { return a.code < b.code; }),
              "the names are looked up by halving");

constexpr const char* UnknownErrorName = "???";

// Writes the first `length` bytes of `line` (room for ReportBufferSize + 1) as one line.
void writeLine(char* line, size_t length) {
    line[length] = '\n';
    line[length + 1] = '\0';

    // Bytes that the host's conversion would change go out as the host converts them.
    if (IPC_ZUL44_::hostKeepsBytes(line, length)) {
        DBPrintf("%s", line);
        return;
    }
    line[length] = '\0';
    const GS::UniString::CStr bytes = GS::UniString(line, CC_Default).ToCStr(0, MaxUSize, CC_Default);
    DBPrintf("%s\n", bytes.Get());
}

// Appends what of the `count` bytes at `text` fits before the text limit; answers the new
// length.
size_t appendCut(char* line, size_t length, const char* text, size_t count) {
    const size_t n = std::min(count, ReportTextLimit - length);
    std::memcpy(line + length, text, n);
    return length + n;
}

// The same for a zero-terminated text, read no further than what fits.
size_t appendCut(char* line, size_t length, const char* text) {
    return appendCut(line, length, text, strnlen(text, ReportTextLimit - length));
}

// True when every conversion of `format` is a bare %s, %d, %u or %%.
bool hasOnlyPlainConversions(const char* format) {
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
        if (p[1] != 's' && p[1] != 'd' && p[1] != 'u' && p[1] != '%')
            return false;
    }
    return true;
}

// Formats such a format (one without conversions too) as vsnprintf does, cut to the text limit; answers the
// length.
size_t formatPlain(char* line, const char* format, va_list args) {
    size_t length = 0;
    for (const char* p = format;;) {
        const char* next = std::strchr(p, '%');
        if (next == nullptr)
            return appendCut(line, length, p);
        length = appendCut(line, length, p, static_cast<size_t>(next - p));
        char digits[16];
        std::to_chars_result number{digits, {}};
        switch (next[1]) {
        case 's': {
            const char* text = va_arg(args, const char*);
            length = appendCut(line, length, text != nullptr ? text : "(null)");
            break;
        }
        case 'd':
            number = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
            break;
        case 'u':
            number = std::to_chars(digits, digits + sizeof digits, va_arg(args, unsigned));
            break;
        default:
            length = appendCut(line, length, "%", 1);
            break;
        }
        length = appendCut(line, length, digits, static_cast<size_t>(number.ptr - digits));
        p = next + 2;
    }
}

} // namespace

void WriteReport(const char* format, ...) {
    // The text, cut to its limit, and the line end after it.
    char line[ReportBufferSize + 1];
    va_list args;
    va_start(args, format);
    if (hasOnlyPlainConversions(format)) {
        const size_t length = formatPlain(line, format, args);
        va_end(args);
        writeLine(line, length);
        return;
    }
    const int written = std::vsnprintf(line, ReportBufferSize, format, args);
    va_end(args);
    writeLine(line, written < 0 ? 0 : std::min(static_cast<size_t>(written), ReportTextLimit));
}

void WriteReport_Err(const char* message, GSErrCode err) {
    // As "%s: %s" formats it; joined directly, as it ends most steps of a command.
    char line[ReportBufferSize + 1];
    size_t length = appendCut(line, 0, message != nullptr ? message : "");
    length = appendCut(line, length, ": ", 2);
    writeLine(line, appendCut(line, length, ErrID_To_Name(err)));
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
    const ErrorName* entry =
        std::lower_bound(std::begin(ErrorNames), std::end(ErrorNames), err,
                         [](const ErrorName& e, GSErrCode code) { return e.code < code; });
    return entry != std::end(ErrorNames) && entry->code == err ? entry->name : UnknownErrorName;
}
