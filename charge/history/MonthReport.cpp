#include "MonthReport.h"

#include "HistoryStore.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace {
// What a person reads, in the user's language.
struct HistoryText {
    Q_DECLARE_TR_FUNCTIONS(HistoryText)
};
} // namespace

std::optional<MonthReport> LoadMonthReport(
    const QString& databasePath, const QDate& month, QString* error)
{
    HistoryStore store(databasePath);
    auto failed = [&]() -> std::optional<MonthReport> {
        if (error)
            *error = HistoryText::tr("Cannot read the charging history: %1.").arg(store.Error());
        return std::nullopt;
    };
    if (!store.OpenForReading())
        return failed();

    MonthReport report;
    report.month = month;
    const QDateTime begin = month.startOfDay().toUTC();
    const QDateTime end = month.addMonths(1).startOfDay().toUTC();
    // A session that crosses into the month began in the one before.
    QList<SessionRecord> sessions = store.Sessions(begin.addDays(-31), end, true);
    if (store.Failed())
        return failed();
    std::reverse(sessions.begin(), sessions.end());
    report.tariffs = store.Tariffs();
    const QHash<qint64, SessionCost> costs = CostsOf(store, sessions, false);

    for (const SessionRecord& session : std::as_const(sessions)) {
        if (session.end <= begin && session.start < begin)
            continue;
        MonthReportRow row;
        row.session = session;
        qint64 outside = 0;
        ForEachChargedMinute(
            session, store.Samples(session.id), [&](const QDateTime& local, qint64 wh) {
                if (QDate(local.date().year(), local.date().month(), 1) == month)
                    row.wh += wh;
                else
                    outside += wh;
            });
        row.partial = outside != 0;
        if (row.wh == 0 && session.start < begin)
            continue;
        if (const auto cost = costs.constFind(session.id); cost != costs.cend()) {
            row.cost = cost->TotalIn(month);
            for (const CostPart& part : cost->parts)
                if (part.month == month)
                    row.pricesMicro.append(part.microPerKwh);
            if (report.currency.isEmpty())
                report.currency = cost->currency;
            report.energyCost += *row.cost;
        } else {
            report.unpricedWh += row.wh;
        }
        report.wh += row.wh;
        if (!report.chargers.contains(session.charger))
            report.chargers.append(session.charger);
        report.rows.append(row);
    }

    QString feeCurrency;
    report.fee = MonthlyFee(month, report.tariffs, &feeCurrency);
    if (report.currency.isEmpty())
        report.currency = feeCurrency;
    // Only the tariffs that held on some day of the month.
    const QDate last = month.addMonths(1).addDays(-1);
    const DatedTariff* first = TariffOn(report.tariffs, month);
    report.tariffs.removeIf([&](const DatedTariff& t) {
        return t.from > last || (first && t.from < first->from) || (!first && t.from < month);
    });
    return report;
}

QDate ParseMonth(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1);
}
