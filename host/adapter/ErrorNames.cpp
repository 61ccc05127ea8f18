/*
 * Converts host error codes to names and back over one table that APIErrors.inc expands into, and
 * hands the text parser to Faults::codeFromText while static objects are initialised, before any
 * function here is called.
 */
#include "HostTable.hpp"

#include <cstdint>
#include <cstdlib>

namespace zulhost {
namespace {

struct ErrorName {
    const char* name;
    GSErrCode code;
};

constexpr ErrorName kErrorNames[] = {
#define ZUL_APIERR_ENTRY(name, offset) {#name, name},
#include "APIErrors.inc"
#undef ZUL_APIERR_ENTRY
};

} // namespace

bool errorCodeFromText(const std::string& text, GSErrCode* code);

namespace {
// Fault rules of project documents name their codes as this version's kit does.
[[maybe_unused]] const bool codesNamed = (Faults::codeFromText = &errorCodeFromText, true);
} // namespace

bool errorCodeFromText(const std::string& text, GSErrCode* code) {
    for (const ErrorName& e : kErrorNames) {
        if (text == e.name) {
            *code = e.code;
            return true;
        }
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // The whole text must be a number, signed or unsigned in 32 bits: "-1" and "0xFFFFFFFF" both
    // pass and give the same code, while "12x" is refused.
    if (end == nullptr || *end != '\0' || value < INT32_MIN || value > static_cast<long long>(UINT32_MAX))
        return false;
    *code = static_cast<GSErrCode>(static_cast<UInt32>(value));
    return true;
}

std::string errorName(GSErrCode code) {
    for (const ErrorName& e : kErrorNames) {
        if (e.code == code)
            return e.name;
    }
    // A code without a name becomes decimal text, which errorCodeFromText reads back as the same
    // code.
    return std::to_string(code);
}

} // namespace zulhost
