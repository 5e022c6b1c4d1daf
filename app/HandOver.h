#pragma once

#include "CommandLine.h"

#include <QString>

// Gives a command-line action to the Tolvane that holds this folder's lock,
// over the session bus, and prints its answer as RunDirectly prints its own.
// True when the action has been dealt with here, with the exit code the
// command ends with: also when that Tolvane cannot be reached, since a
// command sent past it would go behind its Stop guard's back. False only
// for what is done without it: --export-history, and --status when the
// running one cannot be asked (a poll of its own then, said on stderr).
bool HandOverToRunning(const CommandLineRequest& request, int* exitCode);

// Asks the Tolvane running in this folder to bring its strip to the front;
// false, with why, when it cannot be reached.
bool RaiseRunning(QString* problem);
