/*
 * Turns the minutes of a charging session into money. CostsOf drives it: it takes the kept costs,
 * tariffs, feeds and samples from the store and hands each unfinished session to PriceSession,
 * which walks the charged minutes, finds each one's price and sums the Wh by month and price. The
 * pricedTo of a cost links one run to the next: when valid, pricing goes on from there; when
 * invalid, the cost is whole and is not priced again. Energy is whole Wh and money is integers
 * throughout, so sums by month add up exactly.
 */
#include "Pricing.h"

#include "HistoryStore.h"

#include "config/PlainNumber.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// What a person reads, in the user's language.
struct PricingText {
    Q_DECLARE_TR_FUNCTIONS(PricingText)
};

// Rounds to the nearest Wh: 0.0126 kWh is 12.6 Wh and gives 13.
qint64 WholeWh(double kwh)
{
    return std::llround(kwh * 1000.0);
}

// Between the feeds of a session that crossed a change of feed.
const QString SourceSeparator = QStringLiteral("; ");

QDate MonthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// Whether a cost is the one kept: what the store keeps, not how it came.
bool SameKept(const std::optional<SessionCost>& cost, const std::optional<SessionCost>& kept)
{
    // The estimated flag is not compared, so a cost that differs in nothing else is not written
    // again.
    return cost && kept && cost->currency == kept->currency && cost->parts == kept->parts &&
        cost->pricedTo == kept->pricedTo && cost->priceSource == kept->priceSource;
}

// The kept market prices of the feeds in force on the local days a session
// spans; a price may begin before the session's first minute.
KeptMarketPrices KeptMarketPricesFor(HistoryStore& store, const QList<DatedPriceFeed>& feeds,
    const QDateTime& start, const QDateTime& last)
{
    KeptMarketPrices market;
    if (feeds.isEmpty())
        return market;
    market.feeds = feeds;
    const QDate lastDay = last.toLocalTime().date();
    // Steps by local days because feeds hold by local day, and the last day is included, so a
    // session past midnight gets the feeds of both days.
    for (QDate day = start.toLocalTime().date(); day <= lastDay; day = day.addDays(1)) {
        const DatedPriceFeed* feed = PriceFeedOn(feeds, day);
        // One read covers the whole span, so a source in force on several days is fetched once.
        // The 60 seconds after the last reading take in the rest of its minute.
        if (feed && !market.bySource.contains(feed->source))
            market.bySource.insert(
                feed->source, store.Prices(feed->source, start.addDays(-1), last.addSecs(60)));
    }
    return market;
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

QStringList SessionCost::Sources() const
{
    // Splitting an empty text would give a list with one empty entry, not an empty list.
    return priceSource.isEmpty() ? QStringList() : priceSource.split(SourceSeparator);
}

// Parts carry the first day of their month, so `month` must be that day too; any other day matches
// nothing and gives 0.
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

// The tariffs may be in any order, but for equal days the later entry wins. The pointer goes into
// `tariffs`, which must outlive its use.
const DatedTariff* TariffOn(const QList<DatedTariff>& tariffs, const QDate& day)
{
    const DatedTariff* inForce = nullptr;
    for (const DatedTariff& tariff : tariffs)
        if (tariff.from <= day && (!inForce || tariff.from >= inForce->from))
            inForce = &tariff;
    return inForce;
}

// The running total is rounded, not each step, so no fraction is lost. Samples at 0.0104 and
// 0.0208 kWh round to 10 and 21 Wh and give minutes of 10 and 11; rounding each 10.4 Wh step would
// give 10 twice and lose one.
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
        // A sample without energy adds nothing here; what was charged in it falls to the next
        // sample that has some.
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
        // With no samples at all, the whole energy lands in this one minute. The time is cut to
        // the full minute, 10:07:42 to 10:07:00, like the samples' own, and is held against `from`
        // like theirs.
        const QDateTime last = session.lastReading.isValid() ? session.lastReading : session.start;
        const qint64 seconds = last.toSecsSinceEpoch();
        call(QDateTime::fromSecsSinceEpoch(seconds - seconds % 60, Qt::UTC), rest);
    }
}

std::optional<PriceSlot> KeptMarketPrices::PriceAt(
    const QString& source, const QDateTime& utc, bool hourly) const
{
    const auto found = bySource.constFind(source);
    if (found == bySource.cend())
        return std::nullopt;
    if (!hourly) {
        const PriceSlot* slot = SlotAt(*found, utc);
        return slot ? std::optional(*slot) : std::nullopt;
    }
    // Cuts the instant to its UTC hour, so 10:37 looks at the slots that start from 10:00 up to
    // but not including 11:00. Both searches need the slots oldest first.
    const qint64 hour = utc.toSecsSinceEpoch() / 3600 * 3600;
    const auto byStart = [](const PriceSlot& slot, const QDateTime& at) { return slot.start < at; };
    const auto first = std::lower_bound(found->cbegin(), found->cend(),
        QDateTime::fromSecsSinceEpoch(hour, QTimeZone::utc()), byStart);
    const auto end = std::lower_bound(first, found->cend(),
        QDateTime::fromSecsSinceEpoch(hour + 3600, QTimeZone::utc()), byStart);
    // Only slots of one hour go in, so the first mean is the one asked for; an hour without slots
    // gives no price.
    const QList<PriceSlot> mean = HourlyMeans(QList<PriceSlot>(first, end));
    return mean.isEmpty() ? std::nullopt : std::optional(mean.first());
}

std::optional<SessionCost> PriceSession(const SessionRecord& session,
    const QList<SampleRecord>& samples, const QList<DatedTariff>& tariffs, const SessionCost* kept,
    const KeptMarketPrices& market)
{
    // A whole cost is returned untouched, whatever the tariffs say now. A caller that wants more
    // minutes added must therefore pass a valid pricedTo.
    if (kept && !kept->pricedTo.isValid())
        return *kept;
    SessionCost cost;
    std::map<std::pair<QDate, qint64>, qint64> whByMonthAndPrice;
    QStringList sources;
    // The kept parts seed the sums, so new minutes at the same month and price join an existing
    // part. The kept currency binds the later minutes as well.
    if (kept) {
        cost.currency = kept->currency;
        for (const CostPart& part : kept->parts)
            whByMonthAndPrice[{part.month, part.microPerKwh}] += part.wh;
        sources = kept->Sources();
    } else if (const DatedTariff* atStart = TariffOn(tariffs, session.start.toLocalTime().date())) {
        // Taken from the start day so that a session without energy still has a currency. When no
        // tariff held then, the first charged minute sets it.
        cost.currency = atStart->tariff.currency;
    }
    // Two ways to stop: `priced` turned false throws the whole cost away, while a valid stoppedAt
    // keeps what was summed so far. The walk cannot be broken off, so the callback returns at once
    // for the remaining minutes.
    bool priced = true;
    QDateTime stoppedAt;
    ForEachChargedMinute(
        session, samples,
        [&](const QDateTime& local, qint64 wh) {
            if (!priced || stoppedAt.isValid())
                return;
            const DatedTariff* tariff = TariffOn(tariffs, local.date());
            if (!tariff || (!cost.currency.isEmpty() && tariff->tariff.currency != cost.currency)) {
                priced = false;
                return;
            }
            cost.currency = tariff->tariff.currency;
            const int minuteOfDay = local.time().hour() * 60 + local.time().minute();
            qint64 price = 0;
            if (tariff->tariff.market) {
                const DatedPriceFeed* feed = PriceFeedOn(market.feeds, local.date());
                if (!feed) {
                    priced = false;
                    return;
                }
                const QDateTime utc = local.toUTC();
                const std::optional<PriceSlot> slot =
                    market.PriceAt(feed->source, utc, tariff->tariff.hourly);
                const std::optional<qint64> marketPrice = slot ? slot->MicroPerKwh() : std::nullopt;
                // Later minutes are skipped even when their prices are kept. That way pricedTo is
                // one clean border, and the next run neither misses a minute nor counts one twice.
                if (!marketPrice) {
                    stoppedAt = utc;
                    return;
                }
                if (slot->currency != cost.currency) {
                    priced = false;
                    return;
                }
                price = tariff->tariff.MarketMicroPerKwhAt(
                    minuteOfDay, *marketPrice, slot->vatIncluded);
                if (!sources.contains(feed->source))
                    sources.append(feed->source);
            } else {
                price = tariff->tariff.MicroPerKwhAt(minuteOfDay);
            }
            // The map is ordered by month, then price, which gives the parts their order; SameKept
            // compares the part lists in order and depends on it.
            whByMonthAndPrice[{MonthOf(local.date()), price}] += wh;
        },
        kept ? kept->pricedTo : QDateTime());
    if (!priced || cost.currency.isEmpty())
        return std::nullopt;
    for (const auto& [key, wh] : whByMonthAndPrice)
        cost.parts.append({key.first, key.second, wh});
    cost.priceSource = sources.join(SourceSeparator);
    // Otherwise pricedTo stays invalid, which means whole; for a running session CostsOf sets it
    // afterwards.
    if (stoppedAt.isValid()) {
        cost.pricedTo = stoppedAt;
        cost.estimated = true;
    }
    return cost;
}

// Adds up one full monthly fee per day a tariff holds, then divides by the days. A fee of
// 5,000,000 micro-units held for 15 of 30 days sums to 75,000,000, and times 1000 over 30 that is
// 2,500,000,000 nanos, or 2.50. Half the days is added first to round to the nearest nano.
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
    // 2,540,000,000 nanos for 10,000 Wh give 254 thousandths, shown as 0.254. The padding to three
    // digits matters for small remainders: 50 must read 0.050, not 0.50.
    return QStringLiteral("%1.%2")
        .arg(thousandths / 1000)
        .arg(thousandths % 1000, 3, 10, QChar(u'0'));
}

QString CostText(const SessionCost& cost)
{
    const QString amount = LocalDecimal(MoneyText(cost.Total())) + u' ' + cost.currency;
    return cost.estimated
        ? PricingText::tr("≈ %1 (estimated)", "a cost, some minutes unpriced").arg(amount)
        : amount;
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
    // The first entry is taken as the earliest, so the skip below needs the store's tariffs oldest
    // first.
    const QDate first = tariffs.constFirst().from;
    const bool anyMarket = std::any_of(tariffs.cbegin(), tariffs.cend(),
        [](const DatedTariff& tariff) { return tariff.tariff.market; });
    const QList<DatedPriceFeed> feeds = anyMarket ? store.PriceFeeds() : QList<DatedPriceFeed>();
    for (const SessionRecord& session : sessions) {
        const auto found = costs.constFind(session.id);
        const std::optional<SessionCost> kept =
            found == costs.cend() ? std::nullopt : std::optional<SessionCost>(*found);
        // A session with id 0 is never priced here, and a kept cost without pricedTo is whole and
        // stands as it is.
        if (session.id == 0 || (kept && !kept->pricedTo.isValid()))
            continue;
        // Over before the first tariff: no cost, and no need to read its samples.
        const QDateTime last = session.open() ? QDateTime::currentDateTimeUtc() : session.end;
        if (!kept && last.toLocalTime().date() < first)
            continue;
        const QList<SampleRecord> samples = store.Samples(session.id);
        const KeptMarketPrices market = KeptMarketPricesFor(store, feeds, session.start, last);
        std::optional<SessionCost> cost;
        // A running session is priced twice. With a last sample at 10:07 of 3.20 kWh and a reading
        // of 3.25 at 10:08:20, the first pass prices 3200 Wh up to 10:08 and may be saved; the
        // second adds the 50 Wh on top for display and is never saved.
        if (session.open()) {
            // The minutes written are priced for good; what was read after
            // them is shown with them, and priced once its minute is written.
            SessionRecord written = session;
            // Set to the last sample's energy so that ForEachChargedMinute finds no rest after the
            // samples, which would otherwise be priced for good too early.
            written.energyKwh = 0;
            for (const SampleRecord& sample : samples)
                if (sample.energyKwh)
                    written.energyKwh = *sample.energyKwh;
            std::optional<SessionCost> through =
                PriceSession(written, samples, tariffs, kept ? &*kept : nullptr, market);
            // Nothing is written yet, so nothing is saved, but pricedTo must be valid or the
            // second pass would take the cost for a whole one.
            if (through && samples.isEmpty()) {
                through->pricedTo = session.start;
            } else if (through) {
                // An estimated cost keeps its pricedTo at the minute that lacks a price; moving it
                // past the last sample would skip that minute for good.
                if (!through->estimated)
                    through->pricedTo = samples.constLast().utc.addSecs(60);
                if (keep && !SameKept(through, kept))
                    store.SaveCost(session.id, *through);
            }
            if (through)
                cost = PriceSession(session, samples, tariffs, &*through, market);
        } else {
            cost = PriceSession(session, samples, tariffs, kept ? &*kept : nullptr, market);
            if (cost) {
                // Whole unless a market price is still missing: then priced
                // on from there once it is kept.
                if (!cost->estimated)
                    cost->pricedTo = QDateTime();
                if (keep)
                    store.SaveCost(session.id, *cost);
            }
        }
        // When pricing fails, a kept partial cost is taken out of the result too, so the caller
        // sees no cost rather than an outdated one.
        if (cost)
            costs.insert(session.id, *cost);
        else
            costs.remove(session.id);
    }
    return costs;
}
