// Names of the cases of parameterised suites, from what each case is.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zultest {

// A test name of a case's words: each run of bytes other than ASCII letters and digits becomes
// one '_', none at either end ("empty" when nothing is left).
inline std::string caseName(std::string_view words) {
    std::string name;
    bool gap = false;
    for (const char ch : words) {
        const bool kept = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty())
            name += '_';
        name += ch;
        gap = false;
    }
    return name.empty() ? "empty" : name;
}

// Names each case by a text member: `NamedBy<&Case::label>()`.
template <auto Member> struct NamedBy {
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return caseName(info.param.*Member);
    }
};

// Names each case of a suite of texts by the text.
struct NamedByText {
    std::string operator()(const ::testing::TestParamInfo<const char*>& info) const {
        return caseName(info.param);
    }
};

} // namespace zultest
