// Host strings from UTF-8 texts, their bytes, and the names that fit a header's name field:
// the host services that every folder of the add-on uses.
#pragma once

#include "ACAPinc.h"

#include <cstddef>

namespace IPC_ZUL44_ {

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
// True when the host string of these bytes (made with the host's default code) gives the same
// bytes back: plain ASCII, and valid UTF-8 where the host's code is UTF-8. Others may change.
bool hostKeepsBytes(const char* bytes, size_t length);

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

} // namespace IPC_ZUL44_
