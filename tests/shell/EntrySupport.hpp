// What the entry-point tests share: a fixture that writes one configuration before the
// add-on first reads it, and readers of what the host recorded.
#pragma once

#include "TextSupport.hpp"
#include "HostFixture.hpp"

#include "ACAPinc.h"
#include "GSRootControl.hpp"

#include <string>
#include <utility>
#include <vector>

namespace shelltest {

// Menu number and position code of one registration.
using Registration = std::pair<Int32, Int32>;

// The configuration of this test program; the add-on reads it once, in the first test.
extern const char* const Configuration;

class EntryTest : public zultest::HostFixture {
protected:
    void SetUp() override {
        zultest::HostFixture::SetUp();
        if (Configuration != nullptr)
            writeConfig(Configuration);
    }

    std::vector<Registration> registrations() {
        std::vector<Registration> out;
        for (const zulhost::MenuRegistration& m : project().menus) {
            EXPECT_EQ(m.prompt, 0) << m.number;
            EXPECT_EQ(m.flags, 0u) << m.number;
            out.emplace_back(m.number, m.position);
        }
        return out;
    }

    bool installed(Int32 number) { return project().handlers.count(number) != 0; }
    size_t installedCount() { return project().handlers.size(); }
    UInt32 installCalls() { return project().faults.calls("ACAPI_Install_MenuHandler"); }
};

// Item `index` of string list `list` of the add-on's resource file.
inline std::string resourceString(Int32 list, size_t index) {
    const std::vector<std::string>* items = GSRootControl::FindStringList(ACAPI_GetOwnResModule(), list);
    if (items == nullptr || index < 1 || index > items->size())
        return "<missing>";
    return (*items)[index - 1];
}

inline std::string addOnName(const API_EnvirParams& envir) {
#if ZUL_HOST_VERSION <= 20
    return zultest::readByHost(envir.addOnInfo.name);
#else
    return envir.addOnInfo.name.ToCStr().Get();
#endif
}

inline std::string addOnDescription(const API_EnvirParams& envir) {
#if ZUL_HOST_VERSION <= 20
    return zultest::readByHost(envir.addOnInfo.description);
#else
    return envir.addOnInfo.description.ToCStr().Get();
#endif
}

} // namespace shelltest
