#include "Attributes.hpp"

namespace zulhost {

void AttributeStore::toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType&) const {
    out.SetObject();
}

bool AttributeStore::fromJson(const rapidjson::Value&, std::string*) { return true; }

} // namespace zulhost
