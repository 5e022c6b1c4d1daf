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

struct Reading {
    const char* action;
    const char* key; // in --json
    const char* quantity;
    const char* unit;
    int limit; // longest answer the strip shows, in UTF-16 code units
};

// As the strip polls and shows them.
constexpr std::array<Reading, 4> Readings{{
    {"whatisvoltage=ask", "voltage", "Voltage", "V", 3},
    {"whatiscurrent=ask", "current", "Current", "A", 4},
    {"whatispower=ask", "power", "Power", "kW", 4},
    {"whatisenergy=ask", "energy", "Energy", "kWh", 4},
}};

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

bool HoldsPin(const QString& text, const QString& pin)
{
    return !pin.isEmpty() &&
        (text.contains(pin) ||
            text.contains(QString::fromLatin1(QUrl::toPercentEncoding(pin)), Qt::CaseInsensitive));
}

// A reading as the strip takes it: the answer's text, when short enough;
// nothing with the reason otherwise.
struct Polled {
    QString text;
    QString problem;
};

Polled Take(const Reading& reading, const ServiceAnswer& answer, const QString& pin)
{
    if (!answer.ok)
        return {QString(), answer.reason};
    const QString text = HtmlToPlainText(GetDocumentHtml(answer));
    // The answer itself is never printed when it is not a reading: it might
    // quote the query, PIN and all.
    if (text.isEmpty() || text.size() > reading.limit || HoldsPin(text, pin))
        return {QString(), QStringLiteral("the answer is not a reading")};
    return {text, QString()};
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
    std::array<Polled, Readings.size()> polled;
    int left = int(Readings.size());
    QEventLoop loop;
    // Last in, first out: a runner going away answers what is left while
    // the rest is still there.
    RequestRunner runner;
    for (std::size_t i = 0; i < Readings.size(); ++i) {
        runner.Get(
            BuildServiceUrl(access.charger, access.pin, QString::fromLatin1(Readings[i].action)),
            [&, i](const ServiceAnswer& answer) {
                polled[i] = Take(Readings[i], answer, access.pin);
                if (--left == 0)
                    loop.quit();
            });
    }
    if (left > 0)
        loop.exec();

    StatusReport report;
    report.charger = access.charger;
    for (std::size_t i = 0; i < Readings.size(); ++i) {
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
    for (std::size_t i = 0; i < Readings.size(); ++i) {
        if (!report.readings[i].isEmpty())
            continue;
        complete = false;
        err << "tolvane: no " << QString::fromLatin1(Readings[i].quantity).toLower() << ": "
            << Printable(report.problems[i]) << '\n';
    }

    if (json) {
        QJsonObject readings;
        QJsonObject problems;
        for (std::size_t i = 0; i < Readings.size(); ++i) {
            const QLatin1String key(Readings[i].key);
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
        for (std::size_t i = 0; i < Readings.size(); ++i) {
            out << Readings[i].quantity << ": ";
            if (report.readings[i].isEmpty())
                out << "?\n";
            else
                out << Printable(report.readings[i]) << ' ' << Readings[i].unit << '\n';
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
