// Helpers shared by the catalog handlers: request texts, attribute names, colours, the
// nearest pen, counts from untyped input, and the resolution of name clashes.
#pragma once

#include "ACAPinc.h"
#include "catalog/CatalogRecords.hpp"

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

// Host records are handed over filled with zero bytes, then only the named fields set.
template <typename T> void zeroRecord(T& record) {
    BNFillMemory(&record, static_cast<GSSize>(sizeof record), 0);
}

// A request's UTF-8 text (or a fixed text of the add-on) as a host string, made with the
// host's default code.
GS::UniString toHostString(const char* utf8);
// The same host string, re-encoded where this build re-encodes texts (Build::ReencodeText):
// the request texts and fixed texts that name, describe or label what the add-on creates.
GS::UniString toReencodedString(const char* utf8);
// The bytes of a host string, as they go into the host's name fields.
GS::UniString::CStr toHostBytes(const GS::UniString& text);

// The longest name, in bytes without its terminator, that a header's name field holds.
inline constexpr size_t MaxAttributeNameBytes = static_cast<size_t>(API_AttrNameLen) - 1;

// True when the name bytes, with their terminator, fit a header's name field.
bool attributeNameFits(const char* bytes);
// The check of every creator of a named attribute: true when the name fits; otherwise logs
// "Error: Attribute name of %u bytes is longer than the host allows (%u): %.200s" and
// answers false, so that nothing is created under a cut name (two names cut alike would
// collide).
bool acceptAttributeName(const char* bytes);

// Copies name bytes into a header's name field; a longer name is cut to the field, its
// terminator included, never inside a character. Callers check the name first.
void copyAttributeName(const char* bytes, API_Attr_Head& head);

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
// the mode: overwrite deletes the attribute `existing` of `type` and creates again; unique
// name appends " [n]" for n = 1 up to MaxUniqueNameNumber. Answers the last result (2 when
// the overwrite's deletion failed, or a numbered name does not fit the header: then the
// numbering stops there).
using TCREATOR = std::function<int(const GS::UniString& name)>;
int createResolvingClash(TCLASH_MODE mode, API_AttrTypeID type, API_AttributeIndex existing,
                         const GS::UniString& name, const TCREATOR& create);

// Members of JSON objects, without any typed access before the kind is known: null when
// `object` is no object or has no such member.
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name);
// The member when it is an object, else null.
const rapidjson::Value* findObject(const rapidjson::Value& object, const char* name);
// The member's text when it is a string, else null.
const char* findString(const rapidjson::Value& object, const char* name);
// A string value equal to `expected` over all its bytes (a zero byte inside never matches),
// letters compared without regard to ASCII case when `ignoreAsciiCase`.
bool textEquals(const rapidjson::Value& value, const char* expected, bool ignoreAsciiCase);

} // namespace IPC_ZUL44_
