// Object requests: catalog object items become import descriptions, and each description
// installs one downloaded object file into the library with its parameter changes.
#pragma once

#include <rapidjson/document.h>

#include <string>

// The file name with the bytes \ : * ? " < > dropped and | / turned into "-".
std::string toWindowsFilename(const std::string& name);

// The import description of one catalog object item: a deep copy with `path` (the file in
// the drop folder), `directory` and `changes` set. False when the item is unusable.
bool objectJsonAdapter(const rapidjson::Value& item, rapidjson::Document& description);

// True when the change object is usable: string `name` and `type`, and a `value` that fits
// the type ("numeric": a number or a bool; "string": a string).
bool ValidateChange(const rapidjson::Value& change);

// True when the description is usable; otherwise `error` holds the first failure.
bool ValidateImportGDLObject(const rapidjson::Value& description, std::string& error);

// Installs the described object and writes its changes.
bool ImportGDLObject(const rapidjson::Value& description);
