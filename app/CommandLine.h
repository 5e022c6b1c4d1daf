#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the program was asked to do on its command line. Nothing here takes
// a PIN: it would show in the process list and the shell's history.
struct CommandLineRequest {
    enum class Action {
        Window, // no action: show the strip
        Help,
        Version,
        Start,
        Stop,
        Charge,
        Status,
        ExportHistory,
        SetTariff, // --tariff TEXT [--from DAY]
        ShowTariffs, // --tariff alone
        SetPrices, // --prices SOURCE [--from DAY]
        ShowPrices, // --prices alone
        Report, // --report MONTH --pdf FILE and/or --csv FILE
        BadArguments,
    };
    Action action = Action::Window;
    QString limit; // --charge, as typed: "45", "10 kWh", "06:30"
    QString file; // --export-history
    QString charger; // --charger: empty is the one config.txt names
    bool json = false; // --status --json
    // Started from the desktop's menu: the files live in the user's data
    // folder, not in whatever folder the launcher gave.
    bool desktop = false;
    QString tariff; // --tariff, as typed
    QString prices; // --prices, as typed
    QDate from; // --from, or today
    QDate month; // --report, its first day
    QString pdf; // --report's files; at least one
    QString csv;
    // The help or version text for stdout, or what is wrong for stderr.
    QString text;
};

// Exit codes of the command line.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitBadArguments = 2;

// `arguments` as main gets them, the program first.
CommandLineRequest ParseCommandLine(const QStringList& arguments);

// The arguments of main, decoded as the locale says.
QStringList ArgumentsOf(int argc, char** argv);
