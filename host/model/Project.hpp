// The headless host's project model: one model for the host program and the tests.
// Version neutral: the per-version adapter (host/adapter) turns API records into it.
#pragma once

#include "Attributes.hpp"

namespace zulhost {

class Project {
public:
    // The project that the host's API calls work on.
    static Project& current();

    AttributeStore attributes;
};

} // namespace zulhost
