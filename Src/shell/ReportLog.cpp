#include "shell/ReportLog.hpp"

#include "BuildTraits.hpp"

#include <cstdarg>
#include <cstdio>

namespace {

struct ErrorName {
    GSErrCode code;
    const char* name;
};

#define ZUL_ERROR_NAME(code)                                                                                 \
    { code, #code }

// Every host error code that has a name, in code order.
constexpr ErrorName ErrorNames[] = {
    ZUL_ERROR_NAME(APIERR_GENERAL),
    ZUL_ERROR_NAME(APIERR_MEMFULL),
    ZUL_ERROR_NAME(APIERR_CANCEL),
    ZUL_ERROR_NAME(APIERR_BADID),
    ZUL_ERROR_NAME(APIERR_BADINDEX),
    ZUL_ERROR_NAME(APIERR_BADNAME),
    ZUL_ERROR_NAME(APIERR_BADPARS),
    ZUL_ERROR_NAME(APIERR_BADPOLY),
    ZUL_ERROR_NAME(APIERR_BADDATABASE),
    ZUL_ERROR_NAME(APIERR_BADWINDOW),
    ZUL_ERROR_NAME(APIERR_BADKEYCODE),
    ZUL_ERROR_NAME(APIERR_BADPLATFORMSIGN),
    ZUL_ERROR_NAME(APIERR_BADPLANE),
    ZUL_ERROR_NAME(APIERR_BADUSERID),
    ZUL_ERROR_NAME(APIERR_BADVALUE),
    ZUL_ERROR_NAME(APIERR_BADELEMENTTYPE),
    ZUL_ERROR_NAME(APIERR_IRREGULARPOLY),
    ZUL_ERROR_NAME(APIERR_NO3D),
    ZUL_ERROR_NAME(APIERR_NOMORE),
    ZUL_ERROR_NAME(APIERR_NOPLAN),
    ZUL_ERROR_NAME(APIERR_NOLIB),
    ZUL_ERROR_NAME(APIERR_NOLIBSECT),
    ZUL_ERROR_NAME(APIERR_NOSEL),
    ZUL_ERROR_NAME(APIERR_NOTEDITABLE),
    ZUL_ERROR_NAME(APIERR_NOTSUBTYPEOF),
    ZUL_ERROR_NAME(APIERR_NOTEQUALMAIN),
    ZUL_ERROR_NAME(APIERR_NOTEQUALREVISION),
    ZUL_ERROR_NAME(APIERR_NOTEAMWORKPROJECT),
    ZUL_ERROR_NAME(APIERR_NOUSERDATA),
    ZUL_ERROR_NAME(APIERR_MOREUSER),
    ZUL_ERROR_NAME(APIERR_LINKEXIST),
    ZUL_ERROR_NAME(APIERR_LINKNOTEXIST),
    ZUL_ERROR_NAME(APIERR_WINDEXIST),
    ZUL_ERROR_NAME(APIERR_WINDNOTEXIST),
    ZUL_ERROR_NAME(APIERR_UNDOEMPTY),
    ZUL_ERROR_NAME(APIERR_REFERENCEEXIST),
    ZUL_ERROR_NAME(APIERR_NAMEALREADYUSED),
    ZUL_ERROR_NAME(APIERR_ATTREXIST),
    ZUL_ERROR_NAME(APIERR_DELETED),
    ZUL_ERROR_NAME(APIERR_LOCKEDLAY),
    ZUL_ERROR_NAME(APIERR_HIDDENLAY),
    ZUL_ERROR_NAME(APIERR_INVALFLOOR),
    ZUL_ERROR_NAME(APIERR_NOTMINE),
    ZUL_ERROR_NAME(APIERR_NOACCESSRIGHT),
    ZUL_ERROR_NAME(APIERR_BADPROPERTYFORELEM),
    ZUL_ERROR_NAME(APIERR_BADCLASSIFICATIONFORELEM),
    ZUL_ERROR_NAME(APIERR_MODULNOTINSTALLED),
    ZUL_ERROR_NAME(APIERR_MODULCMDMINE),
    ZUL_ERROR_NAME(APIERR_MODULCMDNOTSUPPORTED),
    ZUL_ERROR_NAME(APIERR_MODULCMDVERSNOTSUPPORTED),
    ZUL_ERROR_NAME(APIERR_NOMODULEDATA),
    ZUL_ERROR_NAME(APIERR_PAROVERLAP),
    ZUL_ERROR_NAME(APIERR_PARMISSING),
    ZUL_ERROR_NAME(APIERR_PAROVERFLOW),
    ZUL_ERROR_NAME(APIERR_PARIMPLICIT),
    ZUL_ERROR_NAME(APIERR_RUNOVERLAP),
    ZUL_ERROR_NAME(APIERR_RUNMISSING),
    ZUL_ERROR_NAME(APIERR_RUNOVERFLOW),
    ZUL_ERROR_NAME(APIERR_RUNIMPLICIT),
    ZUL_ERROR_NAME(APIERR_RUNPROTECTED),
    ZUL_ERROR_NAME(APIERR_EOLOVERLAP),
    ZUL_ERROR_NAME(APIERR_TABOVERLAP),
    ZUL_ERROR_NAME(APIERR_NOTINIT),
    ZUL_ERROR_NAME(APIERR_NESTING),
    ZUL_ERROR_NAME(APIERR_NOTSUPPORTED),
    ZUL_ERROR_NAME(APIERR_REFUSEDCMD),
    ZUL_ERROR_NAME(APIERR_REFUSEDPAR),
    ZUL_ERROR_NAME(APIERR_READONLY),
    ZUL_ERROR_NAME(APIERR_SERVICEFAILED),
    ZUL_ERROR_NAME(APIERR_COMMANDFAILED),
    ZUL_ERROR_NAME(APIERR_NEEDSUNDOSCOPE),
    ZUL_ERROR_NAME(APIERR_MISSINGCODE),
    ZUL_ERROR_NAME(APIERR_MISSINGDEF),
};

#undef ZUL_ERROR_NAME

static_assert(sizeof ErrorNames / sizeof ErrorNames[0] == 73, "every named host error code");

constexpr const char* UnknownErrorName = "???";

// Room for the formatted text of one report line and its terminating zero.
constexpr size_t ReportBufferSize = 512;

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
