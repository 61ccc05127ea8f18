// The report log: every line goes to the host's debug output.
#pragma once

#include "ACAPinc.h"

// Formats into 512 bytes (at most 511 of text) and writes one line, any "%" as it stands.
void WriteReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<message>: <error name>".
void WriteReport_Err(const char* message, GSErrCode err);
// An empty line, then "OK" or "Error: <error name>".
void WriteReport_End(GSErrCode err);
// The name of a host error code, or "???".
const char* ErrID_To_Name(GSErrCode err);
