/*
 * Divides charging sessions among the calendar months of local time and adds them up to reports
 * with energy, charging time, fees and cost by currency. SplitByMonth gives a session's share in
 * each month, MonthReports turns the shares into rows and totals, and LoadMonthReport reads one
 * month's sessions, costs and tariffs from the file and has MonthReports build that month alone. A
 * month is named throughout by its first day, which is also the key of the maps, so their order is
 * the order of time.
 */
#include "MonthReport.h"

#include "HistoryStore.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {
// What a person reads, in the user's language.
struct HistoryText {
    Q_DECLARE_TR_FUNCTIONS(HistoryText)
};

// The local day decides: where local time is one hour ahead of UTC, 23:30 UTC on 31 January
// belongs to February.
QDate MonthOf(const QDateTime& utc)
{
    const QDate day = utc.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

// Finds the currency's entry or appends one, so entries stand in the order first met. The
// reference points into the list and may dangle after the next append; use it at once.
MonthMoney& MoneyIn(MonthReport& report, const QString& currency)
{
    for (MonthMoney& money : report.money)
        if (money.currency == currency)
            return money;
    report.money.append({currency});
    return report.money.last();
}
} // namespace

// `samples` is a function so that the minutes are loaded only for a session that crosses into
// another month; one within a single month returns before the call.
QList<MonthShare> SplitByMonth(
    const SessionRecord& session, const std::function<QList<SampleRecord>()>& samples)
{
    const QDate first = MonthOf(session.start);
    const QDateTime last = session.open()
        ? (session.lastReading.isValid() ? session.lastReading : session.start)
        : session.end;
    if (MonthOf(last) == first)
        return {{first, qRound64(session.energyKwh * 1000), session.chargingSeconds}};

    // The starting month is there from the outset, so the result has at least one share even when
    // no minute yields energy.
    std::map<QDate, MonthShare> shares{{first, {first}}};
    const QList<SampleRecord> minutes = samples();
    ForEachChargedMinute(session, minutes, [&](const QDateTime& local, qint64 wh) {
        const QDate month(local.date().year(), local.date().month(), 1);
        shares[month].wh += wh;
    });
    // The charging time by the minutes that read power; without any, as
    // the energy fell, and without that, in the month it started.
    std::map<QDate, qint64> weights;
    qint64 all = 0;
    for (const SampleRecord& sample : minutes) {
        if (sample.maxKw.value_or(0) > 0 || sample.meanKw.value_or(0) > 0) {
            ++weights[MonthOf(sample.utc)];
            ++all;
        }
    }
    if (all == 0) {
        for (const auto& [month, share] : shares) {
            // Negative energy counts as no weight, or the shares of time could fall below zero.
            weights[month] = std::max<qint64>(share.wh, 0);
            all += weights[month];
        }
    }
    if (all == 0) {
        weights = {{first, 1}};
        all = 1;
    }
    // Shares rounded down, the rest to the last month, so that they add up.
    qint64 given = 0;
    for (const auto& [month, weight] : weights) {
        // Multiplied before dividing, to keep the precision. With 10000 seconds and 100 minutes in
        // January against 200 in February, this gives 3333 and 6666; the second left over goes to
        // February, which ends with 6667.
        const qint64 seconds = session.chargingSeconds * weight / all;
        shares[month].chargingSeconds += seconds;
        given += seconds;
    }
    shares[weights.crbegin()->first].chargingSeconds += session.chargingSeconds - given;

    QList<MonthShare> split;
    for (auto& [month, share] : shares) {
        share.month = month;
        if (month == first || share.wh != 0 || share.chargingSeconds != 0)
            split.append(share);
    }
    return split;
}

QList<MonthReport> MonthReports(const QList<SessionRecord>& sessions,
    const std::function<QList<SampleRecord>(qint64 sessionId)>& samples,
    const QHash<qint64, SessionCost>& costs, const QList<DatedTariff>& tariffs,
    std::optional<QDate> only)
{
    QList<SessionRecord> oldestFirst = sessions;
    // Rows, chargers and currencies are listed in the order they are met, so this sort sets their
    // order in the report. Sessions with the same start keep the order they came in.
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
        [](const SessionRecord& a, const SessionRecord& b) { return a.start < b.start; });
    std::map<QDate, MonthReport> months;
    auto monthOf = [&](const QDate& first) -> MonthReport& {
        MonthReport& report = months[first];
        // An invalid month marks a report the map has only just created, so the fees are entered
        // once per month.
        if (!report.month.isValid()) {
            report.month = first;
            // The fees' currencies first, in the order the month's days meet them.
            for (const CurrencyAmount& fee : MonthlyFees(first, tariffs))
                MoneyIn(report, fee.currency).fee = fee.amount;
        }
        return report;
    };
    // Creates the asked month even when no session falls into it, so its fees are reported and the
    // result is not empty.
    if (only)
        monthOf(*only);

    for (const SessionRecord& session : std::as_const(oldestFirst)) {
        const QList<MonthShare> shares = SplitByMonth(session, [&] { return samples(session.id); });
        const auto cost = costs.constFind(session.id);
        for (const MonthShare& share : shares) {
            if (only && share.month != *only)
                continue;
            MonthReport& report = monthOf(share.month);
            MonthReportRow row;
            row.session = session;
            row.wh = share.wh;
            row.chargingSeconds = share.chargingSeconds;
            // Counts all the session's shares, also those skipped for `only`, so a row is marked
            // as partial even when its other months are not in the result.
            row.partial = shares.size() > 1;
            if (cost != costs.cend()) {
                row.cost = cost->TotalIn(share.month);
                row.currency = cost->currency;
                for (const CostPart& part : cost->parts)
                    if (part.month == share.month)
                        row.pricesMicro.append(part.microPerKwh);
                row.pricedWh = cost->WhIn(share.month);
                row.estimated = cost->estimated;
                MonthMoney& money = MoneyIn(report, cost->currency);
                money.energyCost += *row.cost;
                money.wh += row.pricedWh;
                for (const QString& source : cost->Sources())
                    if (!report.priceSources.contains(source))
                        report.priceSources.append(source);
            } else {
                // Energy without a known cost is summed apart, so the money totals are not taken
                // to cover it.
                report.unpricedWh += row.wh;
            }
            report.wh += row.wh;
            report.chargingSeconds += row.chargingSeconds;
            if (!report.chargers.contains(session.charger))
                report.chargers.append(session.charger);
            report.rows.append(row);
        }
    }

    QList<MonthReport> newestFirst;
    for (auto it = months.rbegin(); it != months.rend(); ++it) {
        MonthReport& report = it->second;
        // Only the tariffs that held on some day of the month.
        const QDate last = report.month.addMonths(1).addDays(-1);
        const DatedTariff* first = TariffOn(tariffs, report.month);
        report.tariffs = tariffs;
        // For March, with tariffs from 1 January, 1 February, 15 March and 1 April: April's starts
        // after the last day and goes. If February's holds on 1 March, January's goes too, and
        // those of 1 February and 15 March stay. The removal works on the report's copy, so
        // `first` stays valid.
        report.tariffs.removeIf([&](const DatedTariff& t) {
            return t.from > last || (first && t.from < first->from) ||
                (!first && t.from < report.month);
        });
        newestFirst.append(std::move(report));
    }
    return newestFirst;
}

std::optional<MonthReport> LoadMonthReport(
    const QString& databasePath, const QDate& month, const QString& charger, QString* error)
{
    HistoryStore store(databasePath);
    auto failed = [&]() -> std::optional<MonthReport> {
        if (error)
            *error = HistoryText::tr("Cannot read the charging history: %1.").arg(store.Error());
        return std::nullopt;
    };
    if (!store.OpenForReading(true))
        return failed();
    if (!charger.isEmpty()) {
        // A name the history does not know is an error with a list of the known ones, not an empty
        // report. Failed() is asked first, since a failed query would also look like an unknown
        // name.
        const QStringList known = store.Chargers();
        if (store.Failed())
            return failed();
        if (!known.contains(charger)) {
            if (error)
                *error = known.isEmpty()
                    ? HistoryText::tr("The charging history has no session of charger '%1'.")
                          .arg(charger)
                    : HistoryText::tr("The charging history has no session of charger '%1'; it "
                                      "knows %2.")
                          .arg(charger, known.join(QStringLiteral(", ")));
            return std::nullopt;
        }
    }

    // `month` must be the first of its month. The limits are local midnights turned into UTC, so a
    // change of clocks within the month is accounted for.
    const QDateTime begin = month.startOfDay().toUTC();
    const QDateTime end = month.addMonths(1).startOfDay().toUTC();
    // A session that crosses into the month began in the one before.
    QList<SessionRecord> sessions = store.Sessions(begin.addDays(-31), end, true);
    if (store.Failed())
        return failed();
    // Drops what ended before the month began. The second condition keeps a session that started
    // and ended exactly at the month's first moment.
    sessions.removeIf([&](const SessionRecord& s) {
        return (!charger.isEmpty() && s.charger != charger) || (s.end <= begin && s.start < begin);
    });
    const QList<DatedTariff> tariffs = store.Tariffs();
    const QHash<qint64, SessionCost> costs = CostsOf(store, sessions, true);
    // The samples are read from the store during this call. With `month` given, the list holds
    // exactly that one report, so taking the first is sound.
    MonthReport report = MonthReports(
        sessions, [&](qint64 id) { return store.Samples(id); }, costs, tariffs, month)
                             .constFirst();
    report.charger = charger;
    return report;
}

QDate ParseMonth(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // The pattern checks only the digits: "2024-02" gives 1 February 2024, while "2024-13" passes
    // it and gives an invalid date, just as text that does not match.
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1);
}
