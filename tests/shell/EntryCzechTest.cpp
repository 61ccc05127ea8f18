// Entry points with four catalog menus, numbers outside the catalog range and values that
// differ only in case; the language stays "cs".
#include "EntrySupport.hpp"

#include "BuildTraits.hpp"
#include "shell/ConfigFile.hpp"

namespace shelltest {

// Runs the entry points in the host's order, checkEnvironment, registerInterface, initialize, and
// compares the menus, handlers and log lines that result. Faults set on a chosen host call show
// which failures stop the work and which are only logged. Of the numbers below, 32500, 32512,
// 32522 and 32599 become catalog menus, while 31000, 32400 and 32600 stay plain pairs. "On",
// "TRUE" and "EN" are not "on", "true" and "en", so they switch nothing on.
const char* const Configuration = "ResourceNo = 32599,32512\n"
                                  "ResourceNo = 32500,32522,32400,31000,32600\n"
                                  "PropagateIFC = On\n"
                                  "BrandStrategies = TRUE\n"
                                  "Language = EN\n";

namespace {

// The code the host is made to answer. registerInterface must pass it on unchanged, while
// initialize must still answer NoError.
constexpr Int32 Fault = APIERR_REFUSEDCMD;

TEST_F(EntryTest, CheckEnvironmentTakesTheCzechNameAndDescription) {
    EXPECT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(addOnName(envir()), resourceString(31000, 1));
    EXPECT_EQ(addOnDescription(envir()), resourceString(31000, 2));
}

TEST_F(EntryTest, OnlyTheHostApplicationOfTheBuildIsAccepted) {
    API_EnvirParams other{};
    // One more than the expected application, so it differs from it in every build.
    other.serverInfo.serverApplication = Build::ExpectedHostApplication + 1;
    const API_AddonType answer = exports().checkEnvironment(&other);
    if (Build::ChecksHostApplication) {
        EXPECT_EQ(answer, APIAddon_DontRegister);
        EXPECT_EQ(addOnName(other), "");
        EXPECT_EQ(addOnDescription(other), "");
    } else {
        EXPECT_EQ(answer, APIAddon_Normal);
        EXPECT_EQ(addOnName(other), resourceString(31000, 1));
    }
    EXPECT_EQ(log(), "");
    // The configuration was read all the same: a later change of the file is not seen.
    writeConfig("");
    // When this test runs alone, only the checkEnvironment call above can have read the full file.
    // Had it refused the host before reading, this query would find the emptied file and fail.
    EXPECT_TRUE(ConfigFile::IsPair("ResourceNo", "32512"));
}

TEST_F(EntryTest, RegistersCatalogMenusInRisingOrderAndNothingForOtherNumbers) {
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(registerInterface(), NoError);
    // The file names 32599 first, yet the catalog menus come in rising order. The last two
    // entries, 32300 and 32398, both belong to the single IFC line in the log.
    const std::vector<Registration> expected = {{32500, 0}, {32512, 0}, {32522, 0},
                                                {32599, 0}, {32300, 0}, {32398, 0}};
    EXPECT_EQ(registrations(), expected);
    EXPECT_EQ(log(), "Registering 32500\n"
                     "Registering 32512\n"
                     "Registering 32522\n"
                     "Registering 32599\n"
                     "Registering IFC menu 1\n");
}

TEST_F(EntryTest, AFailedRegistrationStopsTheRestAndIsAnswered) {
    struct Case {
        // Counts the calls of ACAPI_Register_Menu within one round: 1 to 4 are the catalog menus,
        // 5 is 32300 and 6 is 32398.
        UInt32 failingCall;
        std::vector<Registration> registered;
        std::string log;
    };
    // A catalog line is logged before its call, so the menu that fails is still named. The IFC
    // line is written after the call for 32300 and carries its result: a fault at call 5 gives 0,
    // but one at call 6 hits 32398 and the line still says 1.
    const Case cases[] = {
        {1, {}, "Registering 32500\n"},
        {3, {{32500, 0}, {32512, 0}}, "Registering 32500\nRegistering 32512\nRegistering 32522\n"},
        {5,
         {{32500, 0}, {32512, 0}, {32522, 0}, {32599, 0}},
         "Registering 32500\nRegistering 32512\nRegistering 32522\nRegistering 32599\n"
         "Registering IFC menu 0\n"},
        {6,
         {{32500, 0}, {32512, 0}, {32522, 0}, {32599, 0}, {32300, 0}},
         "Registering 32500\nRegistering 32512\nRegistering 32522\nRegistering 32599\n"
         "Registering IFC menu 1\n"},
    };
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    for (const Case& c : cases) {
        // The menus of the previous round would otherwise be counted as registered in this one.
        project().menus.clear();
        clearLog();
        fault(zulhost::FaultRule::at("ACAPI_Register_Menu", Fault, c.failingCall));
        EXPECT_EQ(registerInterface(), Fault) << c.failingCall;
        EXPECT_EQ(registrations(), c.registered) << c.failingCall;
        EXPECT_EQ(log(), c.log) << c.failingCall;
    }
}

TEST_F(EntryTest, InstallsAHandlerForEveryEnabledMenu) {
    ASSERT_TRUE(startAddOn());
    // Four catalog menus, plus 32300 and 32398, which come with 32500.
    EXPECT_EQ(installCalls(), 6u);
    for (Int32 number : {32500, 32512, 32522, 32599, 32300, 32398})
        EXPECT_TRUE(installed(number)) << number;
    EXPECT_EQ(installedCount(), 6u);
}

TEST_F(EntryTest, AFailedInstallationIsLoggedWithItsNumberAndTheOthersGoOn) {
    struct Case {
        UInt32 failingCall;
        Int32 menu;
        // The number in the log names the kind of installation, not the call. All catalog menus
        // share 1, so a fault at call 4, for 32599, is logged as "failed1"; 32300 has 2 and 32398
        // has 3.
        int installation;
    };
    const Case cases[] = {
        {1, 32500, 1}, {2, 32512, 1}, {4, 32599, 1}, {5, 32300, 2}, {6, 32398, 3},
    };
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    ASSERT_EQ(registerInterface(), NoError);
    for (const Case& c : cases) {
        // Handlers left from the previous round would hide that this round's failing menu got
        // none.
        project().handlers.clear();
        fault(zulhost::FaultRule::at("ACAPI_Install_MenuHandler", Fault, c.failingCall));
        EXPECT_EQ(initialize(), NoError) << c.failingCall;
        const std::string line = "Attribute Test:: Initialize() ACAPI_Install_MenuHandler failed" +
                                 std::to_string(c.installation) + "\n\n";
        EXPECT_NE(log().find(line), std::string::npos) << c.failingCall << "\n" << log();
        // The first and last place of the word are the same only when it occurs once, so the other
        // five installations logged no failure.
        EXPECT_EQ(log().find("failed"), log().rfind("failed")) << "one failure line";
        EXPECT_FALSE(installed(c.menu)) << c.menu;
        EXPECT_EQ(installedCount(), 5u) << c.failingCall;
        clearLog();
    }
}

TEST_F(EntryTest, EveryInstallationFailingStillAnswersZero) {
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    ASSERT_EQ(registerInterface(), NoError);
    clearLog();
    fault(zulhost::FaultRule::always("ACAPI_Install_MenuHandler", Fault));
    EXPECT_EQ(initialize(), NoError);
    // All pairs are dumped before the first installation, sorted by key and then by value, and in
    // the spelling of the file. Numbers that are no catalog menu appear here too.
    std::string expected = "config pair BrandStrategies TRUE\n"
                           "config pair Language EN\n"
                           "config pair PropagateIFC On\n";
    for (const char* value : {"31000", "32400", "32500", "32512", "32522", "32599", "32600"})
        expected += std::string("config pair ResourceNo ") + value + "\n";
    for (int installation : {1, 1, 1, 1, 2, 3})
        expected += "Attribute Test:: Initialize() ACAPI_Install_MenuHandler failed" +
                    std::to_string(installation) + "\n\n";
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(installedCount(), 0u);
}

TEST_F(EntryTest, CatalogMenusWithoutTheirOwnConfigurationHaveNoHandler) {
    ASSERT_TRUE(startAddOn());
    // 32400 and 32600 are in the configuration but outside the catalog range, and 32399 is the
    // brand menu, which "TRUE" does not enable. Choosing a number without a handler answers
    // APIERR_BADID.
    EXPECT_FALSE(installed(32400));
    EXPECT_FALSE(installed(32600));
    EXPECT_FALSE(installed(32399));
    EXPECT_EQ(chooseMenu(32400, 1), APIERR_BADID);
}

} // namespace
} // namespace shelltest
