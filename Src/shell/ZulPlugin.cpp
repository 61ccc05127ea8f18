// The add-on's entry points: identification, menu registration and handler installation.
#include "ACAPinc.h"
#include "AddOnInfoForm.hpp"
#include "BuildTraits.hpp"
#include "shell/ConfigFile.hpp"
#include "shell/MenuCommands.hpp"
#include "shell/ReportLog.hpp"

namespace {

constexpr const char* ResourceNoKey = "ResourceNo";

// The number asked about is the catalog's base, before any language offset, so one configuration
// serves every language.
bool catalogEnabled(short base) {
    return ConfigFile::IsPair(ResourceNoKey, toString(base));
}
bool ifcEnabled() {
    return catalogEnabled(Menus::IFCCatalog);
}
bool marlovaEnabled() {
    return catalogEnabled(Menus::MarlovaCatalog);
}
bool propagateIFC() {
    return ConfigFile::IsPair("PropagateIFC", "on");
}
bool brandStrategiesEnabled() {
    return ConfigFile::IsPair("BrandStrategies", "true");
}

// The sum is computed as int and narrowed back to short, so base plus offset has to stay within
// the range of a short.
GSErrCode registerMenu(short base, short offset, APIMenuCodeID position) {
    return ACAPI_Register_Menu(static_cast<short>(base + offset), 0, position, 0);
}

// Installs one handler; a failure is logged with the installation's number.
void installHandler(short base, short offset, APIMenuCommandProc* handler, int installation) {
    // A failed installation is only logged; the caller is not told and goes on to the next
    // handler.
    if (ACAPI_Install_MenuHandler(static_cast<short>(base + offset), handler) != NoError)
        WriteReport("Attribute Test:: Initialize() ACAPI_Install_MenuHandler failed%d\n", installation);
}

} // namespace

API_AddonType CheckEnvironment(API_EnvirParams* envir) {
    const GSResID listID = static_cast<GSResID>(Menus::AddOnInfoList + LanguageOffset());
    // The host check is decided at compile time; in a build with it, a different host application
    // gets the add-on turned away before its information is filled in.
    if constexpr (Build::ChecksHostApplication) {
        if (envir->serverInfo.serverApplication != Build::ExpectedHostApplication)
            return APIAddon_DontRegister;
    }
    AddOnInfoForm::Set(envir->addOnInfo, listID);
    return APIAddon_Normal;
}

// Stops at the first menu that fails and returns its error, so later menus are not attempted. Each
// condition here has a counterpart in Initialize, which installs the handlers; change the two
// together.
GSErrCode RegisterInterface(void) {
    const short offset = LanguageOffset();
    GSErrCode err = NoError;

    for (short n = Menus::CatalogFirst; n <= Menus::CatalogLast; ++n) {
        if (!catalogEnabled(n))
            continue;
        WriteReport("Registering %s", toString(n).c_str());
        err = registerMenu(n, offset, MenuCode_UserDef);
        if (err != NoError)
            return err;
    }
    if (ifcEnabled()) {
        err = registerMenu(Menus::IFC, offset, MenuCode_UserDef);
        // Logged before the error check, so a failed registration still leaves its line, ending in
        // 0.
        WriteReport("Registering IFC menu %d", err == NoError ? 1 : 0);
        if (err != NoError)
            return err;
    }
    if (marlovaEnabled()) {
        err = registerMenu(Menus::MarlovaLinks, offset, MenuCode_UserDef);
        if (err != NoError)
            return err;
    }
    // Independent of the check above: with both settings on, the same menu resource is registered
    // twice, once under each menu position.
    if (propagateIFC()) {
        err = registerMenu(Menus::IFC, offset, MenuCode_Edit);
        WriteReport("Registering IFC menu to Edit option %d", err == NoError ? 1 : 0);
        if (err != NoError)
            return err;
    }
    if (brandStrategiesEnabled()) {
        err = registerMenu(Menus::BrandStrategiesLinks, offset, MenuCode_UserDef);
        WriteReport("Registering Brand Strategies %d", err == NoError ? 1 : 0);
        if (err != NoError)
            return err;
    }
    return NoError;
}

// Reports success even when a handler could not be installed.
GSErrCode Initialize(void) {
    const short offset = LanguageOffset();
    ConfigFile::dump();

    for (short n = Menus::CatalogFirst; n <= Menus::CatalogLast; ++n) {
        // Every catalog passes installation number 1, which names this loop in the log and not the
        // single catalog.
        if (catalogEnabled(n))
            installHandler(n, offset, MenuCommandHandler, 1);
    }
    if (ifcEnabled())
        installHandler(Menus::IFC, offset, AdditionalFunctionsMenuHandler, 2);
    if (marlovaEnabled())
        installHandler(Menus::MarlovaLinks, offset, MarlovaLinksMenuCommandHandler, 3);
    // Both IFC menu positions share one resource, so its handler is installed here only if the
    // step above did not do it.
    if (propagateIFC() && !ifcEnabled())
        installHandler(Menus::IFC, offset, AdditionalFunctionsMenuHandler, 4);
    if (brandStrategiesEnabled())
        installHandler(Menus::BrandStrategiesLinks, offset, MenuCommandHandler, 5);
    return NoError;
}

GSErrCode FreeData(void) {
    return NoError;
}
