// In a file of its own, as the add-on's parse is, so that both are compiled alike.
#include "FloorParse.hpp"

#include <rapidjson/document.h>

#include <cstdlib>

namespace bench {

void parseInPlace(std::string& request) {
    request.reserve(request.size() + 16);
    rapidjson::Document document;
    document.ParseInsitu(&request[9]);
    if (document.HasParseError() || !document.IsObject())
        std::abort();
}

} // namespace bench
