/*
 * Sets the default character code and appends each text that GSRoot reports to its conversion sink
 * to the current project's utf8Conversions, until release removes the sink.
 */
#include "HostCharCode.hpp"

#include "GSRootControl.hpp"
#include "Project.hpp"

namespace zulhost {
namespace {

void noteConversion(const char* bytes, size_t length, void*) {
    Project::current().utf8Conversions.emplace_back(bytes, length);
}

} // namespace

void setUpCharCodes() {
    GSRootControl::SetDefaultCharCode(HostDefaultCharCode);
    GSRootControl::SetUtf8ConversionSink(&noteConversion, nullptr);
}

void releaseCharCodes() {
    GSRootControl::SetUtf8ConversionSink(nullptr, nullptr);
    GSRootControl::SetDefaultCharCode(CC_UTF8);
}

} // namespace zulhost
