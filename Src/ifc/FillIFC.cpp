#include "ifc/FillIFC.hpp"

#include "shell/ReportLog.hpp"

void Do_FillIFC() {
    WriteReport("Add Non-graphical Information is not available yet.");
}
