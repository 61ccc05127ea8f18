// The project's attributes: pens, fills, composite structures, surfaces and building
// materials, by type and index, with names unique per type.
#pragma once

#include <rapidjson/document.h>

#include <string>

namespace zulhost {

class AttributeStore {
public:
    // Dump section "attributes" of the project document, and its reading back.
    void toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc) const;
    bool fromJson(const rapidjson::Value& in, std::string* error);
};

} // namespace zulhost
