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
    // rewrites the cache; cached items that are not records are written back as they stand.
    // A stored text that is not JSON is first saved in a file of the configuration folder,
    // and kept when it cannot be; a cache that could not be read is never rewritten.
    static void AddIFCParams(const TIFCParameters& record);
};
