#include "DirectCommand.h"

#include "charge/ReadingPoll.h"
#include "charge/history/ChargeHistory.h"
#include "charge/history/HistoryCsv.h"
#include "config/ConfigFile.h"
#include "config/PinStore.h"
#include "service/HtmlText.h"
#include "service/RequestRunner.h"
#include "service/ServiceUrl.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

struct Access {
    QString charger;
    QString pin;
};

QStringList ReadConfigLinesOrNone()
{
    try {
        return ReadConfigLines();
    } catch (const std::exception&) {
        return {};
    }
}

QString Folder()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

// The charger and PIN as the strip would use them; false, with the reason
// on `err`, when the folder holds no usable settings. A charger `asked` for
// by name needs no settings: its PIN is in its own keyring entry.
bool ReadAccess(Access* access, const QString& asked, QTextStream& err)
{
    if (!asked.isEmpty() &&
        (!ConfigFileExists() || ConfigLine(ReadConfigLinesOrNone(), 0) != asked)) {
        access->charger = asked;
        QString problem;
        access->pin = PinStore::ReadPin(asked, &problem);
        if (!problem.isEmpty() && problem != QLatin1String(PinStore::NoneStored))
            err << "tolvane: no PIN could be read from the keyring: " << problem
                << "; the request goes without one\n";
        return true;
    }
    if (!ConfigFileExists()) {
        err << "tolvane: no settings in " << Folder()
            << ": start Tolvane there once and enter the charger and PIN\n";
        return false;
    }
    QStringList lines;
    try {
        lines = ReadConfigLines();
    } catch (const std::exception& e) {
        err << "tolvane: cannot read the settings: " << ErrorReport::MessageOf(e) << '\n';
        return false;
    }
    access->charger = ConfigLine(lines, 0);
    if (access->charger.isEmpty()) {
        err << "tolvane: the settings in " << Folder() << " name no charger\n";
        return false;
    }
    // Older files hold the PIN on line 2; the strip still takes it from there.
    access->pin = ConfigLine(lines, 1);
    if (access->pin.isEmpty()) {
        QString problem;
        access->pin = PinStore::ReadPin(access->charger, &problem);
        if (!problem.isEmpty())
            err << "tolvane: no PIN could be read from the keyring: " << problem
                << "; the request goes without one\n";
    }
    return true;
}

int SendCommand(bool start, const QString& charger, QTextStream& err)
{
    Access access;
    if (!ReadAccess(&access, charger, err))
        return ExitFailed;
    RequestRunner runner;
    const ServiceAnswer answer = runner.NavigateAndWait(BuildServiceUrl(access.charger, access.pin,
        start ? QStringLiteral("start=true") : QStringLiteral("stop=true")));
    if (answer.ok)
        return ExitOk;
    err << "tolvane: " << (start ? "Start" : "Stop") << " failed: " << answer.reason << '\n';
    return ExitFailed;
}

// A reading as the strip takes it, and what --status prints: the answer's
// text; a number too long for the strip whole; otherwise nothing, with the
// reason the strip's tooltip gives.
struct Polled {
    QString text;
    QString problem;
};

Polled Take(int step, const ServiceAnswer& answer, const QString& pin)
{
    const AnswerShown shown = ShowAnswer(step, answer, pin);
    if (shown.text != u'?')
        return {shown.text, QString()};
    if (SignedReading(shown.reading))
        return {shown.reading, QString()};
    return {QString(), shown.problem};
}

// Numbers for scripts; any other short answer as the charger gave it.
QJsonValue JsonReading(const QString& text)
{
    return IsNumber(text) ? QJsonValue(text.toDouble()) : QJsonValue(text);
}

int ShowStatus(bool json, const QString& charger, QTextStream& out, QTextStream& err)
{
    Access access;
    if (!ReadAccess(&access, charger, err))
        return ExitFailed;

    // All four at once: a service that does not answer costs one time
    // limit, not four.
    std::array<Polled, ReadingSteps.size()> polled;
    int left = int(ReadingSteps.size());
    QEventLoop loop;
    // Last in, first out: a runner going away answers what is left while
    // the rest is still there.
    RequestRunner runner;
    for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
        runner.Get(BuildServiceUrl(
                       access.charger, access.pin, QString::fromLatin1(ReadingSteps[i].action)),
            [&, i](const ServiceAnswer& answer) {
                polled[i] = Take(int(i), answer, access.pin);
                if (--left == 0)
                    loop.quit();
            });
    }
    if (left > 0)
        loop.exec();

    StatusReport report;
    report.charger = access.charger;
    for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
        report.readings[i] = polled[i].text;
        report.problems[i] = polled[i].problem;
    }
    return PrintStatus(report, json, out, err);
}

} // namespace

int RunDirectly(const CommandLineRequest& request, QTextStream& out, QTextStream& err, bool oneRuns)
{
    using Action = CommandLineRequest::Action;
    switch (request.action) {
    case Action::Start:
        return SendCommand(true, request.charger, err);
    case Action::Stop:
        return SendCommand(false, request.charger, err);
    case Action::Status:
        return ShowStatus(request.json, request.charger, out, err);
    case Action::Charge:
        if (oneRuns)
            err << "tolvane: the Tolvane running in " << Folder()
                << " did not take the charge over\n";
        else
            err << "tolvane: no Tolvane runs in " << Folder()
                << ": a charge with a limit needs the strip; start Tolvane there first\n";
        return ExitFailed;
    case Action::ExportHistory: {
        QString problem;
        if (ExportHistoryCsv(QString::fromLatin1(HistoryFileName), request.file, std::nullopt,
                std::nullopt, &problem))
            return ExitOk;
        err << "tolvane: " << problem << '\n';
        return ExitFailed;
    }
    case Action::SetTariff:
    case Action::ShowTariffs:
    case Action::Report:
    case Action::Window:
    case Action::Help:
    case Action::Version:
    case Action::BadArguments:
        break;
    }
    err << "tolvane: nothing to do\n";
    return ExitBadArguments;
}

namespace {
// What the service said goes to a terminal: a control character in it
// could move the cursor or reset the terminal, so it is shown as \xHH.
QString Printable(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}
} // namespace

int PrintStatus(const StatusReport& report, bool json, QTextStream& out, QTextStream& err)
{
    bool complete = true;
    for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
        if (!report.readings[i].isEmpty())
            continue;
        complete = false;
        err << "tolvane: no " << QString::fromLatin1(ReadingSteps[i].quantity).toLower() << ": "
            << Printable(report.problems[i]) << '\n';
    }

    if (json) {
        QJsonObject readings;
        QJsonObject problems;
        for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
            const QLatin1String key(ReadingSteps[i].key);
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
        if (report.fromRunning) {
            const auto orNull = [](const QString& text) {
                return text.isEmpty() ? QJsonValue() : QJsonValue(text);
            };
            status.insert(QStringLiteral("limit"), orNull(report.limit));
            // "42 minutes", "3.4 kWh": the figure as a number, and its unit.
            const QString left = report.left.section(u' ', 0, 0);
            const QString unit = report.left.section(u' ', 1);
            status.insert(
                QStringLiteral("left"), left.isEmpty() ? QJsonValue() : JsonReading(left));
            status.insert(QStringLiteral("leftUnit"), orNull(unit));
            status.insert(QStringLiteral("lastOutcome"), orNull(report.lastOutcome));
            status.insert(QStringLiteral("stopUnconfirmed"), report.stopUnconfirmed);
            QJsonArray charges;
            for (const QVariantMap& charge : report.charges)
                charges.append(QJsonObject::fromVariantMap(charge));
            status.insert(QStringLiteral("charges"), charges);
        }
        out << QJsonDocument(status).toJson(QJsonDocument::Indented);
    } else {
        out << "Charger: " << Printable(report.charger) << '\n';
        for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
            out << ReadingSteps[i].quantity << ": ";
            if (report.readings[i].isEmpty())
                out << "?\n";
            else
                out << Printable(report.readings[i]) << ' ' << ReadingSteps[i].unit << '\n';
        }
        if (report.fromRunning) {
            out << "Limit: "
                << (report.limit.isEmpty() ? QStringLiteral("none") : Printable(report.limit))
                << '\n';
            if (!report.limit.isEmpty())
                out << "Left: " << Printable(report.left) << '\n';
            out << "Last command: "
                << (report.lastOutcome.isEmpty() ? QStringLiteral("none yet")
                                                 : Printable(report.lastOutcome))
                << '\n';
            if (report.stopUnconfirmed)
                out << "Stop: not confirmed yet; Tolvane keeps sending it\n";
            // The other chargers the running one still watches.
            for (const QVariantMap& charge : report.charges) {
                const QString id = charge.value(QStringLiteral("charger")).toString();
                if (id == report.charger)
                    continue;
                const QString limit = charge.value(QStringLiteral("limit")).toString();
                out << "Also " << Printable(id) << ": "
                    << Printable(limit.isEmpty() ? QStringLiteral("no limit")
                                                 : limit + QStringLiteral(", ") +
                                   charge.value(QStringLiteral("left")).toString() +
                                   QStringLiteral(" left"))
                    << (charge.value(QStringLiteral("stopUnconfirmed")).toBool()
                               ? QStringLiteral("; Stop not confirmed yet")
                               : QString())
                    << '\n';
            }
        }
    }
    return complete ? ExitOk : ExitFailed;
}
