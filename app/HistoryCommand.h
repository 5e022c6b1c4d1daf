#pragma once

#include "CommandLine.h"

// What the command line does with the history file alone, running Tolvane
// or not: --tariff TEXT [--from DAY], --tariff, --prices SOURCE [--from DAY],
// --prices, --report MONTH. A report's PDF needs fonts: it makes an
// offscreen GUI application, no display.
bool IsHistoryCommand(const CommandLineRequest& request);
int RunHistoryCommand(const CommandLineRequest& request, int& argc, char** argv);
