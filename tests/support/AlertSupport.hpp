// What the tests check of a command's confirmation alert.
#pragma once

#include "Project.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zultest {

// The alert as the host recorded it: kind -3, the title, no large text, the message, the two
// buttons and no third one, each text whole.
inline void expectConfirmation(const zulhost::AlertRecord& a, const std::string& title,
                               const std::string& message, const std::string& yes, const std::string& no) {
    EXPECT_EQ(a.type, -3);
    EXPECT_EQ(a.title, title);
    EXPECT_EQ(a.largeText, "");
    EXPECT_EQ(a.smallText, message);
    EXPECT_EQ(a.buttons[0], yes);
    EXPECT_EQ(a.buttons[1], no);
    EXPECT_EQ(a.buttons[2], "");
}

} // namespace zultest
