// Entry points with every menu enabled and the language "en": numbers 100 higher, names
// from list 31100. The file has CR LF line ends, a comment and a last line without a line end.
#include "EntrySupport.hpp"

#include "BuildTraits.hpp"
#include "shell/ConfigFile.hpp"

namespace shelltest {

// Takes the entry points through a full English start, from the name shown to the host to the
// handlers answering a choice. The pairs are read once and then steer each step: the language
// moves the menu numbers, so 32500 is registered as 32600, and the two switches add the Edit and
// brand menus. The log is cleared between steps where only the later lines matter. B and A stand
// at the end and out of order to show that the dump is sorted.
const char* const Configuration = "# VELMARO BIM Plugin\r\n"
                                  "ResourceNo = 32522,32500\r\n"
                                  "PropagateIFC = on\r\n"
                                  "BrandStrategies = true\r\n"
                                  "Language = en\r\n"
                                  "B = y,x\r\n"
                                  "A = z";

namespace {

TEST_F(EntryTest, CheckEnvironmentTakesTheEnglishNameAndDescription) {
    EXPECT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(addOnName(envir()), resourceString(31100, 1));
    EXPECT_EQ(addOnDescription(envir()), resourceString(31100, 2));
    // If both lists held the same description, the check above could not tell the languages apart.
    EXPECT_NE(resourceString(31100, 2), resourceString(31000, 2));
    EXPECT_EQ(log(), "");
}

TEST_F(EntryTest, TheFileIsReadThroughTheSingleton) {
    EXPECT_EQ(ConfigFile::GetLanguage(), "en");
    EXPECT_TRUE(ConfigFile::IsPair("ResourceNo", "32500"));
    EXPECT_TRUE(ConfigFile::IsPair("ResourceNo", "32522"));
    EXPECT_TRUE(ConfigFile::IsPair("A", "z"));
    EXPECT_FALSE(ConfigFile::IsPair("A", "z\r"));
    EXPECT_FALSE(ConfigFile::IsPair("#", "VELMARO"));
    // A key that is absent must not pass for a key with an empty value.
    EXPECT_FALSE(ConfigFile::IsPair("Missing", ""));
    EXPECT_EQ(&ConfigFile::getInstance(), &ConfigFile::getInstance());
}

TEST_F(EntryTest, RegistersEveryMenuWithTheOffsetInOrder) {
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(registerInterface(), NoError);
    // 32400 appears twice: at position 0 as part of the IFC menu that comes with 32500, and at
    // position 2 because of PropagateIFC. The log below names the catalog menus by their
    // configured numbers, without the offset.
    const std::vector<Registration> expected = {{32600, 0}, {32622, 0}, {32400, 0},
                                                {32498, 0}, {32400, 2}, {32499, 0}};
    EXPECT_EQ(registrations(), expected);
    EXPECT_EQ(log(), "Registering 32500\n"
                     "Registering 32522\n"
                     "Registering IFC menu 1\n"
                     "Registering IFC menu to Edit option 1\n"
                     "Registering Brand Strategies 1\n");
}

TEST_F(EntryTest, InitializeDumpsThePairsAndInstallsEachHandlerOnce) {
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    ASSERT_EQ(registerInterface(), NoError);
    clearLog();
    EXPECT_EQ(initialize(), NoError);
    EXPECT_EQ(log(), "config pair A z\n"
                     "config pair B x\n"
                     "config pair B y\n"
                     "config pair BrandStrategies true\n"
                     "config pair Language en\n"
                     "config pair PropagateIFC on\n"
                     "config pair ResourceNo 32500\n"
                     "config pair ResourceNo 32522\n");
    // Six registrations need only five handlers, since both entries of 32400 share one.
    EXPECT_EQ(installCalls(), 5u);
    for (Int32 number : {32600, 32622, 32400, 32498, 32499})
        EXPECT_TRUE(installed(number)) << number;
    EXPECT_EQ(installedCount(), 5u);
}

TEST_F(EntryTest, HandlersAnswerTheirEnglishNumbers) {
    ASSERT_TRUE(startAddOn());
    clearLog();
    EXPECT_EQ(chooseMenu(32400, 1), NoError);
    EXPECT_EQ(chooseMenu(32498, 2), NoError);
    EXPECT_EQ(chooseMenu(32499, 4), NoError);
    // Three choices lead to one alert and two opened pages. The log carries the shifted numbers,
    // as the host passes them.
    ASSERT_EQ(project().alerts.size(), 1u);
    EXPECT_EQ(project().alerts[0].title, "Add Non-graphical Information");
    EXPECT_EQ(log(), "Additional functions |Menu 32400 -> 1\n"
                     "MARLOVA |Menu 32498 -> 2\n"
                     "Menu 32499 -> 4\n");
    const std::vector<std::string> pages = openCalls();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], pages[1]);
}

TEST_F(EntryTest, FreeDataChangesNothing) {
    ASSERT_TRUE(startAddOn());
    clearLog();
    EXPECT_EQ(freeData(), NoError);
    EXPECT_EQ(log(), "");
    // The configuration outlives freeData, so the language is still known afterwards.
    EXPECT_EQ(ConfigFile::GetLanguage(), "en");
}

} // namespace
} // namespace shelltest
