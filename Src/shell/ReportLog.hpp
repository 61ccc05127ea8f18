// The report log: every line goes to the host's debug output.
#pragma once

#include "ACAPinc.h"

#include <cstddef>

// Room for the formatted text of one report line and its terminating zero.
inline constexpr size_t ReportBufferSize = 512;
// The most bytes of text that one report line keeps; the rest is cut.
inline constexpr size_t ReportTextLimit = ReportBufferSize - 1;

// Formats into 512 bytes (at most 511 of text) and writes one line, any "%" as it stands.
void WriteReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<message>: <error name>".
void WriteReport_Err(const char* message, GSErrCode err);
// An empty line, then "OK" or "Error: <error name>".
void WriteReport_End(GSErrCode err);
// The name of a host error code, or "???".
const char* ErrID_To_Name(GSErrCode err);
