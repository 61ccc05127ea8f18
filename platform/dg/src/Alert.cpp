/*
 * Routes alerts to one handler shared by the whole process, which SetAlertHandler can replace at
 * run time; setting an empty one brings back the answer 1.
 */
#include "DG.h"
#include "DGControl.hpp"

namespace DGControl {
namespace {

AlertHandler& handler() {
    // Created on first use, so static initialisers elsewhere can already set it.
    static AlertHandler h;
    return h;
}

} // namespace

void SetAlertHandler(AlertHandler h) {
    handler() = std::move(h);
}

short ShowAlert(const Alert& alert) {
    return handler() ? handler()(alert) : 1;
}

} // namespace DGControl

short DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3) {
    return DGControl::ShowAlert({alertType, title, largeText, smallText, {button1, button2, button3}});
}
