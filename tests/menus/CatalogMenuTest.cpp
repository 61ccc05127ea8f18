// Catalog menus, links menus and the IFC menu with the language "cs".
#include "MenuSupport.hpp"

#include "WebAddresses.hpp"
#include "ifc/selectioncollector.hpp"
#include "shell/MenuCommands.hpp"

namespace menutest {

// Chooses menu items and checks what leaves the add-on: the browser's arguments, the opened pages
// and the log. Commands are reached either through chooseMenu or by calling a handler with
// hand-made parameters, while the first tests call the text functions directly. This constant
// stands outside the unnamed namespace because the fixture's header declares it extern and writes
// it out in SetUp, before the add-on starts. The add-on reads it once, so all menu tests here
// share these numbers.
const char* const Configuration = "ResourceNo = 32500,32512,32522,32599\n"
                                  "BrandStrategies = true\n";

namespace {

// Taken from the build, so the expected address follows the host version that the tests are
// compiled for.
const std::string Version = std::to_string(ZUL_HOST_VERSION);

// The address stands in single quotes because the shell would otherwise end the command at the
// first "&". The language appears twice, in the address and as an argument of its own.
std::string expectedLine(const std::string& language, const std::string& group) {
    return "open \"/Applications/VELMARO BIM Plugin/cefsimple.app\" --args "
           "--url='https://katalog.velmaro.example.com/?pluginapp=archicad&pluginappversion=" +
           Version + "&os=macosx&build=rev1.77&defaultlang=" + language + "&groups=" + group +
           "' --pipe=BrowserPipeName --pluginapp=archicad --lang=" + language;
}

TEST(LaunchLine, NamesTheCatalogPageOfTheGroup) {
    struct Case {
        const char* language;
        const char* group;
    };
    const Case cases[] = {{"cs", "12"}, {"en", "12"}, {"cs", "0"}, {"cs", "99"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatLaunchLine(c.language, c.group), expectedLine(c.language, c.group)) << c.group;
}

TEST(LaunchLine, IsCutTo1023Bytes) {
    // The group alone is longer than the limit, so the cut falls inside it; everything before has
    // to be the same as in the uncut line.
    const std::string group(2000, '7');
    const std::string line = FormatLaunchLine("cs", group);
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line, expectedLine("cs", group).substr(0, 1023));
}

TEST(LaunchLine, StaysTheSameWhenTheFixedPlacesMove) {
    setenv("ZULPLUGIN_ROOT", "/somewhere/else", 1);
    const std::string line = FormatLaunchLine("cs", "12");
    // Removed before the comparison, so tests that run later in the same process do not see the
    // variable.
    unsetenv("ZULPLUGIN_ROOT");
    EXPECT_EQ(line, expectedLine("cs", "12"));
}

TEST(ToString, WritesIntegersInDecimal) {
    EXPECT_EQ(toString(0), "0");
    EXPECT_EQ(toString(12), "12");
    EXPECT_EQ(toString(static_cast<short>(32599)), "32599");
    EXPECT_EQ(toString(-7), "-7");
}

TEST(WebAddresses, AreSecureAndFreeOfShellCharacters) {
    EXPECT_TRUE(Web::IsShellSafeAddress(Web::CatalogStartPage));
    // The query is attached directly behind the start page, as in "/?pluginapp=", so the address
    // has to end with the slash.
    EXPECT_EQ(std::string(Web::CatalogStartPage).back(), '/');
    for (int k = 1; k <= Web::ToolPageCount; ++k) {
        const std::string page = Web::ToolPage(k);
        EXPECT_TRUE(Web::IsShellSafeAddress(page.c_str())) << page;
        EXPECT_NE(page.find("?tool="), std::string::npos) << page;
        // Comparing each page with all earlier ones covers every pair once.
        for (int j = 1; j < k; ++j)
            EXPECT_NE(page, Web::ToolPage(j)) << k << " " << j;
    }
    // Numbers outside 1 to 7 give a null pointer, so a caller must check before making a
    // std::string of the result.
    EXPECT_EQ(Web::ToolPage(0), nullptr);
    EXPECT_EQ(Web::ToolPage(8), nullptr);
    // The first is refused for its scheme; the others each contain something a shell would act on,
    // such as "&", ";", a quote or a space.
    for (const char* unsafe :
         {"http://a.example.com/", "https://a.example.com/?a=1&b=2", "https://a.example.com/;x",
          "https://a.example.com/'", "https://a.example.com/ x", "https://a.example.com/$(x)"})
        EXPECT_FALSE(Web::IsShellSafeAddress(unsafe)) << unsafe;
}

class CatalogMenuTest : public MenuTest {};

TEST_F(CatalogMenuTest, StartsTheBrowserOnTheMenusGroup) {
    struct Case {
        short menu;
        const char* group;
    };
    // The group is the menu number minus 32500: 32512 gives 12, and the ends of the range give 0
    // and 99, without leading zeros.
    const Case cases[] = {{32512, "12"}, {32500, "0"}, {32599, "99"}};
    for (const Case& c : cases) {
        // The recorded arguments and the log of the previous pass have to go, or they could
        // satisfy the checks of this one.
        forgetBrowserArgs();
        clearLog();
        EXPECT_EQ(chooseMenu(c.menu, 1), NoError);
        EXPECT_EQ(browserArgs(), expectedArgs("cs", c.group)) << c.menu;
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), 3u) << log();
        // The line with the item number is written for the other menus too; the one without it
        // belongs to the catalog command, and the selection is collected after both.
        EXPECT_EQ(lines[0], "Menu " + std::to_string(c.menu) + " -> 1");
        EXPECT_EQ(lines[1], "Menu " + std::to_string(c.menu));
        EXPECT_EQ(lines[2], "Selected 0 items (selectionInfo.sel_nElem)");
    }
    EXPECT_TRUE(openCalls().empty());
}

// Items 1 and 3 give identical arguments, so only the menu number decides: 32522 leads to group
// 22.
TEST_F(CatalogMenuTest, EveryItemOfACatalogMenuOpensTheSamePage) {
    EXPECT_EQ(chooseMenu(32522, 1), NoError);
    const std::vector<std::string> first = browserArgs();
    forgetBrowserArgs();
    EXPECT_EQ(chooseMenu(32522, 3), NoError);
    EXPECT_EQ(browserArgs(), first);
    EXPECT_EQ(first, expectedArgs("cs", "22"));
}

TEST_F(CatalogMenuTest, WithoutAPipeTheBrowserIsNotStartedButTheSelectionIsRecorded) {
    makeWall("W1");
    makeWall("W2");
    select({"W1", "W2"});
    breakPipeFolder();
    // The list is static and keeps what earlier launches added, so the test counts from here.
    const size_t before = SelectionCollector::selectionData.size();
    EXPECT_EQ(chooseMenu(32512, 2), NoError);
    EXPECT_TRUE(browserArgs().empty());
    ASSERT_EQ(SelectionCollector::selectionData.size(), before + 2);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Selected 2 items (selectionInfo.sel_nElem)");
}

TEST_F(CatalogMenuTest, BrandStrategiesItemsOpenTheirToolPages) {
    // One item beyond each end: 0 and 8 are logged and return NoError but open nothing. The opened
    // pages are not cleared between passes, so afterwards they show all seven in order.
    for (Int32 item = 0; item <= 8; ++item) {
        clearLog();
        EXPECT_EQ(chooseMenu(32399, item), NoError);
        EXPECT_EQ(log(), "Menu 32399 -> " + std::to_string(item) + "\n");
    }
    std::vector<std::string> expected;
    for (int k = 1; k <= 7; ++k)
        expected.push_back(Web::ToolPage(k));
    EXPECT_EQ(openCalls(), expected);
    EXPECT_TRUE(browserArgs().empty());
}

// Item n opens tool page 2n: 1 gives 2, 2 gives 4 and 3 gives 6. Items 0 and 4 are logged and open
// nothing.
TEST_F(CatalogMenuTest, MarlovaItemsOpenToolPagesTwoFourAndSix) {
    for (Int32 item = 0; item <= 4; ++item) {
        clearLog();
        EXPECT_EQ(chooseMenu(32398, item), NoError);
        EXPECT_EQ(log(), "MARLOVA |Menu 32398 -> " + std::to_string(item) + "\n");
    }
    const std::vector<std::string> expected = {Web::ToolPage(2), Web::ToolPage(4), Web::ToolPage(6)};
    EXPECT_EQ(openCalls(), expected);
}

TEST_F(CatalogMenuTest, MarlovaItemTwoAndBrandItemFourOpenOnePage) {
    EXPECT_EQ(chooseMenu(32398, 2), NoError);
    EXPECT_EQ(chooseMenu(32399, 4), NoError);
    const std::vector<std::string> calls = openCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], calls[1]);
}

// Each links menu answers to two numbers that lie 100 apart, 32399 and 32499 or 32398 and 32498,
// with the same items behind both.
TEST_F(CatalogMenuTest, HandlersAcceptBothFormsOfTheirNumbers) {
    API_MenuParams params{};
    params.menuItemRef.menuResID = 32499;
    params.menuItemRef.itemIndex = 1;
    EXPECT_EQ(MenuCommandHandler(&params), NoError);
    params.menuItemRef.menuResID = 32498;
    params.menuItemRef.itemIndex = 3;
    EXPECT_EQ(MarlovaLinksMenuCommandHandler(&params), NoError);
    const std::vector<std::string> expected = {Web::ToolPage(1), Web::ToolPage(6)};
    EXPECT_EQ(openCalls(), expected);
}

// 32399 belongs to the other links menu. Both handlers write their log line before they look at
// the number, so the lines appear although nothing is done.
TEST_F(CatalogMenuTest, LinksHandlersIgnoreOtherMenus) {
    API_MenuParams params{};
    params.menuItemRef.menuResID = 32399;
    params.menuItemRef.itemIndex = 1;
    EXPECT_EQ(MarlovaLinksMenuCommandHandler(&params), NoError);
    EXPECT_EQ(AdditionalFunctionsMenuHandler(&params), NoError);
    EXPECT_TRUE(openCalls().empty());
    EXPECT_EQ(log(), "MARLOVA |Menu 32399 -> 1\nAdditional functions |Menu 32399 -> 1\n");
}

TEST_F(CatalogMenuTest, TheIFCMenuRunsTheCommandForAnyItem) {
    for (short menu : {32300, 32400}) {
        for (Int32 item : {1, 2, 9}) {
            API_MenuParams params{};
            params.menuItemRef.menuResID = menu;
            params.menuItemRef.itemIndex = item;
            clearLog();
            // Cleared on each pass so that the count below covers one call only.
            project().alerts.clear();
            // The answer has to wait in the queue before the handler runs, because the alert takes
            // it while the call is in progress.
            project().alertAnswers.push_back(2);
            EXPECT_EQ(AdditionalFunctionsMenuHandler(&params), NoError);
            EXPECT_EQ(log(), "Additional functions |Menu " + std::to_string(menu) + " -> " +
                                 std::to_string(item) + "\n");
            // The command asked for confirmation, and "No" ended it.
            ASSERT_EQ(project().alerts.size(), 1u);
            EXPECT_EQ(project().alerts[0].answer, 2);
        }
    }
}

} // namespace
} // namespace menutest
