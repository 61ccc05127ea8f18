#include "shell/ReportLog.hpp"

#include "BuildTraits.hpp"
#include "shell/HostText.hpp"

#include <algorithm>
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

} // namespace

namespace {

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

// Appends what of `text` fits before the text limit; answers the new length.
size_t appendCut(char* line, size_t length, const char* text) {
    const size_t room = ReportTextLimit - length;
    const size_t n = strnlen(text, room);
    std::memcpy(line + length, text, n);
    return length + n;
}

} // namespace

void WriteReport(const char* format, ...) {
    // The text, cut to its limit, and the line end after it.
    char line[ReportBufferSize + 1];
    // A format without conversions is its own text.
    if (std::strchr(format, '%') == nullptr) {
        writeLine(line, appendCut(line, 0, format));
        return;
    }
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, ReportBufferSize, format, args);
    va_end(args);
    writeLine(line, written < 0 ? 0 : std::min(static_cast<size_t>(written), ReportTextLimit));
}

void WriteReport_Err(const char* message, GSErrCode err) {
    // As "%s: %s" formats it, without the formatting.
    char line[ReportBufferSize + 1];
    size_t length = appendCut(line, 0, message != nullptr ? message : "");
    length = appendCut(line, length, ": ");
    length = appendCut(line, length, ErrID_To_Name(err));
    writeLine(line, length);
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
