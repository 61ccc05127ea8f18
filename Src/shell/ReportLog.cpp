#include "shell/ReportLog.hpp"

#include "BuildTraits.hpp"
#include "shell/HostText.hpp"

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
    if (IPC_ZUL44_::hostKeepsBytes(line, length)) {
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
