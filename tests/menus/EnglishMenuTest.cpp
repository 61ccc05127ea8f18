// A catalog menu with the language "en": its number is 100 higher, and so is the group's base.
#include "AlertSupport.hpp"
#include "MenuSupport.hpp"

#include "shell/MenuCommands.hpp"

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

// "Add Non-graphical Information" asks in English, every text whole; "No" ends it at once.
TEST_F(EnglishMenuTest, TheIFCMenuAsksInEnglish) {
    project().alertAnswers.push_back(2);
    API_MenuParams params{};
    params.menuItemRef.menuResID = 32400;
    params.menuItemRef.itemIndex = 1;
    EXPECT_EQ(AdditionalFunctionsMenuHandler(&params), NoError);
    ASSERT_EQ(project().alerts.size(), 1u);
    zultest::expectConfirmation(
        project().alerts[0], "Add Non-graphical Information",
        "The Add non-graphical information function will copy all non-graphical information saved in ZUL "
        "building library to all constructions with KMID code in their name. This function will override "
        "user-defined information. Do you want to continue?",
        "Yes", "No");
    EXPECT_EQ(project().alerts[0].answer, 2);
    EXPECT_EQ(project().faults.calls("ACAPI_Database"), 0u);
}

} // namespace
} // namespace menutest
