// Entry points without a configuration file: no menus, the Czech name, nothing logged.
#include "EntrySupport.hpp"

#include "shell/ConfigFile.hpp"

namespace shelltest {

// Runs every entry point with no configuration at all: the null pointer keeps the fixture from
// writing a file, so there are no pairs and each step has to succeed with nothing to do.
const char* const Configuration = nullptr;

namespace {

TEST_F(EntryTest, NothingIsRegisteredOrInstalledAndNothingLogged) {
    EXPECT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(addOnName(envir()), resourceString(31000, 1));
    EXPECT_EQ(addOnDescription(envir()), resourceString(31000, 2));
    EXPECT_EQ(registerInterface(), NoError);
    EXPECT_EQ(initialize(), NoError);
    EXPECT_EQ(freeData(), NoError);
    EXPECT_TRUE(project().menus.empty());
    EXPECT_EQ(installCalls(), 0u);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(ConfigFile::GetLanguage(), "cs");
}

TEST_F(EntryTest, AFileWrittenAfterTheFirstReadIsNotRead) {
    // This query causes the one reading when the test runs alone, so the file written next comes
    // too late.
    ASSERT_EQ(ConfigFile::GetLanguage(), "cs");
    writeConfig("ResourceNo = 32500\nLanguage = en\n");
    EXPECT_TRUE(startAddOn());
    EXPECT_TRUE(project().menus.empty());
    EXPECT_EQ(ConfigFile::GetLanguage(), "cs");
}

} // namespace
} // namespace shelltest
