#include "shell/HostText.hpp"

#include "TextForm.hpp"
#include "shell/ReportLog.hpp"

#include <cstring>

namespace IPC_ZUL44_ {

GS::UniString toHostString(const char* utf8) {
    return GS::UniString(utf8, CC_UTF8);
}

GS::UniString toReencodedString(const char* utf8) {
    return Build::ReencodeText(GS::UniString(utf8, CC_Default));
}

GS::UniString::CStr toHostBytes(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_Default);
}

GS::UniString::CStr toUtf8Bytes(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_UTF8);
}

bool attributeNameFits(const char* bytes) {
    return bytes == nullptr || std::strlen(bytes) <= MaxAttributeNameBytes;
}

bool acceptAttributeName(const char* bytes) {
    if (attributeNameFits(bytes))
        return true;
    WriteReport("Error: Attribute name of %u bytes is longer than the host allows (%u): %.200s",
                static_cast<unsigned>(std::strlen(bytes)), static_cast<unsigned>(MaxAttributeNameBytes),
                bytes);
    return false;
}

void copyAttributeName(const char* bytes, API_Attr_Head& head) {
    CHTruncate(bytes != nullptr ? bytes : "", head.name, API_AttrNameLen);
}

} // namespace IPC_ZUL44_
