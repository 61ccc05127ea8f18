// Entry points with PropagateIFC and BrandStrategies but without catalog menu 32500: the
// IFC menu only at the Edit position, its handler from installation 4.
#include "EntrySupport.hpp"

namespace shelltest {

// Checks the two switches when the catalog menu 32500 is absent, in registration, installation and
// the choice of a menu. Without 32500 there is no IFC entry at position 0 and no 32398, which
// leaves three menus: 32512, 32300 and 32399. Faults on the second and third call then hit exactly
// the IFC and the brand menu.
const char* const Configuration = "PropagateIFC = on\n"
                                  "BrandStrategies = true\n"
                                  "ResourceNo = 32512\n";

namespace {

constexpr Int32 Fault = APIERR_MEMFULL;

TEST_F(EntryTest, RegistersTheIFCMenuOnlyAtTheEditPosition) {
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(registerInterface(), NoError);
    const std::vector<Registration> expected = {{32512, 0}, {32300, 2}, {32399, 0}};
    EXPECT_EQ(registrations(), expected);
    EXPECT_EQ(log(), "Registering 32512\n"
                     "Registering IFC menu to Edit option 1\n"
                     "Registering Brand Strategies 1\n");
}

TEST_F(EntryTest, FailedLinksOrEditRegistrationsAreLoggedAsZero) {
    struct Case {
        UInt32 failingCall;
        std::string log;
    };
    // Both lines are written after their call and end with its result, 1 or 0. A failure at call 2
    // also ends the registration, so no brand line follows.
    const Case cases[] = {
        {2, "Registering 32512\nRegistering IFC menu to Edit option 0\n"},
        {3, "Registering 32512\nRegistering IFC menu to Edit option 1\nRegistering Brand Strategies 0\n"},
    };
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    for (const Case& c : cases) {
        project().menus.clear();
        clearLog();
        fault(zulhost::FaultRule::at("ACAPI_Register_Menu", Fault, c.failingCall));
        EXPECT_EQ(registerInterface(), Fault) << c.failingCall;
        // The failing call leaves no menu behind: a fault at call 2 leaves only 32512.
        EXPECT_EQ(project().menus.size(), c.failingCall - 1) << c.failingCall;
        EXPECT_EQ(log(), c.log) << c.failingCall;
    }
}

TEST_F(EntryTest, InstallationsFourAndFiveServeTheIFCAndBrandMenus) {
    ASSERT_TRUE(startAddOn());
    EXPECT_EQ(installCalls(), 3u);
    EXPECT_TRUE(installed(32512));
    EXPECT_TRUE(installed(32300));
    EXPECT_TRUE(installed(32399));
    clearLog();
    EXPECT_EQ(chooseMenu(32300, 1), NoError);
    EXPECT_EQ(log(), "Additional functions |Menu 32300 -> 1\n");
    ASSERT_EQ(project().alerts.size(), 1u);
    // No Language pair is configured, so the title is the Czech one.
    EXPECT_EQ(project().alerts[0].title, "Doplnit negrafické informace");
}

TEST_F(EntryTest, FailedInstallationsFourAndFiveAreLoggedWithTheirNumbers) {
    struct Case {
        UInt32 failingCall;
        Int32 menu;
        int installation;
    };
    // Call and installation number differ: the second call installs 32300 and is logged as 4, the
    // third installs 32399 and is logged as 5. Number 4 is the IFC handler for the Edit position
    // alone, where 2 is used when 32500 is present.
    const Case cases[] = {{2, 32300, 4}, {3, 32399, 5}};
    ASSERT_EQ(checkEnvironment(), APIAddon_Normal);
    ASSERT_EQ(registerInterface(), NoError);
    for (const Case& c : cases) {
        project().handlers.clear();
        clearLog();
        fault(zulhost::FaultRule::at("ACAPI_Install_MenuHandler", Fault, c.failingCall));
        EXPECT_EQ(initialize(), NoError);
        EXPECT_NE(log().find("Attribute Test:: Initialize() ACAPI_Install_MenuHandler failed" +
                             std::to_string(c.installation) + "\n\n"),
                  std::string::npos)
            << log();
        EXPECT_FALSE(installed(c.menu));
        // Three installations less the failing one: a failure does not stop the others.
        EXPECT_EQ(installedCount(), 2u);
    }
}

} // namespace
} // namespace shelltest
