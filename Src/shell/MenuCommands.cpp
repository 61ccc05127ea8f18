/*
 * Carries out the add-on's menu commands: opening web pages, starting the browser application on a
 * catalog page, and filling IFC data. The handlers choose by the menu's resource number and answer
 * NoError whatever comes of the command. For a catalog, launchCatalog collects the selection and
 * then runs the line that FormatLaunchLine builds.
 */
#include "shell/MenuCommands.hpp"

#include "BuildTraits.hpp"
#include "WebAddresses.hpp"
#include "bridge/ipc_server.hpp"
#include "ifc/FillIFC.hpp"
#include "ifc/selectioncollector.hpp"
#include "shell/ConfigFile.hpp"
#include "FixedPaths.hpp"
#include "shell/ReportLog.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

// The add-on's build tag, passed to the catalog.
constexpr const char* BuildTag = "rev1.77";

// Tool pages of the MARLOVA links menu, by item.
constexpr int MarlovaToolPages[] = {2, 4, 6};

// Matches a menu in both languages: base 32300 accepts 32300 and 32400.
bool isMenu(short resID, short base) {
    return resID == base || resID == base + Menus::LanguageOffset;
}

void openToolPage(int number) {
    // A number without a page opens nothing.
    if (const char* page = Web::ToolPage(number))
        nativeBrowserGo(page);
}

void launchCatalog(short resID) {
    // The last two digits are the group. The language offset is 100, so 32522 and its English twin
    // 32622 both give 22.
    const std::string group = toString(resID % 100);
    WriteReport("Menu %d", resID);
    const std::string language = ConfigFile::GetLanguage();
    IPC_ZUL44_::ProcessHost session;
    const std::string launchLine = FormatLaunchLine(language, group);
    SelectionCollector::collect();
    session.Run(launchLine.c_str());
}

} // namespace

short LanguageOffset() {
    return ConfigFile::GetLanguage() == "en" ? Menus::LanguageOffset : 0;
}

void nativeBrowserGo(const char* address) {
    const std::string command = std::string("open ") + address;
    const int status = std::system(command.c_str());
    (void)status;
}

std::string FormatLaunchLine(const std::string& language, const std::string& group) {
    char line[Menus::LaunchLineSize];
    // The single quotes keep the shell from acting on the "?" and "&" of the address. The language
    // goes in twice, once inside the address and once as an argument of its own.
    const int written =
        std::snprintf(line, sizeof line,
                      "open \"%s\" --args --url='%s"
                      "?pluginapp=archicad&pluginappversion=%d&os=macosx&build=%s"
                      "&defaultlang=%s&groups=%s"
                      "' --pipe=BrowserPipeName --pluginapp=archicad --lang=%s",
                      FixedPaths::BrowserApplication, Web::CatalogStartPage, Build::HostVersion, BuildTag,
                      language.c_str(), group.c_str(), language.c_str());
    // A negative count means that formatting failed, so the buffer is not used.
    if (written < 0)
        return {};
    return line;
}

GSErrCode MenuCommandHandler(const API_MenuParams* menuParams) {
    const short resID = menuParams->menuItemRef.menuResID;
    const Int32 item = menuParams->menuItemRef.itemIndex;
    WriteReport("Menu %d -> %d", resID, item);
    // The item index serves directly as the page number here. Every other menu number that arrives
    // is treated as a catalog.
    if (isMenu(resID, Menus::BrandStrategiesLinks)) {
        openToolPage(item);
        return NoError;
    }
    launchCatalog(resID);
    return NoError;
}

GSErrCode AdditionalFunctionsMenuHandler(const API_MenuParams* menuParams) {
    const short resID = menuParams->menuItemRef.menuResID;
    WriteReport("Additional functions |Menu %d -> %d", resID, menuParams->menuItemRef.itemIndex);
    if (isMenu(resID, Menus::IFC))
        Do_FillIFC();
    return NoError;
}

GSErrCode MarlovaLinksMenuCommandHandler(const API_MenuParams* menuParams) {
    const short resID = menuParams->menuItemRef.menuResID;
    const Int32 item = menuParams->menuItemRef.itemIndex;
    WriteReport("MARLOVA |Menu %d -> %d", resID, item);
    constexpr Int32 itemCount = static_cast<Int32>(sizeof MarlovaToolPages / sizeof MarlovaToolPages[0]);
    // Items count from 1 and the array from 0, so item 2 opens page 4. The range test keeps other
    // indexes from reading outside the array.
    if (isMenu(resID, Menus::MarlovaLinks) && item >= 1 && item <= itemCount)
        openToolPage(MarlovaToolPages[item - 1]);
    return NoError;
}
