/*
 * Turns feed prices and dated tariffs into charging runs before a deadline. MarketPricesOf makes
 * priced pieces from feed slots; PlanCharge lays them over the window minute by minute, groups the
 * minutes into cells, has ChooseCells pick among them and turns the choice into runs with a cost.
 * While too many minutes lack a price and there is still time, it returns a waiting plan instead.
 * RedrawPlan keeps a run under way and plans the rest from its end, and DrawPlan gathers power,
 * tariffs, deadline and prices for PlanCharge.
 */
#include "MarketPlan.h"

#include "Choice.h"

#include "charge/history/ChargeHistory.h"
#include "charge/limits/StopTime.h"
#include "config/ChargeLimit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace plan;

// Prices compare inside these bounds: a run of absurd figures still sums
// inside 64 bits, and a minute without a price comes after every known one.
constexpr qint64 PriceBound = 1'000'000'000'000;
// Ten times the bound, so even the cheapest unpriced minute ranks behind the dearest known one,
// and still small enough to add up: 4320 minutes of at most 1.1e13 stay under 4.8e16.
constexpr qint64 Unpriced = 10 * PriceBound;
// Closer than this to the amount, a redraw plans nothing more.
constexpr double KwhTolerance = 0.01;

int MinuteOfDay(const QDateTime& local)
{
    return local.time().hour() * 60 + local.time().minute();
}

QDateTime Minute(const QDateTime& begin, int i)
{
    return begin.addMSecs(i * MinuteMs);
}

// Each minute of the window as the planner weighs it.
struct Minutes {
    std::vector<std::optional<qint64>> price; // none: a market minute without a price
    std::vector<qint64> rank; // the price, or Unpriced and the charges
    std::vector<bool> cellStart; // a slot, a change of price or a quarter hour begins
    QString currency;
    // Once false, the lists stop short at the minute that failed, so they must not be read as the
    // whole window.
    bool priced = true; // one tariff or another in one currency for every minute
    bool anyMarket = false;
    int UnknownBefore(int end) const
    {
        return int(std::count(price.begin(), price.begin() + end, std::nullopt));
    }
};

// Walks the window once with a cursor into the known prices that only moves forward, so they must
// be in time order. The tariff is looked up by local date for each minute, as a window over
// midnight can change tariff.
Minutes MinutesOf(const QDateTime& begin, int count, const QList<DatedTariff>& tariffs,
    const MarketPrices& market)
{
    Minutes m;
    qsizetype slot = 0;
    qsizetype lastSlot = -1; // the slot of the minute before, -1 for none
    for (int i = 0; i < count; ++i) {
        const QDateTime at = Minute(begin, i);
        const QDateTime local = at.toLocalTime();
        const DatedTariff* dated = TariffOn(tariffs, local.date());
        // Prices in two currencies cannot be compared or summed, so the first such minute ends the
        // work. Minute 0 has no currency before it to differ from.
        if (!dated || (i > 0 && dated->tariff.currency != m.currency)) {
            m.priced = false;
            return m;
        }
        const Tariff& tariff = dated->tariff;
        m.currency = tariff.currency;
        const int minute = MinuteOfDay(local);
        while (slot < market.known.size() && market.known[slot].to <= at)
            ++slot;
        const bool inSlot =
            tariff.market && slot < market.known.size() && market.known[slot].from <= at;
        std::optional<qint64> price;
        qint64 rank = 0;
        if (inSlot) {
            price = market.known[slot].microPerKwh;
            rank = std::clamp(*price, -PriceBound, PriceBound);
        } else if (tariff.market) {
            // The charges only order the unpriced minutes among themselves; the price stays empty,
            // so a plan that counts on such a minute gets no cost.
            rank = Unpriced + std::clamp(tariff.MicroPerKwhAt(minute), qint64(0), PriceBound);
        } else {
            price = tariff.MicroPerKwhAt(minute);
            rank = std::clamp(*price, -PriceBound, PriceBound);
        }
        m.anyMarket = m.anyMarket || tariff.market;
        bool starts = i == 0 || inSlot != (lastSlot >= 0);
        // Outside a market slot, cells are also cut at each quarter hour. Otherwise a flat rate
        // lasting all night would be one cell, charged whole or not at all.
        if (!starts)
            starts = inSlot ? slot != lastSlot : minute % Floor == 0 || rank != m.rank.back();
        m.price.push_back(price);
        m.rank.push_back(rank);
        m.cellStart.push_back(starts);
        lastSlot = inSlot ? slot : -1;
    }
    return m;
}

// What the first `needed` minutes of the runs cost for `kwh`; none when one
// of them has no price.
std::optional<Nanos> CostOf(
    const Minutes& m, const QList<std::pair<int, int>>& runs, int needed, double kwh)
{
    qint64 sum = 0;
    int counted = 0;
    for (const auto& [first, end] : runs)
        for (int i = first; i < end && counted < needed; ++i, ++counted) {
            // The window holds three days at most, so a run for a longer need can reach past the
            // last minute.
            if (i >= int(m.price.size()) || !m.price[i])
                return std::nullopt;
            sum += *m.price[i];
        }
    // The mean price of those minutes times the energy, taken from millionths to billionths: 60
    // minutes at 300000 and 10 kWh give 18000000 * 10 * 1000 / 60 = 3000000000.
    return Nanos(std::llround(double(sum) * kwh * 1000.0 / needed));
}

// A pause shorter than a run is charged through: a Stop and a Start within
// minutes of each other are what a plan must never ask for.
void JoinShortPauses(QList<PlanSlot>& runs)
{
    for (qsizetype i = 1; i < runs.size();) {
        // A pause of 14 minutes is closed and one of 15 stays. After a join the index stands
        // still, because the longer run has to be measured against its new neighbour.
        if (runs[i - 1].to.msecsTo(runs[i].from) < Floor * MinuteMs) {
            runs[i - 1].to = std::max(runs[i - 1].to, runs[i].to);
            runs.removeAt(i);
        } else {
            ++i;
        }
    }
}

std::vector<Cell> CellsOf(const Minutes& m, int count, std::optional<qint64> chargeBelow)
{
    std::vector<Cell> cells;
    for (int i = 0; i < count; ++i) {
        // The first minute decides for the whole cell, as a change of price starts a new one. A
        // minute without a price is never forced, however low its charges are.
        if (m.cellStart[i] || cells.empty())
            cells.push_back(
                {i, 0, m.rank[i], chargeBelow && m.price[i] && *m.price[i] < *chargeBelow});
        ++cells.back().minutes;
    }
    return cells;
}

// The runs of the chosen cells, as minute ranges [first, end).
QList<std::pair<int, int>> RunsOf(const std::vector<Cell>& cells, const std::vector<bool>& chosen)
{
    QList<std::pair<int, int>> runs;
    for (size_t c = 0; c < cells.size(); ++c) {
        if (!chosen[c])
            continue;
        const int end = cells[c].first + cells[c].minutes;
        // Cells that touch become one run, so a mere change of price does not stop the charge.
        if (!runs.isEmpty() && runs.last().second == cells[c].first)
            runs.last().second = end;
        else
            runs.append({cells[c].first, end});
    }
    return runs;
}

// Chooses the cells for `wanted` minutes; the slots below the price are
// given up when no plan can hold them all.
std::vector<bool> ChooseWithForced(std::vector<Cell> cells, int wanted)
{
    std::vector<bool> chosen = ChooseCells(cells, wanted);
    // With no cells an empty choice is no failure, hence the second test. The flags are cleared on
    // this function's own copy of the cells.
    if (chosen.empty() && !cells.empty()) {
        for (Cell& cell : cells)
            cell.forced = false;
        chosen = ChooseCells(cells, wanted);
    }
    return chosen;
}

} // namespace

MarketPrices MarketPricesOf(QList<PriceSlot> kept, const QList<DatedTariff>& tariffs)
{
    // The overlap test below and the readers of `known` both rely on time order.
    SortByStart(kept);
    const bool anyHourly = std::any_of(tariffs.cbegin(), tariffs.cend(),
        [](const DatedTariff& dated) { return dated.tariff.hourly; });
    const QList<PriceSlot> hourly = anyHourly ? HourlyMeans(kept) : QList<PriceSlot>();
    MarketPrices prices;
    QDateTime taken; // the end of the last slot taken
    for (const PriceSlot& slot : kept) {
        const std::optional<qint64> market = slot.MicroPerKwh();
        const QDateTime from = slot.start.toUTC();
        const QDateTime to = slot.end.toUTC();
        if (!market || !(from < to) || (taken.isValid() && from < taken))
            continue;
        // The slot counts as taken even when no tariff gives it a price, so a later slot
        // overlapping it is still passed over.
        taken = to;
        std::optional<MarketPrice> piece;
        // Prices each minute and stretches the current piece while the price holds: an hour whose
        // charges change after 20 minutes gives pieces of 20 and 40. A piece ends with its slot,
        // so neighbours of equal price stay apart.
        for (QDateTime at = from; at < to; at = at.addMSecs(MinuteMs)) {
            const QDateTime local = at.toLocalTime();
            const DatedTariff* dated = TariffOn(tariffs, local.date());
            std::optional<qint64> price;
            if (dated && dated->tariff.market && dated->tariff.currency == slot.currency) {
                const PriceSlot* mean = dated->tariff.hourly ? SlotAt(hourly, at) : nullptr;
                if (!dated->tariff.hourly)
                    price = dated->tariff.MarketMicroPerKwhAt(
                        MinuteOfDay(local), *market, slot.vatIncluded);
                else if (const std::optional<qint64> figure =
                             mean ? mean->MicroPerKwh() : std::nullopt)
                    price = dated->tariff.MarketMicroPerKwhAt(
                        MinuteOfDay(local), *figure, mean->vatIncluded);
            }
            // A minute without a price differs from any figure, so it closes the piece as well.
            if (piece && price != piece->microPerKwh) {
                prices.known.append(*piece);
                piece.reset();
            }
            if (price && !piece)
                piece = MarketPrice{at, at, *price};
            if (piece)
                piece->to = std::min(to, at.addMSecs(MinuteMs));
        }
        if (piece)
            prices.known.append(*piece);
    }
    if (!prices.known.isEmpty())
        prices.knownUntil = prices.known.last().to;
    return prices;
}

QDateTime LatestSafeMoment(double kwh, const QDateTime& deadline, double powerKw)
{
    const double power = powerKw > 0 ? powerKw : DefaultPlanPowerKw;
    // 11 kWh at 11 kW need 66 minutes, so a deadline of 07:00 gives 05:54. The default stands in
    // for a power of zero or less because NeededMinutes divides by it.
    return deadline.toUTC().addMSecs(-NeededMinutes(kwh, power) * MinuteMs);
}

ChargePlan PlanCharge(double kwh, const QDateTime& deadline, const QDateTime& now, double powerKw,
    const QList<DatedTariff>& tariffs, const MarketPrices& market)
{
    const QDateTime start = now.toUTC();
    // Back to the whole minute, which puts the plan's minutes on clock minutes, as MinutesOf needs
    // to find the quarter hours. This can lie before `now`, so `finish` moves the first run's
    // start up again.
    const QDateTime begin = start.addMSecs(-(start.toMSecsSinceEpoch() % MinuteMs));
    const double power = powerKw > 0 ? powerKw : DefaultPlanPowerKw;
    const int needed = NeededMinutes(kwh, power);
    const int available =
        std::clamp(int(begin.msecsTo(deadline.toUTC()) / MinuteMs), 0, 3 * 24 * 60);
    // Reaches past the deadline when more minutes are needed than there are, so that an
    // unattainable plan can still be priced.
    const Minutes m =
        MinutesOf(begin, std::min(std::max(available, needed), 3 * 24 * 60), tariffs, market);
    if (!m.anyMarket || !m.priced)
        return PlanCharge(kwh, deadline, now, powerKw, tariffs);

    ChargePlan plan;
    plan.deadline = deadline.toUTC();
    plan.powerKw = power;
    plan.currency = m.currency;
    // The cost comes from the chosen minutes, without the short pauses joined to them. A waiting
    // plan gets none, since its runs need not hold the whole amount.
    const auto finish = [&](const QList<std::pair<int, int>>& runs) {
        for (const auto& [first, end] : runs)
            plan.runs.append({Minute(begin, first), Minute(begin, end)});
        if (!plan.runs.isEmpty())
            plan.runs.first().from = std::max(plan.runs.first().from, start);
        JoinShortPauses(plan.runs);
        if (!plan.waiting)
            plan.cost = CostOf(m, runs, needed, kwh);
        return plan;
    };
    // Too little time is left: charge at once and go on past the deadline until the amount is in.
    if (needed > available) {
        plan.attainable = false;
        return finish({{0, needed}});
    }
    const QDateTime latest = LatestSafeMoment(kwh, deadline, power);
    if (m.UnknownBefore(available) >= Floor && start < latest) {
        // Cheaper hours may still come: only the slots below the price are
        // charged until the prices do.
        plan.waiting = true;
        plan.decideBy = latest;
        // The last slot of a day ends at midnight, which already has the next day's date, so
        // prices known to the end of today are enough to set this.
        plan.waitsForTomorrow = market.knownUntil.isValid() &&
            market.knownUntil.toLocalTime().date() > start.toLocalTime().date();
        plan.publishedAbout = market.publishedAbout;
        if (!market.chargeBelowMicro)
            return plan;
        const std::vector<Cell> cells = CellsOf(m, available, market.chargeBelowMicro);
        // With zero minutes wanted, only the forced cells are charged, along with those that bring
        // their runs to the floor.
        const std::vector<bool> chosen = ChooseCells(cells, 0);
        return finish(chosen.empty() ? QList<std::pair<int, int>>() : RunsOf(cells, chosen));
    }
    const std::vector<Cell> cells = CellsOf(m, available, market.chargeBelowMicro);
    const std::vector<bool> chosen = ChooseWithForced(cells, needed);
    // No set of whole cells fits even without the forced ones, so charging starts now in one run,
    // whatever the price.
    if (chosen.empty())
        return finish({{0, needed}});
    return finish(RunsOf(cells, chosen));
}

ChargePlan RedrawPlan(const ChargePlan& previous, const std::optional<PlanSlot>& underWay,
    double kwhLeft, const QDateTime& now, double powerKw, const QList<DatedTariff>& tariffs,
    const MarketPrices& market)
{
    const QDateTime at = now.toUTC();
    // The end of a run is not part of it: at that very moment the run is over and the plan is
    // drawn afresh.
    if (!underWay || underWay->from > at || underWay->to <= at)
        return PlanCharge(kwhLeft, previous.deadline, at, powerKw, tariffs, market);
    const double power = powerKw > 0 ? powerKw : DefaultPlanPowerKw;
    // What the run will still deliver is taken off first: with 8 kWh left and 5 of them to come
    // from it, 3 are planned from its end on.
    const double rest = kwhLeft - PlannedKwh({*underWay}, at, power);
    ChargePlan plan;
    if (rest > KwhTolerance) {
        plan = PlanCharge(rest, previous.deadline, underWay->to, power, tariffs, market);
    } else {
        plan.deadline = previous.deadline.toUTC();
        plan.powerKw = power;
    }
    plan.cost.reset(); // what the rest costs is not what is left costs
    plan.runs.prepend(*underWay);
    JoinShortPauses(plan.runs);
    return plan;
}

MarketPrices PricesFor(const MarketPlanning& planning, const QString& charger,
    const QDateTime& from, const QDateTime& before, const QList<DatedTariff>& tariffs)
{
    // The slot under way began before `from`; no feed's slot is longer than
    // an hour.
    constexpr qint64 LongestSlotMs = 60 * MinuteMs;
    // Calling an empty std::function throws, so a missing callback has to become an empty list
    // here.
    MarketPrices prices = MarketPricesOf(planning.prices
            ? planning.prices(charger, from.addMSecs(-LongestSlotMs), before)
            : QList<PriceSlot>(),
        tariffs);
    prices.chargeBelowMicro = planning.chargeBelowMicro;
    prices.publishedAbout = planning.publishedAbout;
    return prices;
}

ChargePlan DrawPlan(ChargeHistory* history, const QString& charger, const ChargeLimit& limit,
    const QDateTime& now, const MarketPlanning& planning)
{
    if (!planning.prices)
        return DrawPlan(history, charger, limit, now);
    // The history may be null: the power is then worked out from an empty list of sessions, and
    // there are no tariffs.
    const double power =
        ExpectedPowerKw(history ? history->SessionPowersKw(charger) : QList<double>());
    const QList<DatedTariff> tariffs = history ? history->Tariffs() : QList<DatedTariff>();
    const QDateTime deadline = StopTime(limit.clock, now.toUTC());
    return PlanCharge(limit.kwh, deadline, now, power, tariffs,
        PricesFor(planning, charger, now, deadline, tariffs));
}
