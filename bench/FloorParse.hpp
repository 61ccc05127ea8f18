// The floor's parse: rapidjson's own in-place parse of a request, with the add-on's settings.
#pragma once

#include <string>

namespace bench {

// Parses the request after its 9-byte head in place, with the room after its end that the
// vector scans read; aborts on a text that is not a JSON object.
void parseInPlace(std::string& request);

} // namespace bench
