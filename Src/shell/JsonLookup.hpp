// Members of parsed requests, looked up without any typed access before the kind is known.
#pragma once

#include <rapidjson/document.h>

namespace IPC_ZUL44_ {

// The member `name` of `object`: null when `object` is no object or has no such member.
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name);
// The member when it is an object, else null.
const rapidjson::Value* findObject(const rapidjson::Value& object, const char* name);
// The member's text when it is a string, else null.
const char* findString(const rapidjson::Value& object, const char* name);
// A string value equal to `expected` over all its bytes (a zero byte inside never matches),
// letters compared without regard to ASCII case when `ignoreAsciiCase`.
bool textEquals(const rapidjson::Value& value, const char* expected, bool ignoreAsciiCase);

} // namespace IPC_ZUL44_
