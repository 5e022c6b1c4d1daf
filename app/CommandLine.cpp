/*
 * Turns the program's arguments into one CommandLineRequest, checked as far as possible before a
 * charger or a running Tolvane is asked for anything. ParseCommandLine first rewrites a bare
 * --tariff or --prices, then lets the parser split the arguments, answers help and version, picks
 * the one action, and last checks the options and values that belong to that action. A refusal is
 * built by Bad and returned as a request of its own, with the text ready for stderr. Nothing is
 * printed here and the process is not ended; both are left to the caller.
 */
#include "CommandLine.h"

#include "charge/history/MonthReport.h"
#include "config/ChargeLimit.h"
#include "config/Tariff.h"
#include "service/prices/PriceSource.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace {

// --help and the refusals, in the user's language.
struct CommandText {
    Q_DECLARE_TR_FUNCTIONS(CommandText)
};

// The description is translated here, at run time, from a variable. That is why the callers wrap
// their literals in QT_TRANSLATE_NOOP with the "CommandText" context: without it the translation
// tools would not find them. Without `value` the value name is empty, which makes the option a
// flag; with one, the parser demands a value after it.
QCommandLineOption Option(const char* name, const char* description, const char* value = nullptr)
{
    return QCommandLineOption(QString::fromLatin1(name), CommandText::tr(description),
        value ? QString::fromLatin1(value) : QString());
}

CommandLineRequest Bad(const QString& program, const QString& why)
{
    // Starts from a fresh request, so nothing the parse had filled in so far, such as the charger
    // or `desktop`, reaches the caller along with a refusal.
    CommandLineRequest request;
    request.action = CommandLineRequest::Action::BadArguments;
    // Both texts go in with one arg() call, which replaces in a single pass: a "%1" the user typed
    // and that is quoted in `why` stays as it is.
    request.text = CommandText::tr("%1: %2\nTry '%1 --help'.").arg(program, why);
    return request;
}

} // namespace

CommandLineRequest ParseCommandLine(const QStringList& arguments)
{
    using Action = CommandLineRequest::Action;
    // A process can be started with no arguments at all, not even its own name. Otherwise only the
    // file name is used in messages: "/usr/bin/tolvane" gives "tolvane".
    const QString program = arguments.isEmpty() ? QStringLiteral("tolvane")
                                                : QFileInfo(arguments.constFirst()).fileName();

    // "--tariff" or "--prices" with nothing after it asks for what is kept;
    // the parser would want a value.
    QStringList args = arguments;
    // Begins at 1 to leave the program's name alone, and tests for the end of the list before
    // looking at the next argument. "--tariff" becomes "--tariffs" and "--prices" becomes
    // "--prices-kept", the hidden flags declared below. "--tariff=TEXT" does not match and keeps
    // its value. "--tariff --from 2025-03-01" is rewritten too, and is refused further down
    // because --from does not go with showing.
    for (qsizetype i = 1; i < args.size(); ++i)
        if ((args[i] == QLatin1String("--tariff") || args[i] == QLatin1String("--prices")) &&
            (i + 1 == args.size() || args[i + 1].startsWith(QLatin1String("--"))))
            args[i] += args[i] == QLatin1String("--tariff") ? QStringLiteral("s")
                                                            : QStringLiteral("-kept");

    QCommandLineParser parser;
    parser.setApplicationDescription(CommandText::tr(
        "Watches an electric-vehicle charger on an always-on-top strip.\n"
        "Without options, shows the strip for the charger named in config.txt in the\n"
        "working folder. With one of --start, --stop, --charge, --status or\n"
        "--export-history, does that and ends: through the Tolvane running in this\n"
        "folder, or on its own when none runs. The PIN always comes from the keyring.\n"
        "Exit code 0 when done, 1 when the charger refused or could not be reached\n"
        "(the reason goes to standard error), 2 for a bad argument."));
    // Not addHelpOption: its --help-all promises Qt's own options, which
    // this parser does not take.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, CommandText::tr("Show this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption start =
        Option("start", QT_TRANSLATE_NOOP("CommandText", "Start charging."));
    const QCommandLineOption stop =
        Option("stop", QT_TRANSLATE_NOOP("CommandText", "Stop charging."));
    const QCommandLineOption charge = Option("charge",
        QT_TRANSLATE_NOOP("CommandText",
            "Charge until a limit, through the running Tolvane: minutes (45), energy (10 kWh), "
            "a clock time (06:30) or an amount by a time (20 kWh by 07:00)."),
        "LIMIT");
    const QCommandLineOption status = Option("status",
        QT_TRANSLATE_NOOP("CommandText",
            "Print the readings; from the running Tolvane also the limit, what "
            "is left and the last command's outcome."));
    const QCommandLineOption json =
        Option("json", QT_TRANSLATE_NOOP("CommandText", "With --status: print them as JSON."));
    const QCommandLineOption charger = Option("charger",
        QT_TRANSLATE_NOOP("CommandText",
            "With --start, --stop, --charge or --status: the charger to ask, instead of the one "
            "config.txt names. With --report: that charger's sessions only."),
        "ID");
    const QCommandLineOption exportHistory = Option("export-history",
        QT_TRANSLATE_NOOP("CommandText", "Write the charging history to FILE as CSV."), "FILE");
    const QCommandLineOption tariff = Option("tariff",
        QT_TRANSLATE_NOOP("CommandText",
            "Set the tariff from --from's day on: \"EUR 0.12 23:00-07:00, 0.30 + 9.90/month\". "
            "Alone: print the tariffs kept and the days they hold from."),
        "TEXT");
    const QCommandLineOption prices = Option("prices",
        QT_TRANSLATE_NOOP("CommandText",
            "Fetch market prices from --from's day on from SOURCE: energy-charts:DE-LU, "
            "nordpool:SE3:SEK, energidataservice:DK1, octopus:AGILE-24-10-01:C or json:URL ...; "
            "@BASE_URL after it names another server. Alone: print the feeds kept and the days "
            "whose prices are missing."),
        "SOURCE");
    const QCommandLineOption from = Option("from",
        QT_TRANSLATE_NOOP("CommandText",
            "With --tariff or --prices: the local day it holds from (default: today)."),
        "YYYY-MM-DD");
    // The flag a bare --tariff is rewritten to. It has to be known to the parser, but --help shows
    // only --tariff, whose description covers both uses. `pricesKept` does the same for --prices.
    QCommandLineOption tariffs =
        Option("tariffs", QT_TRANSLATE_NOOP("CommandText", "Print the tariffs kept."));
    tariffs.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption pricesKept =
        Option("prices-kept", QT_TRANSLATE_NOOP("CommandText", "Print the price feeds kept."));
    pricesKept.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption report = Option("report",
        QT_TRANSLATE_NOOP("CommandText",
            "Write what a month of charging cost, with --pdf FILE and/or --csv FILE."),
        "YYYY-MM");
    const QCommandLineOption pdf = Option(
        "pdf", QT_TRANSLATE_NOOP("CommandText", "With --report: the printable A4 report."), "FILE");
    const QCommandLineOption csv = Option("csv",
        QT_TRANSLATE_NOOP("CommandText", "With --report: the month's sessions as CSV."), "FILE");
    QCommandLineOption desktop =
        Option("desktop", QT_TRANSLATE_NOOP("CommandText", "Started from the desktop's menu."));
    desktop.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({start, stop, charge, status, json, charger, exportHistory, desktop});

    parser.addOptions({tariff, prices, from, tariffs, pricesKept, report, pdf, csv});
    // parse() only reports an error, whereas process() would print it and end the program itself,
    // bypassing the request and its exit code.
    if (!parser.parse(args))
        return Bad(program, parser.errorText());

    CommandLineRequest request;
    // Set ahead of the early returns for help and version, so those requests carry it as well.
    request.desktop = parser.isSet(desktop);
    // Help, then version, come before the checks for stray arguments and conflicting actions, so
    // "--help --start --stop" still shows the help. An unknown option has already been refused by
    // then.
    if (parser.isSet(help)) {
        request.action = Action::Help;
        // Qt names the program after the application object, when there is one.
        const QString text = parser.helpText();
        // Swaps the first line of Qt's text for one with our own program name. The cut is made at
        // the first line break and keeps it, so the rest follows on a new line.
        request.text =
            CommandText::tr("Usage: %1 [options]").arg(program) + text.mid(text.indexOf(u'\n'));
        return request;
    }
    if (parser.isSet(version)) {
        request.action = Action::Version;
        request.text = QStringLiteral("Tolvane %1\n").arg(QStringLiteral(TOLVANE_VERSION));
        return request;
    }
    if (!parser.positionalArguments().isEmpty())
        return Bad(program,
            CommandText::tr("unexpected argument '%1'")
                .arg(parser.positionalArguments().constFirst()));

    int actions = 0;
    // Only the first pair is spelled out; it sets the element type for the braces after it. It
    // must stay one that points to a const option, so that the hidden options, which are not
    // const, convert to it. A new action needs an entry here, or its option is accepted and does
    // nothing.
    for (const auto& [option, action] : {std::pair{&start, Action::Start}, {&stop, Action::Stop},
             {&charge, Action::Charge}, {&status, Action::Status},
             {&exportHistory, Action::ExportHistory}, {&tariff, Action::SetTariff},
             {&tariffs, Action::ShowTariffs}, {&prices, Action::SetPrices},
             {&pricesKept, Action::ShowPrices}, {&report, Action::Report}}) {
        // The same option twice counts once.
        if (!parser.isSet(*option))
            continue;
        ++actions;
        // With several actions the last in the table stays here, which does not matter, as more
        // than one is refused right after the loop. With none, the action remains Window.
        request.action = action;
    }
    if (actions > 1)
        return Bad(program,
            CommandText::tr(
                "give only one of --start, --stop, --charge, --status, --export-history, --tariff, "
                "--prices and --report"));
    if (parser.isSet(json) && request.action != Action::Status)
        return Bad(program, CommandText::tr("--json goes with --status only"));
    request.json = parser.isSet(json);
    if (parser.isSet(charger)) {
        // Of several --charger options the last one counts.
        request.charger = parser.values(charger).constLast().trimmed();
        // A name that is empty after trimming is refused, since an empty charger means the one
        // config.txt names: `--charger "$ID"` with ID unset would otherwise command that charger.
        // Window is in the list too, so --charger without an action is an error.
        if (request.charger.isEmpty() || request.action == Action::ExportHistory ||
            request.action == Action::Window || request.action == Action::SetTariff ||
            request.action == Action::ShowTariffs || request.action == Action::SetPrices ||
            request.action == Action::ShowPrices)
            return Bad(program,
                CommandText::tr("--charger needs a name, and goes with --start, --stop, --charge, "
                                "--status or --report"));
    }

    if (request.action == Action::Charge) {
        // The action can only be Charge when the option was given, so the list has at least one
        // value and constLast() is allowed. The same holds for the other actions' values below.
        const QStringList values = parser.values(charge);
        request.limit = values.constLast().trimmed();
        if (request.limit.isEmpty())
            return Bad(program,
                CommandText::tr("--charge needs a limit: minutes (45), energy (10 kWh), a "
                                "clock time (06:30) or an amount by a time (20 kWh by 07:00)"));
        // Unlike a repeated --start, two limits could contradict each other, so they are refused
        // even when they are equal.
        if (values.size() > 1)
            return Bad(program, CommandText::tr("give --charge only once"));
        // Checked here, before anything is asked of a running Tolvane or the
        // charger, the way the timer field checks it.
        QString why;
        // Only whether it parses matters here; the request carries the limit on as text, trimmed,
        // and whoever carries it out parses it again.
        if (!ParseChargeLimit(request.limit, &why))
            return Bad(program, CommandText::tr("'%1' is no limit: %2").arg(request.limit, why));
    }
    if (request.action == Action::ExportHistory) {
        const QStringList values = parser.values(exportHistory);
        // Not trimmed, unlike the charger and the limit: blanks may belong to a file name.
        request.file = values.constLast();
        if (request.file.isEmpty())
            return Bad(program, CommandText::tr("--export-history needs a file name"));
        if (values.size() > 1)
            return Bad(program, CommandText::tr("give --export-history only once"));
    }
    if (parser.isSet(from) && request.action != Action::SetTariff &&
        request.action != Action::SetPrices)
        return Bad(
            program, CommandText::tr("--from goes with --tariff TEXT or --prices SOURCE only"));
    if ((parser.isSet(pdf) || parser.isSet(csv)) && request.action != Action::Report)
        return Bad(program, CommandText::tr("--pdf and --csv go with --report only"));
    if (request.action == Action::SetTariff) {
        request.tariff = parser.values(tariff).constLast();
        QString why;
        // The parsed tariff is dropped as well; the request keeps the text as typed, and `why`
        // supplies the reason for a refusal.
        if (!ParseTariff(request.tariff, &why))
            return Bad(program, CommandText::tr("--tariff: %1").arg(why));
    }
    if (request.action == Action::SetPrices) {
        request.prices = parser.values(prices).constLast().trimmed();
        QString why;
        if (!ParsePriceSource(request.prices, &why))
            return Bad(program, CommandText::tr("--prices: %1").arg(why));
    }
    if (request.action == Action::SetTariff || request.action == Action::SetPrices) {
        // The default is today in local time, and it holds only when --from is absent: a --from
        // that cannot be read is refused rather than replaced by today.
        request.from = QDate::currentDate();
        if (parser.isSet(from)) {
            // A day that does not exist, such as 2025-02-30, gives an invalid date just as a wrong
            // format does.
            request.from = QDate::fromString(parser.value(from), QStringLiteral("yyyy-MM-dd"));
            if (!request.from.isValid())
                return Bad(program,
                    CommandText::tr("--from takes a day as 2025-03-01, not '%1'")
                        .arg(parser.value(from)));
        }
    }
    if (request.action == Action::Report) {
        request.month = ParseMonth(parser.value(report));
        if (!request.month.isValid())
            return Bad(program,
                CommandText::tr("--report takes a month as 2025-03, not '%1'")
                    .arg(parser.value(report)));
        // value() is empty for an option that was not given, so a missing --pdf and an empty file
        // name are treated alike. One of the two files is enough.
        request.pdf = parser.value(pdf);
        request.csv = parser.value(csv);
        if (request.pdf.isEmpty() && request.csv.isEmpty())
            return Bad(program, CommandText::tr("--report needs --pdf FILE or --csv FILE"));
    }
    return request;
}

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    // The program's name at index 0 is kept: ParseCommandLine and Qt's parser both take the first
    // element for it and would otherwise skip a real argument.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
