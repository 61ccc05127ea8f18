#include "shell/ReportLog.hpp"

#include "BuildTraits.hpp"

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
    char buffer[ReportBufferSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        buffer[0] = '\0';

    // The text goes out as the format of DBPrintf, so every "%" in it is doubled first.
    GS::UniString text(buffer, CC_Default);
    text.ReplaceAll(GS::UniString("%"), GS::UniString("%%"));
    const GS::UniString::CStr bytes = text.ToCStr(0, MaxUSize, CC_Default);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    DBPrintf(bytes.Get());
#pragma GCC diagnostic pop
    DBPrintf("\n");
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
