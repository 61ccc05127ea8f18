// A catalog menu with the language "en": its number is 100 higher, and so is the group's base.
#include "MenuSupport.hpp"

namespace menutest {

const char* const Configuration = "Language = en\n"
                                  "ResourceNo = 32512\n";

namespace {

class EnglishMenuTest : public MenuTest {};

TEST_F(EnglishMenuTest, StartsTheBrowserInEnglishOnTheSameGroup) {
    EXPECT_EQ(chooseMenu(32612, 1), NoError);
    EXPECT_EQ(browserArgs(), expectedArgs("en", "12"));
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Menu 32612 -> 1");
    EXPECT_EQ(lines[1], "Menu 32612");
}

TEST_F(EnglishMenuTest, TheBaseNumberHasNoHandler) {
    EXPECT_EQ(chooseMenu(32512, 1), APIERR_BADID);
}

} // namespace
} // namespace menutest
