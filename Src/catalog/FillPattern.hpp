// The fill JSON description of a catalog material: checking its members and creating the
// fill it describes.
#pragma once

#include <rapidjson/document.h>

// The entries a fill table may have beyond the items its description gives for it (lines,
// parts, hot spots, ...): a larger count is refused, so that the tables stay within a small
// multiple of the request's own size.
inline constexpr int FillTableSlack = 4096;

// True when `value` is an object holding every member of the check list, each of its kind.
// The list alternates member names and kind names ("string", "bool", "int", "uint",
// "double", "float", "number", "object", "array"; another kind name asks only that the
// member exists); `count` is the number of texts. Logs at most one line on false.
bool verifyObject(const rapidjson::Value& value, char const** checkList, unsigned long count);

// Creates the vector or symbol fill that `description` describes. True when the host
// created it or has a fill of that name already; false when the description is refused or
// the host fails. Every table allocated is released on every path.
bool loadFill(const rapidjson::Value& description);
