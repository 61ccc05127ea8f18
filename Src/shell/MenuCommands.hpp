// The add-on's menus and their commands: the catalog menus, the IFC menu and the two
// links menus.
#pragma once

#include "ACAPinc.h"
#include "shell/ToString.hpp"

#include <cstddef>
#include <string>

namespace Menus {

// Base resource numbers; the English resources are LanguageOffset higher.
constexpr short CatalogFirst = 32500;
constexpr short CatalogLast = 32599;
constexpr short IFC = 32300;
constexpr short MarlovaLinks = 32398;
constexpr short BrandStrategiesLinks = 32399;
constexpr short LanguageOffset = 100;

// The string list that names the add-on (item 1) and describes it (item 2).
constexpr GSResID AddOnInfoList = 31000;

// The catalog menu that also enables the IFC menu, and the one that enables MARLOVA.
constexpr short IFCCatalog = 32500;
constexpr short MarlovaCatalog = 32522;

// The launch line's buffer.
constexpr size_t LaunchLineSize = 1024;

} // namespace Menus

// 100 with the language "en", else 0.
short LanguageOffset();

// Has the system's default web browser open `address`.
void nativeBrowserGo(const char* address);

// The shell command that starts the browser application on the catalog page of `group`,
// cut to LaunchLineSize - 1 bytes.
std::string FormatLaunchLine(const std::string& language, const std::string& group);

GSErrCode MenuCommandHandler(const API_MenuParams* menuParams);
GSErrCode AdditionalFunctionsMenuHandler(const API_MenuParams* menuParams);
GSErrCode MarlovaLinksMenuCommandHandler(const API_MenuParams* menuParams);
