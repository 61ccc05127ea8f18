/*
 * Reads and replaces the add-on preferences record held by the current project, where a write
 * stores version and bytes together and a read may ask for the size first.
 */
#include "HostTable.hpp"

#include <algorithm>
#include <cstring>

namespace zulhost {
namespace {

// Without a buffer: the stored version and size. With one: at most *nByte stored bytes,
// and *nByte becomes the number copied.
GSErrCode getPreferences(void*, Int32* version, GSSize* nByte, void* data) {
    if (version == nullptr || nByte == nullptr)
        return APIERR_BADPARS;
    const Preferences& prefs = Project::current().preferences;
    *version = prefs.stored ? prefs.version : 0;
    const auto size = static_cast<GSSize>(prefs.bytes.size());
    // The size query reports the full stored size; shortBy affects only a real copy.
    if (data == nullptr) {
        *nByte = size;
        return NoError;
    }
    if (*nByte < 0)
        return APIERR_BADPARS;
    const GSSize whole = std::min(*nByte, size);
    // With 100 bytes stored, a buffer of 40 and shortBy 10, 30 bytes are copied; with shortBy 50
    // the inner minimum stops the count at zero.
    const GSSize n = whole - std::min(whole, static_cast<GSSize>(prefs.shortBy));
    if (n > 0)
        std::memcpy(data, prefs.bytes.data(), static_cast<size_t>(n));
    *nByte = n;
    return NoError;
}

GSErrCode setPreferences(void*, Int32 version, GSSize nByte, const void* data) {
    if (nByte < 0 || (nByte > 0 && data == nullptr))
        return APIERR_BADPARS;
    Preferences& prefs = Project::current().preferences;
    prefs.stored = true;
    prefs.version = version;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data with nByte zero gives an empty range, so the record is empty yet stored.
    prefs.bytes.assign(bytes, bytes + nByte);
    return NoError;
}

} // namespace

void registerPreferenceCalls(API_HostTable& raw) {
    raw.GetPreferences = &getPreferences;
    raw.SetPreferences = &setPreferences;
}

} // namespace zulhost
