// Helpers of the catalog handlers: colours, the nearest pen, counts from untyped input, and
// the resolution of name clashes.
#pragma once

#include "ACAPinc.h"
#include "catalog/CatalogRecords.hpp"
#include "shell/HostText.hpp"
#include "shell/JsonLookup.hpp"

#include <rapidjson/document.h>

#include <functional>

namespace IPC_ZUL44_ {

// The fill that a material gets when its own pattern is missing or unusable.
inline constexpr const char* EmptyFillName = "Pozadí";
// The surface of a material without a colour, and that colour.
inline constexpr const char* DefaultSurfaceName = "AlmostWhite Surface";
inline constexpr double DefaultSurfaceGrey = 0.98;
inline constexpr const char* SurfaceNamePrefix = "Povrch ";

// Pens are addressed by 16-bit indices: higher pens cannot be named.
inline constexpr Int32 MaxPenIndex = 32767;
// The unique-name numbering stops after this number.
inline constexpr unsigned MaxUniqueNameNumber = 1000;

// Results of the attribute creators that a name clash is resolved on.
enum TCREATE_RESULT : int { CreateNameTaken = 0, CreateDone = 1, CreateError = 2 };

// How an existing name is dealt with.
enum TCLASH_MODE : int { ClashPlain = 0, ClashOverwrite = 1, ClashUniqueName = 2 };

// A catalog colour "#RRGGBB" read as "#%x": true when a value was read; the colour then
// holds its three components (the line "cols ..." is logged).
bool readCatalogColour(const char* text, TCOLOR& colour);

// The pen (1 and up) whose colour is nearest to `colour`; the earlier of equal ones, and pen 1
// when the host has no readable pens. The scan stops at MaxPenIndex.
short nearestPen(const TCOLOR& colour);

// Reads a count from a JSON unsigned integer, or from a text as "%u" does.
bool extractUIntFromStupidUntypedInput(const rapidjson::Value& value, unsigned int* count);

// When a name to be created exists already: logs "document has options %d" and reads the
// clash mode from the request's `options.action`. False: the request is to be asked back.
bool readClashMode(const rapidjson::Value& request, TCLASH_MODE& mode);

// Creates through `create` (1 created, 0 name taken, 2 error) and resolves a taken name by
// the mode: overwrite reads the attribute `existing` of `type` whole, deletes it and creates
// again, and makes the old one again (one log line) when that creation fails; unique name
// appends " [n]" for n = 1 up to MaxUniqueNameNumber. Answers the last result (2 when the
// overwrite could not read or delete the old attribute, or a numbered name does not fit the
// header: then the numbering stops there).
using TCREATOR = std::function<int(const GS::UniString& name)>;
int createResolvingClash(TCLASH_MODE mode, API_AttrTypeID type, API_AttributeIndex existing,
                         const GS::UniString& name, const TCREATOR& create);

} // namespace IPC_ZUL44_
