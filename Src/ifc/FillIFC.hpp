// The "Add Non-graphical Information" command.
#pragma once

void Do_FillIFC();
