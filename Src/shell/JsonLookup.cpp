/*
 * Looks up members of JSON values and answers null where the value or the member is of the wrong
 * kind. The object and string lookups build on findMember, so a caller can go down level by level
 * with just a null test between the steps. The pointers lead into the searched value and hold only
 * while it is alive and unchanged.
 */
#include "shell/JsonLookup.hpp"

#include <cstring>

namespace IPC_ZUL44_ {

const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* findObject(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* member = findMember(object, name);
    return member != nullptr && member->IsObject() ? member : nullptr;
}

const char* findString(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* member = findMember(object, name);
    return member != nullptr && member->IsString() ? member->GetString() : nullptr;
}

bool textEquals(const rapidjson::Value& value, const char* expected, bool ignoreAsciiCase) {
    // Only A to Z change, so the bytes of non-ASCII characters must match exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (!value.IsString())
        return false;
    const size_t length = std::strlen(expected);
    // The stored length counts zero bytes, so a four-byte "ab\0c" differs from "ab" here already.
    if (value.GetStringLength() != length)
        return false;
    const char* text = value.GetString();
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = static_cast<unsigned char>(text[i]);
        const unsigned char b = static_cast<unsigned char>(expected[i]);
        if (ignoreAsciiCase ? lower(a) != lower(b) : a != b)
            return false;
    }
    return true;
}

} // namespace IPC_ZUL44_
