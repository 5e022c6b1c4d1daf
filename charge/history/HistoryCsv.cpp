/*
 * Turns recorded sessions into CSV text and writes it to a file or standard output.
 * ExportHistoryCsv runs the whole path: it checks the range, opens the store, reads the sessions
 * within the UTC bounds from LocalDateRange, drops those of other chargers, prices the rest and
 * passes them to WriteHistoryCsv, which has HistoryCsv build the text. A bad range, a failed read
 * or a failed write returns false, with a translated message if the caller gave a place for it.
 */
#include "HistoryCsv.h"

#include "HistoryStore.h"

#include "config/FileWriter.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {

// What a person reads, in the user's language.
struct HistoryText {
    Q_DECLARE_TR_FUNCTIONS(HistoryText)
};

// A spreadsheet takes a text cell starting with one of these for a formula:
// an apostrophe keeps it text. Numbers are written by the program and
// never start a cell here.
QString Field(const QString& cell)
{
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    // The apostrophe goes in before the quoting, so a cell that needs both gets both: =A1,B2
    // becomes '=A1,B2 and then "'=A1,B2".
    const QString text =
        !cell.isEmpty() && formulaStart.contains(cell.front()) ? u'\'' + cell : cell;
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') &&
        !text.contains(u'\n'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair goes on: 5" cable, red becomes "5"" cable,
    // red".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString LocalIso(const QDateTime& utc)
{
    if (!utc.isValid())
        return {};
    const QDateTime local = utc.toLocalTime();
    // Spelled out as an offset, so that the text says which hour it meant
    // also across a daylight-saving change.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

std::pair<std::optional<QDateTime>, std::optional<QDateTime>> LocalDateRange(
    std::optional<QDate> from, std::optional<QDate> to)
{
    std::optional<QDateTime> begin;
    std::optional<QDateTime> before;
    if (from)
        begin = from->startOfDay().toUTC();
    // The bound is the start of the day after `to`, so that `to` itself is included: 31 March
    // gives 1 April 00:00 local time. Stepping by calendar day, not by 24 hours, keeps this right
    // when a clock change makes the day 23 or 25 hours long.
    if (to)
        before = to->addDays(1).startOfDay().toUTC();
    return {begin, before};
}

QByteArray HistoryCsv(const QList<SessionRecord>& sessions, const QHash<qint64, SessionCost>& costs)
{
    // Sorts a copy, as the caller's list is const; sessions with the same start keep the order
    // they came in.
    QList<SessionRecord> oldestFirst = sessions;
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
        [](const SessionRecord& a, const SessionRecord& b) { return a.start < b.start; });
    QString text =
        QStringLiteral("charger,start,end,energy_kwh,charging_minutes,peak_kw,ended_by,gaps,cost,"
                       "currency,price_source\r\n");
    for (const SessionRecord& s : oldestFirst) {
        // The cells must follow the header's order: these eight, then the three cost cells below.
        QStringList fields{
            Field(s.charger),
            LocalIso(s.start),
            LocalIso(s.end),
            QString::number(s.energyKwh, 'f', 3),
            QString::number(s.ChargingMinutes()),
            QString::number(s.peakKw, 'f', 2),
            s.endedBy ? EndReasonCode(*s.endedBy) : QString(),
            s.gaps ? QStringLiteral("yes") : QStringLiteral("no"),
        };
        // No cost is two empty fields, never 0.
        const auto cost = costs.constFind(s.id);
        const bool priced = cost != costs.cend();
        fields << (priced ? MoneyText(cost->Total()) : QString())
               << (priced ? Field(cost->currency) : QString())
               << (priced ? Field(cost->priceSource) : QString());
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

bool WriteHistoryCsv(const QString& file, const QList<SessionRecord>& sessions,
    const QHash<qint64, SessionCost>& costs, QString* error)
{
    try {
        WriteFileWhole(file, HistoryCsv(sessions, costs));
    } catch (const EFileError& e) {
        if (error)
            *error = HistoryText::tr("Could not write %1: %2.")
                         .arg(file == QLatin1String(StandardOutputName)
                                 ? HistoryText::tr("to standard output")
                                 : QDir::toNativeSeparators(file),
                             e.reason());
        return false;
    }
    return true;
}

bool ExportHistoryCsv(const QString& databasePath, const QString& file, std::optional<QDate> from,
    std::optional<QDate> to, QString* error, const QString& charger)
{
    // Equal days pass, as a range of one day; an open end is not compared.
    if (from && to && *from > *to) {
        if (error)
            *error = HistoryText::tr("The range ends before it starts.");
        return false;
    }
    HistoryStore store(databasePath);
    if (!store.OpenForReading(true)) {
        if (error)
            *error = HistoryText::tr("Cannot read the charging history: %1.").arg(store.Error());
        return false;
    }
    const auto [begin, before] = LocalDateRange(from, to);
    QList<SessionRecord> sessions = store.Sessions(begin, before, true);
    if (!charger.isEmpty())
        sessions.removeIf([&](const SessionRecord& s) { return s.charger != charger; });
    // Asked before anything is priced or written, so that a failed read ends in an error and not
    // in a file that lacks sessions.
    if (store.Failed()) {
        if (error)
            *error = HistoryText::tr("Cannot read the charging history: %1.").arg(store.Error());
        return false;
    }
    return WriteHistoryCsv(file, sessions, CostsOf(store, sessions, true), error);
}
