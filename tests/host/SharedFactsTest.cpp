// The facts that the add-on and the world around it each hold on their own: the add-on's value
// against the host's, the browser's or the package's, one fact each.
#include "BrowserFacts.hpp"
#include "BuildTraits.hpp"
#include "FixedPaths.hpp"
#include "HostFacts.hpp"
#include "HostModules.hpp"
#include "library/LibraryPart.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedFacts, TheDwgModulesIdentifiers) {
    EXPECT_EQ(HostModules::DWGConversion.developerID, HostFacts::DwgModuleDeveloperID);
    EXPECT_EQ(HostModules::DWGConversion.localID, HostFacts::DwgModuleLocalID);
}

TEST(SharedFacts, TheDwgModulesCommand) {
    // The host's side holds the command as text, and ZulFourCC turns it into the number that the
    // add-on's constant is compared with.
    EXPECT_EQ(HostModules::DWGToObjectCommand, ZulFourCC(HostFacts::DwgToObjectCommand));
}

TEST(SharedFacts, TheDwgCommandsVersion) {
    EXPECT_EQ(HostModules::DWGToObjectVersion, HostFacts::DwgToObjectVersion);
}

TEST(SharedFacts, TheDwgCommandsFileNameParameter) {
    // Wrapping one side in std::string compares the characters. Two bare char pointers would be
    // compared by address. The path tests below do the same.
    EXPECT_EQ(std::string(HostModules::DWGFileNameParameter), HostFacts::DwgFileNameParameter);
}

TEST(SharedFacts, TheSpecialFolderOfTheLibrary) {
    // The cast lets the add-on's folder constant be compared as a plain Int32.
    EXPECT_EQ(static_cast<Int32>(LibraryFolderID), HostFacts::ProjectLibraryFolder);
}

TEST(SharedFacts, TheHostApplicationField) {
    // Some builds do not check the host application, and there the expected value has no use, so
    // the test is skipped instead of passing without a check.
    if (!Build::ChecksHostApplication)
        GTEST_SKIP() << "this build does not check the host application";
    // The host's value depends on the version this test was built for, so each version's build
    // checks its own number.
    EXPECT_EQ(Build::ExpectedHostApplication, HostFacts::HostApplication(ZUL_HOST_VERSION));
}

TEST(SharedFacts, ThePipesPath) {
    EXPECT_EQ(std::string(FixedPaths::Pipe), BrowserFacts::Pipe);
}

TEST(SharedFacts, TheDropFolder) {
    EXPECT_EQ(std::string(FixedPaths::DropFolder), BrowserFacts::DropFolder);
}

TEST(SharedFacts, TheBrowserApplicationsPlace) {
    EXPECT_EQ(std::string(FixedPaths::BrowserApplication), BrowserFacts::Application);
}

TEST(SharedFacts, TheConfigurationFolder) {
    EXPECT_EQ(std::string(FixedPaths::ConfigFolder), BrowserFacts::ConfigFolder);
}

} // namespace
