#pragma once

#include "CommandLine.h"

#include <QTextStream>
#include <QVariantMap>

#include <array>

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

// What --status prints: from one poll of its own, or from the running
// Tolvane, which adds its limit, what is left and the last outcome.
struct StatusReport {
    QString charger;
    bool fromRunning = false;
    // Voltage, current, power, energy: the text, or empty with the reason
    // in `problems`.
    std::array<QString, 4> readings;
    std::array<QString, 4> problems;
    // The same as a person reads them, in the user's language; where empty,
    // `problems` is shown.
    std::array<QString, 4> shownProblems;
    QString limit; // empty: none runs
    QString left; // the strip's figure: minutes, or kWh for an energy limit
    QString lastOutcome;
    bool stopUnconfirmed = false;
    // From the running Tolvane: every charger with a charge, as the bus
    // gives them (charger, limit, left, stopUnconfirmed, ...).
    QList<QVariantMap> charges;
};

// Prints `report` on `out`, plain or as JSON, and what is missing on `err`.
// 0 when all four readings are there, else 1.
int PrintStatus(const StatusReport& report, bool json, QTextStream& out, QTextStream& err);
