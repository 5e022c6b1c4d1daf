/*
 * Carries out a command-line request in this process, without the strip. For Start, Stop and
 * Status, RunDirectly keeps a RequestRunner alive while RunToEnd turns the event loop; ReadAccess
 * finds the charger and PIN, then SendCommand or ShowStatus asks the service, and the callback
 * `finish` brings the exit code back. The callbacks hold the streams and the runner by reference,
 * so these must outlive the loop. PrintStatus writes a finished report and also handles one that
 * came from a running Tolvane. Results go to `out`, reasons for failure to `err`.
 */
#include "DirectCommand.h"

#include "charge/ReadingPoll.h"
#include "charge/history/ChargeHistory.h"
#include "charge/history/HistoryCsv.h"
#include "config/ConfigFile.h"
#include "config/Settings.h"
#include "service/HtmlText.h"
#include "service/RequestRunner.h"
#include "service/ServiceUrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace {

// What a person reads on the terminal, in the user's language; the JSON
// stays as scripts know it.
struct StatusText {
    Q_DECLARE_TR_FUNCTIONS(StatusText)
};

// What the service said goes to a terminal: a control character in it
// could move the cursor or reset the terminal, so it is shown as \xHH.
QString Printable(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Covers the ASCII control characters, DEL and the block 0x80 to 0x9F, which some
        // terminals also obey. An escape character comes out as "\x1b" and a line break as "\x0a",
        // so a value also stays on one line.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

struct Access {
    QString charger;
    QString pin;
};

QString Folder()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

// Ends with its own line break, unlike the other messages here, so the caller adds none.
QString NoPin(const QString& problem)
{
    return StatusText::tr("tolvane: no PIN could be read from the keyring: %1; the request goes "
                          "without one")
               .arg(problem) +
        u'\n';
}

using Finish = std::function<void(int exitCode)>;

// Carries a command out in the process's one event loop: `work` gets the
// way to end it, from the loop or at once.
int RunToEnd(const std::function<void(const Finish&)>& work)
{
    // Shared: a runner going away later answers what it still holds.
    struct State {
        // Empty until the work has ended. The first code given wins, and later calls change
        // nothing.
        std::optional<int> exitCode;
        // Whether exec() is about to run or running. QCoreApplication::exit() has no effect before
        // that, so a code given earlier must be returned directly.
        bool looping = false;
    };
    const auto state = std::make_shared<State>();
    work([state](int code) {
        if (state->exitCode)
            return;
        state->exitCode = code;
        if (state->looping)
            QCoreApplication::exit(code);
    });
    // The work may end before any event is handled, for instance when ReadAccess finds no
    // settings. Entering the loop then would wait for an exit that has already been asked for.
    if (state->exitCode)
        return *state->exitCode;
    state->looping = true;
    return QCoreApplication::exec();
}

// The charger and PIN as the strip would use them, to `use`; the exit code
// to `finish`, with the reason on `err`, when the folder holds no usable
// settings. A charger `asked` for by name needs no settings, and has no PIN
// but its own keyring entry's: without one, nothing is sent.
void ReadAccess(const QString& asked, QTextStream& err, QObject* context, const Finish& finish,
    std::function<void(const Access&)> use)
{
    QString charger = asked;
    // A charger asked for by name skips the settings altogether, so the command also works in a
    // folder without a config file.
    if (asked.isEmpty()) {
        if (!ConfigFileExists()) {
            err << StatusText::tr("tolvane: no settings in %1: start Tolvane there once and enter "
                                  "the charger and PIN")
                       .arg(Folder())
                << '\n';
            return finish(ExitFailed);
        }
        try {
            charger = ReadStoredSettings().charger;
        } catch (const std::exception& e) {
            err << StatusText::tr("tolvane: cannot read the settings: %1")
                       .arg(ErrorReport::MessageOf(e))
                << '\n';
            return finish(ExitFailed);
        }
        if (charger.isEmpty()) {
            err << StatusText::tr("tolvane: the settings in %1 name no charger").arg(Folder())
                << '\n';
            return finish(ExitFailed);
        }
    }
    LookUpPinLater(
        charger, context, [&err, finish, use = std::move(use), charger](const PinLookup& found) {
            // Two kinds of keyring trouble are told apart. Without `configured` the command ends
            // here and nothing is sent; with it, the user is only warned and the request goes out
            // with whatever PIN the lookup gave.
            if (!found.problem.isEmpty() && !found.configured) {
                err << StatusText::tr("tolvane: no PIN for %1 can be read from the keyring: %2; "
                                      "nothing was sent")
                           .arg(Printable(charger), found.problem)
                    << '\n';
                return finish(ExitFailed);
            }
            if (!found.problem.isEmpty())
                err << NoPin(found.problem);
            use(Access{charger, found.pin});
        });
}

// Sends one request and ends with its outcome. Success prints nothing, so a script has only the
// exit code to go by; a failure adds the service's reason on `err`. Exactly one of ReadAccess and
// the answer's callback calls `finish`.
void SendCommand(bool start, const QString& charger, QTextStream& err, RequestRunner& runner,
    const Finish& finish)
{
    ReadAccess(charger, err, &runner, finish, [start, &err, &runner, finish](const Access& access) {
        runner.Get(BuildServiceUrl(access.charger, access.pin,
                       start ? QStringLiteral("start=true") : QStringLiteral("stop=true")),
            [start, &err, finish](const ServiceAnswer& answer) {
                if (!answer.ok)
                    err << (start ? StatusText::tr("tolvane: Start failed: %1")
                                  : StatusText::tr("tolvane: Stop failed: %1"))
                               .arg(ShownReason(answer.reason))
                        << '\n';
                finish(answer.ok ? ExitOk : ExitFailed);
            });
    });
}

// A reading as the strip takes it, and what --status prints: the answer's
// text; a number too long for the strip whole; otherwise nothing, with the
// reason the strip's tooltip gives.
struct Polled {
    // Empty means that the reading is missing; PrintStatus goes by this and not by the problem
    // texts.
    QString text;
    // The reason as the JSON output gives it.
    QString problem;
    // The reason for the terminal; when it is empty, PrintStatus falls back to `problem`.
    QString shownProblem;
};

Polled Take(int step, const ServiceAnswer& answer, const QString& pin)
{
    const AnswerShown shown = ShowAnswer(step, answer, pin);
    // A lone "?" is how ShowAnswer marks an answer it has no figure for; anything else is taken as
    // the reading.
    if (shown.text != u'?')
        return {shown.text, QString(), QString()};
    if (SignedReading(shown.reading))
        return {shown.reading, QString(), QString()};
    return {QString(), shown.problem, shown.shownProblem};
}

// Numbers for scripts; any other short answer as the charger gave it.
QJsonValue JsonReading(const QString& text)
{
    return IsNumber(text) ? QJsonValue(text.toDouble()) : QJsonValue(text);
}

void ShowStatus(bool json, const QString& charger, QTextStream& out, QTextStream& err,
    RequestRunner& runner, const Finish& finish)
{
    ReadAccess(charger, err, &runner, finish, [=, &out, &err, &runner](const Access& access) {
        // All four at once: a service that does not answer costs one time
        // limit, not four.
        struct Poll {
            // Shared by the callbacks of all the requests, each of which writes its own slot, so
            // the order in which answers arrive does not matter.
            std::array<Polled, ReadingSteps.size()> polled;
            // Set to the full count before the first request goes out, so even an answer that came
            // at once could not end the poll early.
            int left = int(ReadingSteps.size());
        };
        auto poll = std::make_shared<Poll>();
        for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
            // The callback takes `i`, `poll` and the access by value, because this loop and its
            // caller have returned by the time an answer arrives.
            runner.Get(BuildServiceUrl(
                           access.charger, access.pin, QString::fromLatin1(ReadingSteps[i].action)),
                [=, &out, &err](const ServiceAnswer& answer) {
                    poll->polled[i] = Take(int(i), answer, access.pin);
                    // Failed answers count as well. With four readings the count goes 3, 2, 1, and
                    // the answer that brings it to 0 prints the report and ends the loop.
                    if (--poll->left > 0)
                        return;
                    StatusReport report;
                    report.charger = access.charger;
                    for (std::size_t k = 0; k < ReadingSteps.size(); ++k) {
                        report.readings[k] = poll->polled[k].text;
                        report.problems[k] = poll->polled[k].problem;
                        report.shownProblems[k] = poll->polled[k].shownProblem;
                    }
                    finish(PrintStatus(report, json, out, err));
                });
        }
    });
}

} // namespace

int RunDirectly(const CommandLineRequest& request, QTextStream& out, QTextStream& err, bool oneRuns)
{
    using Action = CommandLineRequest::Action;
    switch (request.action) {
    case Action::Start:
    case Action::Stop:
    case Action::Status: {
        // Declared outside RunToEnd so that it lives as long as the loop. It goes away after the
        // exit code is known, and any callback it still makes then finds the code set and does
        // nothing.
        RequestRunner runner;
        return RunToEnd([&](const Finish& finish) {
            if (request.action == Action::Status)
                ShowStatus(request.json, request.charger, out, err, runner, finish);
            else
                SendCommand(request.action == Action::Start, request.charger, err, runner, finish);
        });
    }
    case Action::Charge:
        // A charge with a limit cannot be done from here, so both branches fail; `oneRuns` only
        // chooses the explanation.
        if (oneRuns)
            err << StatusText::tr("tolvane: the Tolvane running in %1 did not take the charge over")
                       .arg(Folder())
                << '\n';
        else
            err << StatusText::tr("tolvane: no Tolvane runs in %1: a charge with a limit needs the "
                                  "strip; start Tolvane there first")
                       .arg(Folder())
                << '\n';
        return ExitFailed;
    case Action::ExportHistory: {
        QString problem;
        if (ExportHistoryCsv(QString::fromLatin1(HistoryFileName), request.file, std::nullopt,
                std::nullopt, &problem))
            return ExitOk;
        err << "tolvane: " << problem << '\n';
        return ExitFailed;
    }
    // Named one by one instead of using `default`, so that a compiler can warn when an action is
    // added to the enum and not handled here.
    case Action::SetTariff:
    case Action::ShowTariffs:
    case Action::SetPrices:
    case Action::ShowPrices:
    case Action::Report:
    case Action::Window:
    case Action::Help:
    case Action::Version:
    case Action::BadArguments:
        break;
    }
    err << StatusText::tr("tolvane: nothing to do") << '\n';
    return ExitBadArguments;
}

// Writes the report as JSON or as lines of text and returns ExitFailed when at least one reading
// is missing, even though the others are printed. The reasons go to `err` first in both forms, so
// `out` holds nothing but the JSON when that was asked for.
int PrintStatus(const StatusReport& report, bool json, QTextStream& out, QTextStream& err)
{
    bool complete = true;
    for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
        if (!report.readings[i].isEmpty())
            continue;
        complete = false;
        const QString& problem =
            report.shownProblems[i].isEmpty() ? report.problems[i] : report.shownProblems[i];
        err << "tolvane: " << ShownMissing(ReadingSteps[i]) << ": " << Printable(problem) << '\n';
    }

    if (json) {
        QJsonObject readings;
        QJsonObject problems;
        for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
            const QLatin1String key(ReadingSteps[i].key);
            // The key is present even without a reading, with null as its value; the reason then
            // stands under the same key in `problems`.
            readings.insert(
                key, report.readings[i].isEmpty() ? QJsonValue() : JsonReading(report.readings[i]));
            if (report.readings[i].isEmpty())
                problems.insert(key, report.problems[i]);
        }
        QJsonObject status{
            {QStringLiteral("charger"), report.charger},
            {QStringLiteral("source"),
                report.fromRunning ? QStringLiteral("tolvane") : QStringLiteral("poll")},
            {QStringLiteral("readings"), readings},
            {QStringLiteral("problems"), problems},
        };
        // These keys exist only in a report from a running Tolvane. Scripts can tell by `source`
        // whether to expect them.
        if (report.fromRunning) {
            // Null says that there is none, so that scripts need not treat an empty string as a
            // special case.
            const auto orNull = [](const QString& text) {
                return text.isEmpty() ? QJsonValue() : QJsonValue(text);
            };
            status.insert(QStringLiteral("limit"), orNull(report.limit));
            // "42 minutes", "3.4 kWh": the figure as a number, and its unit.
            const QString left = report.left.section(u' ', 0, 0);
            // Everything after the first space. "3.4 kWh" gives the number 3.4 and the unit "kWh";
            // an empty text gives null for both.
            const QString unit = report.left.section(u' ', 1);
            status.insert(
                QStringLiteral("left"), left.isEmpty() ? QJsonValue() : JsonReading(left));
            status.insert(QStringLiteral("leftUnit"), orNull(unit));
            status.insert(QStringLiteral("lastOutcome"), orNull(report.lastOutcome));
            status.insert(QStringLiteral("stopUnconfirmed"), report.stopUnconfirmed);
            QJsonArray charges;
            // Passed on as the bus gave them, so `left` in here is still one text with its unit
            // and not split as above.
            for (const QVariantMap& charge : report.charges)
                charges.append(QJsonObject::fromVariantMap(charge));
            status.insert(QStringLiteral("charges"), charges);
        }
        // Printable is not needed here, as JSON escapes the characters below 0x20 by itself. The
        // indented form already ends with a line break.
        out << QJsonDocument(status).toJson(QJsonDocument::Indented);
    } else {
        out << StatusText::tr("Charger: %1").arg(Printable(report.charger)) << '\n';
        for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
            out << ShownQuantity(ReadingSteps[i]) << ": ";
            // Only the mark goes here, without a unit; the reason was written to `err` above.
            if (report.readings[i].isEmpty())
                out << "?\n";
            else
                out << Printable(report.readings[i]) << ' ' << ReadingSteps[i].unit << '\n';
        }
        if (report.fromRunning) {
            // The running one's limit, what is left and its last command come
            // in English, as the bus gives them: so do the words for none.
            out << StatusText::tr("Limit: %1")
                       .arg(report.limit.isEmpty() ? QStringLiteral("none")
                                                   : Printable(report.limit))
                << '\n';
            if (!report.limit.isEmpty())
                out << StatusText::tr("Left: %1").arg(Printable(report.left)) << '\n';
            out << StatusText::tr("Last command: %1")
                       .arg(report.lastOutcome.isEmpty() ? QStringLiteral("none yet")
                                                         : Printable(report.lastOutcome))
                << '\n';
            if (report.stopUnconfirmed)
                out << StatusText::tr("Stop: not confirmed yet; Tolvane keeps sending it") << '\n';
            // The other chargers the running one still watches.
            for (const QVariantMap& charge : report.charges) {
                const QString id = charge.value(QStringLiteral("charger")).toString();
                // The list also holds the charger this report is about, whose limit and Stop are
                // already printed.
                if (id == report.charger)
                    continue;
                const QString limit = charge.value(QStringLiteral("limit")).toString();
                // With a limit of "10 kWh" and "3.4 kWh" left this reads "10 kWh, 3.4 kWh left". A
                // key the map lacks reads as empty text, so a charge without `limit` counts as
                // having none.
                const QString what = limit.isEmpty()
                    ? QStringLiteral("no limit")
                    : QStringLiteral("%1, %2 left")
                          .arg(limit, charge.value(QStringLiteral("left")).toString());
                out << StatusText::tr("Also watched: %1, %2").arg(Printable(id), Printable(what))
                    << (charge.value(QStringLiteral("stopUnconfirmed")).toBool()
                               ? StatusText::tr("; Stop not confirmed yet")
                               : QString())
                    << '\n';
            }
        }
    }
    return complete ? ExitOk : ExitFailed;
}
