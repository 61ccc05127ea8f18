#include "ByteSink.hpp"
#include "GSRoot.hpp"
#include "GSRootControl.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

GSRootImpl::ByteSink& sink() {
    static auto* instance = new GSRootImpl::ByteSink;
    return *instance;
}

// Hands `length` bytes to the sink, if one is set; nothing for no bytes.
void deliver(const char* bytes, size_t length) {
    if (length != 0)
        sink().deliver(bytes, length);
}

} // namespace

void DBPrintf(const char* format, ...) {
    if (format == nullptr)
        return;
    // A format without conversions is its own text.
    if (std::strchr(format, '%') == nullptr) {
        deliver(format, std::strlen(format));
        return;
    }
    va_list args;
    va_start(args, format);
    // A line handed over whole needs no formatting.
    if (std::strcmp(format, "%s") == 0) {
        va_list peek;
        va_copy(peek, args);
        const char* text = va_arg(peek, const char*);
        va_end(peek);
        if (text != nullptr) {
            va_end(args);
            deliver(text, std::strlen(text));
            return;
        }
    }
    char small[1024];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::vector<char> large;
    const char* bytes = small;
    if (n >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        bytes = large.data();
    }
    va_end(again);
    if (n > 0)
        deliver(bytes, static_cast<size_t>(n));
}

namespace GSRootControl {

void SetDebugSink(DebugSink debugSink, void* context) {
    sink().set(debugSink, context);
}

} // namespace GSRootControl
