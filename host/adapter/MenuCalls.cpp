/*
 * Fills the host table's menu entries: registrations are appended to the current project's menu
 * list and handlers are stored under their menu resource number, neither checking for the other.
 */
#include "HostTable.hpp"

namespace zulhost {
namespace {

GSErrCode registerMenu(void*, short menuStrResID, short promptStrResID, APIMenuCodeID menuPosCode,
                       GSFlags menuFlags) {
    Project::current().menus.push_back(
        MenuRegistration{menuStrResID, promptStrResID, static_cast<Int32>(menuPosCode), menuFlags});
    return NoError;
}

// A handler may be installed for any number; the host keeps the last one.
GSErrCode installMenuHandler(void* client, short menuStrResID, APIMenuCommandProc* handlerProc) {
    if (client == nullptr)
        return APIERR_GENERAL;
    if (handlerProc == nullptr)
        return APIERR_BADPARS;
    // The stored closure holds only the raw function pointer, so the module that owns the function
    // must stay loaded as long as this entry can be called.
    Project::current().handlers[menuStrResID] = [handlerProc](Int16 menuResID, Int32 itemIndex) {
        API_MenuParams params{};
        params.menuItemRef.menuResID = menuResID;
        params.menuItemRef.itemIndex = itemIndex;
        return handlerProc(&params);
    };
    return NoError;
}

} // namespace

void registerMenuCalls(API_HostTable& raw) {
    raw.Register_Menu = &registerMenu;
    raw.Install_MenuHandler = &installMenuHandler;
}

} // namespace zulhost
