// Stand-in for the host's DG framework: the modal alert.
#pragma once

#include "GSRoot.hpp"

// Alert kinds.
constexpr short DG_ERROR = -1;
constexpr short DG_WARNING = -2;
constexpr short DG_INFORMATION = -3;

// Shows a modal alert and answers the number of the button pressed, 1 for the first. Hosts
// up to 21 export it as a plain C function; later ones as a C++ function.
#if defined(ZUL_DG_PLAIN_ALERT) || (defined(ZUL_HOST_VERSION) && ZUL_HOST_VERSION <= 21)
extern "C"
#endif
    short
    DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText,
            const GS::UniString& smallText, const GS::UniString& button1,
            const GS::UniString& button2 = GS::UniString(), const GS::UniString& button3 = GS::UniString());
