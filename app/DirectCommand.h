#pragma once

#include "CommandLine.h"

#include <QTextStream>

// Command-line actions carried out by this process itself, when no Tolvane
// runs in the working folder: the charger and the PIN come from config.txt
// and the keyring, as the strip reads them; the request has the strip's time
// limit. Needs an application object (QCoreApplication is enough: no
// display), and prints only to the two streams.
//
// --start, --stop: 0 on a 2xx answer; 1 with the reason on `err`.
// --status [--json]: one poll of the four readings on `out`; 0 when all
//   four came, else 1 with the reasons on `err`.
// --charge: a limit needs the strip's countdown, so 1.
// `oneRuns`: a Tolvane holds this folder but did not take the action over.
int RunDirectly(
    const CommandLineRequest& request, QTextStream& out, QTextStream& err, bool oneRuns = false);
