// The plain-function form of DGAlert, as the older hosts export it.
#define ZUL_DG_PLAIN_ALERT
#include "DG.h"
#include "DGControl.hpp"

short DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3) {
    return DGControl::ShowAlert({alertType, title, largeText, smallText, {button1, button2, button3}});
}
