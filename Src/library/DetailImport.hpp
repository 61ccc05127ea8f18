// Detail requests: a new detail window, the DWG module's conversion of the downloaded drawing
// into a library part, and one object of that part at the window's origin.
#pragma once

#include "ACAPinc.h"
#include "InputOutput.hpp"

#include <rapidjson/document.h>

#include <string>

#include "BuildTraits.hpp"

namespace Detail {

// True when `data` is an object with the string members name, secret and filename.
bool Validate(const rapidjson::Value& data);

// The import exists in the builds that import details (18 to 23); the builds for 24 and 25
// refuse detail requests and hold only Validate.
#if ZUL_HOST_VERSION <= 23
static_assert(Build::DetailImport);

// Creates the detail and imports the drawing into it; true when the object was placed.
bool Insert(const rapidjson::Value& data);

// A new detail database named `name` with the reference "D-" and the secret's first four
// bytes; `id` receives its identifier. False when the host neither made it nor tells the
// identifier of the record.
bool createDetail(API_DatabaseUnId& id, const GS::UniString& name, const std::string& secret);

// Makes the window of that type and database current (types 2, 3, 5, 9..12) and logs what is
// current then. False when the host did not switch to it; true for the other types.
bool enumerateAndSwitchToWindow(API_WindowTypeID type, API_DatabaseUnId& id);

// Runs CAddObjectCommand as the undo step "Velmaro detail"; answers its result.
bool addObjectElement_UndoableCall(const IO::Location& dwg);

class CAddObjectCommand {
public:
    int operator()();

    IO::Location location;
    bool* result;
};

// Converts the drawing and places the object; true when both succeeded.
bool LoadAndAddObject(const IO::Location& dwg);

// Creates the library part, has the DWG module write it, saves it and makes it the default.
GSErrCode importDWGToObject(const IO::Location& dwg, API_LibPart& part);

// Places one object of the part at (0, 0) of the current database.
GSErrCode addObjectElement(const API_LibPart& part);

#else
static_assert(!Build::DetailImport);
#endif

} // namespace Detail
