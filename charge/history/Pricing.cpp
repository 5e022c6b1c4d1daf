#include "Pricing.h"

#include "HistoryStore.h"

#include <cmath>
#include <map>
#include <utility>

namespace {

qint64 WholeWh(double kwh)
{
    return std::llround(kwh * 1000.0);
}

QDate MonthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

Nanos SessionCost::Total() const
{
    Nanos total = 0;
    for (const CostPart& part : parts)
        total += part.Cost();
    return total;
}

qint64 SessionCost::Wh() const
{
    qint64 wh = 0;
    for (const CostPart& part : parts)
        wh += part.wh;
    return wh;
}

Nanos SessionCost::TotalIn(const QDate& month) const
{
    Nanos total = 0;
    for (const CostPart& part : parts)
        if (part.month == month)
            total += part.Cost();
    return total;
}

qint64 SessionCost::WhIn(const QDate& month) const
{
    qint64 wh = 0;
    for (const CostPart& part : parts)
        if (part.month == month)
            wh += part.wh;
    return wh;
}

const DatedTariff* TariffOn(const QList<DatedTariff>& tariffs, const QDate& day)
{
    const DatedTariff* inForce = nullptr;
    for (const DatedTariff& tariff : tariffs)
        if (tariff.from <= day && (!inForce || tariff.from >= inForce->from))
            inForce = &tariff;
    return inForce;
}

void ForEachChargedMinute(const SessionRecord& session, const QList<SampleRecord>& samples,
    const std::function<void(const QDateTime& local, qint64 wh)>& minute)
{
    qint64 counted = 0;
    for (const SampleRecord& sample : samples) {
        if (!sample.energyKwh)
            continue;
        const qint64 wh = WholeWh(*sample.energyKwh) - counted;
        if (wh == 0)
            continue;
        minute(sample.utc.toLocalTime(), wh);
        counted += wh;
    }
    const qint64 rest = WholeWh(session.energyKwh) - counted;
    if (rest != 0) {
        const QDateTime last = session.lastReading.isValid() ? session.lastReading : session.start;
        const qint64 seconds = last.toSecsSinceEpoch();
        minute(QDateTime::fromSecsSinceEpoch(seconds - seconds % 60, Qt::UTC).toLocalTime(), rest);
    }
}

std::optional<SessionCost> PriceSession(const SessionRecord& session,
    const QList<SampleRecord>& samples, const QList<DatedTariff>& tariffs)
{
    const DatedTariff* atStart = TariffOn(tariffs, session.start.toLocalTime().date());
    SessionCost cost;
    if (atStart)
        cost.currency = atStart->tariff.currency;
    std::map<std::pair<QDate, qint64>, qint64> whByMonthAndPrice;
    bool priced = true;
    ForEachChargedMinute(session, samples, [&](const QDateTime& local, qint64 wh) {
        const DatedTariff* tariff = TariffOn(tariffs, local.date());
        if (!tariff || (!cost.currency.isEmpty() && tariff->tariff.currency != cost.currency)) {
            priced = false;
            return;
        }
        cost.currency = tariff->tariff.currency;
        const int minuteOfDay = local.time().hour() * 60 + local.time().minute();
        whByMonthAndPrice[{MonthOf(local.date()), tariff->tariff.MicroPerKwhAt(minuteOfDay)}] += wh;
    });
    if (!priced || cost.currency.isEmpty())
        return std::nullopt;
    for (const auto& [key, wh] : whByMonthAndPrice)
        cost.parts.append({key.first, key.second, wh});
    return cost;
}

Nanos MonthlyFee(const QDate& month, const QList<DatedTariff>& tariffs, QString* currency)
{
    const int days = month.daysInMonth();
    // Micro-units times days, divided by the month's days once at the end.
    qint64 microDays = 0;
    for (int d = 0; d < days; ++d) {
        if (const DatedTariff* tariff = TariffOn(tariffs, month.addDays(d))) {
            microDays += tariff->tariff.monthlyFeeMicro;
            if (currency)
                *currency = tariff->tariff.currency;
        }
    }
    return (microDays * 1000 + days / 2) / days;
}

QString AveragePriceText(Nanos cost, qint64 wh)
{
    if (wh <= 0)
        return {};
    // Nanos per Wh are micro-units per kWh; a thousandth is 1000 of those.
    const qint64 thousandths = (cost + wh * 500) / (wh * 1000);
    return QStringLiteral("%1.%2")
        .arg(thousandths / 1000)
        .arg(thousandths % 1000, 3, 10, QChar(u'0'));
}

QHash<qint64, SessionCost> CostsOf(
    HistoryStore& store, const QList<SessionRecord>& sessions, bool keep)
{
    QHash<qint64, SessionCost> costs = store.Costs();
    const QList<DatedTariff> tariffs = store.Tariffs();
    if (tariffs.isEmpty())
        return costs;
    const QDate first = tariffs.constFirst().from;
    for (const SessionRecord& session : sessions) {
        // Over before the first tariff: no cost, and no need to read its samples.
        const QDateTime last = session.open() ? QDateTime::currentDateTimeUtc() : session.end;
        if (session.id == 0 || costs.contains(session.id) || last.toLocalTime().date() < first)
            continue;
        const std::optional<SessionCost> cost =
            PriceSession(session, store.Samples(session.id), tariffs);
        if (!cost)
            continue;
        costs.insert(session.id, *cost);
        if (keep && !session.open())
            store.SaveCost(session.id, *cost);
    }
    return costs;
}
