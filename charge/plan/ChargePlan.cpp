#include "ChargePlan.h"
#include "base/ClockText.h"

#include "charge/history/ChargeHistory.h"
#include "charge/limits/StopTime.h"
#include "config/ChargeLimit.h"
#include "config/PlainNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr qint64 MinuteMs = 60'000;
constexpr double Margin = 1.1;

// Run states while choosing minutes: 0 off, 1..Floor-1 in a slot that may
// not end yet, Floor in a slot that may end.
constexpr int Floor = PlanSlotFloorMinutes;
constexpr int States = Floor + 1;

struct Cost {
    qint64 price = std::numeric_limits<qint64>::max();
    int runs = 0;
    qint64 lateness = 0; // the sum of the chosen minutes' indices
    bool Reachable() const { return price != std::numeric_limits<qint64>::max(); }
    bool operator<(const Cost& other) const
    {
        if (price != other.price)
            return price < other.price;
        return runs != other.runs ? runs < other.runs : lateness < other.lateness;
    }
};

QDateTime Minute(const QDateTime& begin, int i)
{
    return begin.addMSecs(i * MinuteMs);
}

// Price per kWh of each minute in local time; nullopt where no tariff holds
// or currencies differ.
std::optional<std::vector<qint64>> Prices(
    const QDateTime& begin, int minutes, const QList<DatedTariff>& tariffs, QString* currency)
{
    std::vector<qint64> prices;
    prices.reserve(minutes);
    for (int i = 0; i < minutes; ++i) {
        const QDateTime local = Minute(begin, i).toLocalTime();
        const DatedTariff* tariff = TariffOn(tariffs, local.date());
        if (!tariff || (i > 0 && tariff->tariff.currency != *currency))
            return std::nullopt;
        *currency = tariff->tariff.currency;
        const QTime time = local.time();
        prices.push_back(tariff->tariff.MicroPerKwhAt(time.hour() * 60 + time.minute()));
    }
    return prices;
}

// Chooses `wanted` minutes of `prices` in runs of at least Floor: cheapest
// first, then fewest runs, then the earliest.
std::vector<bool> Choose(const std::vector<qint64>& prices, int wanted)
{
    const int n = int(prices.size());
    const auto at = [](int k, int r) { return k * States + r; };
    std::vector<Cost> cost((wanted + 1) * States);
    cost[at(0, 0)] = {0, 0, 0};
    // Per minute and count, two bits: the run ended here from a slot (off
    // from Floor), a long run went on (Floor from Floor, not from Floor-1).
    std::vector<quint8> from(size_t(n) * (wanted + 1), 0);
    const std::vector<qint64>& p = prices;
    for (int i = 0; i < n; ++i) {
        std::vector<Cost> next((wanted + 1) * States);
        const auto offer = [&](int k, int r, Cost c, quint8 bit, bool setBit) {
            Cost& slot = next[at(k, r)];
            if (c < slot) {
                slot = c;
                quint8& b = from[size_t(i) * (wanted + 1) + k];
                b = setBit ? quint8(b | bit) : quint8(b & ~bit);
            }
        };
        for (int k = 0; k <= wanted; ++k) {
            const Cost off = cost[at(k, 0)];
            const Cost ends = cost[at(k, Floor)];
            if (off.Reachable())
                offer(k, 0, off, 1, false);
            if (ends.Reachable() && ends < next[at(k, 0)])
                offer(k, 0, ends, 1, true);
            if (k == wanted)
                continue;
            if (off.Reachable())
                offer(k + 1, 1, {off.price + p[i], off.runs + 1, off.lateness + i}, 0, false);
            for (int r = 1; r < Floor; ++r) {
                const Cost c = cost[at(k, r)];
                if (c.Reachable())
                    offer(k + 1, r + 1, {c.price + p[i], c.runs, c.lateness + i},
                        r + 1 == Floor ? 2 : 0, false);
            }
            if (ends.Reachable())
                offer(k + 1, Floor, {ends.price + p[i], ends.runs, ends.lateness + i}, 2, true);
        }
        cost = std::move(next);
    }
    // Walk back from the end state.
    std::vector<bool> chosen(n, false);
    int k = wanted;
    int r = cost[at(wanted, Floor)] < cost[at(wanted, 0)] ? Floor : 0;
    for (int i = n - 1; i >= 0; --i) {
        const quint8 bits = from[size_t(i) * (wanted + 1) + k];
        if (r == 0) {
            r = (bits & 1) ? Floor : 0;
            continue;
        }
        chosen[i] = true;
        --k;
        if (r == Floor)
            r = (bits & 2) ? Floor : Floor - 1;
        else
            --r;
    }
    return chosen;
}

QString Clock(const QDateTime& at)
{
    return LocalClockText(at);
}

} // namespace

double ExpectedPowerKw(QList<double> sessionPowersKw)
{
    sessionPowersKw.removeIf([](double kw) { return !(kw > 0); });
    if (sessionPowersKw.isEmpty())
        return DefaultPlanPowerKw;
    std::sort(sessionPowersKw.begin(), sessionPowersKw.end());
    const qsizetype middle = sessionPowersKw.size() / 2;
    if (sessionPowersKw.size() % 2)
        return sessionPowersKw[middle];
    return (sessionPowersKw[middle - 1] + sessionPowersKw[middle]) / 2;
}

ChargePlan PlanCharge(double kwh, QTime clock, const QDateTime& now, double powerKw,
    const QList<DatedTariff>& tariffs)
{
    return PlanCharge(kwh, StopTime(clock, now.toUTC()), now, powerKw, tariffs);
}

ChargePlan PlanCharge(double kwh, const QDateTime& deadline, const QDateTime& now, double powerKw,
    const QList<DatedTariff>& tariffs)
{
    ChargePlan plan;
    // Minutes of the wall clock, so that a run begins as a cheap hour does;
    // the one under way counts from now.
    const QDateTime start = now.toUTC();
    const QDateTime begin = start.addMSecs(-(start.toMSecsSinceEpoch() % MinuteMs));
    plan.deadline = deadline.toUTC();
    const double power = powerKw > 0 ? powerKw : DefaultPlanPowerKw;
    plan.powerKw = power;
    const int needed = std::max(Floor, int(std::ceil(kwh * Margin / power * 60.0 - 1e-9)));
    const int available = std::max(0, int(begin.msecsTo(plan.deadline) / MinuteMs));

    QString currency;
    const std::optional<std::vector<qint64>> prices =
        Prices(begin, std::min(std::max(available, needed), 3 * 24 * 60), tariffs, &currency);
    const auto priceOf = [&](int first, int count) -> std::optional<Nanos> {
        if (!prices || first + count > int(prices->size()))
            return std::nullopt;
        qint64 sum = 0;
        for (int i = first; i < first + count; ++i)
            sum += (*prices)[i];
        // Each minute adds an equal share of the amount.
        return Nanos(std::llround(double(sum) * kwh * 1000.0 / needed));
    };
    if (needed > available || !prices) {
        plan.attainable = needed <= available;
        plan.runs.append({start, start.addMSecs(needed * MinuteMs)});
        plan.cost = priceOf(0, needed);
        if (plan.cost)
            plan.currency = currency;
        return plan;
    }
    const std::vector<qint64> window(prices->begin(), prices->begin() + available);
    const std::vector<bool> chosen = Choose(window, needed);
    qint64 sum = 0;
    for (int i = 0; i < available; ++i) {
        if (!chosen[i])
            continue;
        sum += window[i];
        if (i == 0 || !chosen[i - 1])
            plan.runs.append({Minute(begin, i), Minute(begin, i + 1)});
        else
            plan.runs.last().to = Minute(begin, i + 1);
    }
    plan.runs.first().from = std::max(plan.runs.first().from, start);
    plan.cost = Nanos(std::llround(double(sum) * kwh * 1000.0 / needed));
    plan.currency = currency;
    return plan;
}

QString DescribePlan(const ChargePlan& plan, Wording wording)
{
    const auto say = [wording](const char* text) { return Phrase(wording, "PlanText", text); };
    QStringList spans;
    for (const PlanSlot& slot : plan.runs)
        spans.append(Clock(slot.from) + u'–' + Clock(slot.to));
    QString runs = spans.value(0);
    if (spans.size() > 1)
        runs = QStringList(spans.mid(0, spans.size() - 1)).join(QStringLiteral(", ")) +
            say(QT_TRANSLATE_NOOP("PlanText", " and ")) + spans.last();
    const QDateTime ready = plan.runs.isEmpty() ? plan.deadline : plan.runs.last().to;
    QString text =
        say(QT_TRANSLATE_NOOP("PlanText", "Charges %1, ready by %2")).arg(runs, Clock(ready));
    if (plan.cost) {
        const QString money = MoneyText(*plan.cost);
        text += say(QT_TRANSLATE_NOOP("PlanText", ", about %1 %2"))
                    .arg(wording == Wording::Shown ? LocalDecimal(money) : money, plan.currency);
    }
    return text;
}

double PlannedKwh(const QList<PlanSlot>& runs, const QDateTime& from, double powerKw)
{
    qint64 ms = 0;
    for (const PlanSlot& run : runs)
        if (run.to > from)
            ms += std::max(from, run.from).msecsTo(run.to);
    return double(ms) / (60.0 * MinuteMs) * powerKw / Margin;
}

ChargePlan DrawPlan(
    ChargeHistory* history, const QString& charger, const ChargeLimit& limit, const QDateTime& now)
{
    const double power =
        ExpectedPowerKw(history ? history->SessionPowersKw(charger) : QList<double>());
    return PlanCharge(
        limit.kwh, limit.clock, now, power, history ? history->Tariffs() : QList<DatedTariff>());
}
