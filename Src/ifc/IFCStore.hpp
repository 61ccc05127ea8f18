// The IFC cache: every stored record, kept as one JSON array text in the host's
// preferences of this add-on. Nothing is held in between: each use reads the preferences.
#pragma once

#include "ifc/IFCParameters.hpp"

#include <string>
#include <vector>

class IFCStore {
public:
    IFCStore() = delete;

    // The preferences version of the cache; any other stored version is no cache.
    static constexpr Int32 CacheVersion = 2;

    // The stored records in stored order; empty when there is no usable cache.
    static std::vector<TIFCParameters> GetIFCCache();
    // The records of a NUL-terminated cache text. A text that is no JSON array gives none
    // (logged); an element that cannot be loaded gives a default record in its place.
    static std::vector<TIFCParameters> deserialize(const char* text);
    // The cache text of the records, without its NUL.
    static std::string serialize(const std::vector<TIFCParameters>& records);
    // Stores the record over every cached record with the same KMID key, or appends it, and
    // rewrites the cache. A stored text that is not JSON (a cut one, say) is left as it is.
    static void AddIFCParams(const TIFCParameters& record);
    // False when a stored cache text is not JSON, so that a record cannot be added to it.
    static bool IsWritable();
    static constexpr const char* UnreadableCacheLine =
        "Error: The stored IFC cache is not valid JSON; it is kept as it is.";
};
