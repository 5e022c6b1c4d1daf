#pragma once

#include "CommandLine.h"

// Gives a command-line action to the Tolvane that holds this folder's lock.
// True when it took the action, with the exit code the command ends with;
// false when it could not be reached, and the action is then carried out
// here.
bool HandOverToRunning(const CommandLineRequest& request, int* exitCode);
