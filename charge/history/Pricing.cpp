#include "Pricing.h"

#include "HistoryStore.h"

#include <algorithm>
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
    const std::function<void(const QDateTime& local, qint64 wh)>& minute, const QDateTime& from)
{
    // Compared as instants before any local time is made: a local time
    // costs a look at the system's zone.
    const auto call = [&](const QDateTime& utc, qint64 wh) {
        if (!from.isValid() || utc >= from)
            minute(utc.toLocalTime(), wh);
    };
    qint64 counted = 0;
    for (const SampleRecord& sample : samples) {
        if (!sample.energyKwh)
            continue;
        const qint64 wh = WholeWh(*sample.energyKwh) - counted;
        if (wh == 0)
            continue;
        call(sample.utc, wh);
        counted += wh;
    }
    const qint64 rest = WholeWh(session.energyKwh) - counted;
    if (rest != 0) {
        const QDateTime last = session.lastReading.isValid() ? session.lastReading : session.start;
        const qint64 seconds = last.toSecsSinceEpoch();
        call(QDateTime::fromSecsSinceEpoch(seconds - seconds % 60, Qt::UTC), rest);
    }
}

std::optional<SessionCost> PriceSession(const SessionRecord& session,
    const QList<SampleRecord>& samples, const QList<DatedTariff>& tariffs, const SessionCost* kept)
{
    if (kept && !kept->pricedTo.isValid())
        return *kept;
    SessionCost cost;
    std::map<std::pair<QDate, qint64>, qint64> whByMonthAndPrice;
    if (kept) {
        cost.currency = kept->currency;
        for (const CostPart& part : kept->parts)
            whByMonthAndPrice[{part.month, part.microPerKwh}] += part.wh;
    } else if (const DatedTariff* atStart = TariffOn(tariffs, session.start.toLocalTime().date())) {
        cost.currency = atStart->tariff.currency;
    }
    bool priced = true;
    ForEachChargedMinute(
        session, samples,
        [&](const QDateTime& local, qint64 wh) {
            const DatedTariff* tariff = TariffOn(tariffs, local.date());
            // A market tariff's charges alone are not its price.
            if (!tariff || tariff->tariff.market ||
                (!cost.currency.isEmpty() && tariff->tariff.currency != cost.currency)) {
                priced = false;
                return;
            }
            cost.currency = tariff->tariff.currency;
            const int minuteOfDay = local.time().hour() * 60 + local.time().minute();
            whByMonthAndPrice[{MonthOf(local.date()), tariff->tariff.MicroPerKwhAt(minuteOfDay)}] +=
                wh;
        },
        kept ? kept->pricedTo : QDateTime());
    if (!priced || cost.currency.isEmpty())
        return std::nullopt;
    for (const auto& [key, wh] : whByMonthAndPrice)
        cost.parts.append({key.first, key.second, wh});
    return cost;
}

QList<CurrencyAmount> MonthlyFees(const QDate& month, const QList<DatedTariff>& tariffs)
{
    const int days = month.daysInMonth();
    // Micro-units times days, divided by the month's days once at the end.
    QList<CurrencyAmount> microDays;
    for (int d = 0; d < days; ++d) {
        const DatedTariff* tariff = TariffOn(tariffs, month.addDays(d));
        if (!tariff)
            continue;
        auto same = std::find_if(microDays.begin(), microDays.end(),
            [&](const CurrencyAmount& a) { return a.currency == tariff->tariff.currency; });
        if (same == microDays.end())
            same = microDays.insert(microDays.end(), {tariff->tariff.currency, 0});
        same->amount += tariff->tariff.monthlyFeeMicro;
    }
    for (CurrencyAmount& fee : microDays)
        fee.amount = (fee.amount * 1000 + days / 2) / days;
    return microDays;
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
    // The running session's cost, asked every minute, reads its own row only.
    QHash<qint64, SessionCost> costs =
        sessions.size() == 1 ? store.Costs(sessions.constFirst().id) : store.Costs();
    const QList<DatedTariff> tariffs = store.Tariffs();
    if (tariffs.isEmpty())
        return costs;
    const QDate first = tariffs.constFirst().from;
    for (const SessionRecord& session : sessions) {
        const auto found = costs.constFind(session.id);
        const std::optional<SessionCost> kept =
            found == costs.cend() ? std::nullopt : std::optional<SessionCost>(*found);
        if (session.id == 0 || (kept && !kept->pricedTo.isValid()))
            continue;
        // Over before the first tariff: no cost, and no need to read its samples.
        const QDateTime last = session.open() ? QDateTime::currentDateTimeUtc() : session.end;
        if (!kept && last.toLocalTime().date() < first)
            continue;
        const QList<SampleRecord> samples = store.Samples(session.id);
        std::optional<SessionCost> cost;
        if (session.open()) {
            // The minutes written are priced for good; what was read after
            // them is shown with them, and priced once its minute is written.
            SessionRecord written = session;
            written.energyKwh = 0;
            for (const SampleRecord& sample : samples)
                if (sample.energyKwh)
                    written.energyKwh = *sample.energyKwh;
            std::optional<SessionCost> through =
                PriceSession(written, samples, tariffs, kept ? &*kept : nullptr);
            if (through && samples.isEmpty()) {
                through->pricedTo = session.start;
            } else if (through) {
                through->pricedTo = samples.constLast().utc.addSecs(60);
                if (keep && through != kept)
                    store.SaveCost(session.id, *through);
            }
            if (through)
                cost = PriceSession(session, samples, tariffs, &*through);
        } else {
            cost = PriceSession(session, samples, tariffs, kept ? &*kept : nullptr);
            if (cost) {
                cost->pricedTo = QDateTime();
                if (keep)
                    store.SaveCost(session.id, *cost);
            }
        }
        if (cost)
            costs.insert(session.id, *cost);
        else
            costs.remove(session.id);
    }
    return costs;
}
