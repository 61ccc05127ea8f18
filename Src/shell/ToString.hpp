#pragma once

#include <sstream>
#include <string>

// The text of anything a string stream can write, with the stream's default formatting.
template <typename T> std::string toString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
