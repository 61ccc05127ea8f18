// What the host needs of the DG stand-in beyond the framework's own calls: who answers
// the alerts.
#pragma once

#include "GSRoot.hpp"

#include <functional>

namespace DGControl {

struct Alert {
    short type = 0;
    GS::UniString title;
    GS::UniString largeText;
    GS::UniString smallText;
    GS::UniString buttons[3];
};

// Answers every alert (both forms of DGAlert). Without a handler an alert answers 1.
using AlertHandler = std::function<short(const Alert& alert)>;
void SetAlertHandler(AlertHandler handler);

// Both forms end here.
short ShowAlert(const Alert& alert);

} // namespace DGControl
