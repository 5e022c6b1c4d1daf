/*
 * Plans when to charge an amount before a deadline at the lowest price, and words the plan.
 * DrawPlan takes power and tariffs from the history; PlanCharge fixes the deadline, prices each
 * minute through Prices, lets Choose pick among them and joins the picks into runs. Too little
 * time or a minute without a price gives a single run from now instead. Instants are kept in UTC
 * and turned local only for looking up prices and for display.
 */
#include "ChargePlan.h"
#include "base/ClockText.h"

#include "Choice.h"

#include "charge/history/ChargeHistory.h"
#include "charge/limits/StopTime.h"
#include "config/ChargeLimit.h"
#include "config/PlainNumber.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace plan;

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
        // Converted minute by minute, so the price follows the wall clock over midnight and clock
        // changes; 06:30 is looked up as minute 390.
        const QDateTime local = Minute(begin, i).toLocalTime();
        const DatedTariff* tariff = TariffOn(tariffs, local.date());
        // The first minute has no currency to compare with; from the second on a change ends the
        // pricing, since amounts in two currencies cannot be summed.
        if (!tariff || (i > 0 && tariff->tariff.currency != *currency))
            return std::nullopt;
        *currency = tariff->tariff.currency;
        const QTime time = local.time();
        prices.push_back(tariff->tariff.MicroPerKwhAt(time.hour() * 60 + time.minute()));
    }
    return prices;
}

QString Clock(const QDateTime& at)
{
    return LocalClockText(at);
}

} // namespace

double ExpectedPowerKw(QList<double> sessionPowersKw)
{
    // Written as a negation so that NaN goes too: it would break the order std::sort relies on.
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
    const int needed = NeededMinutes(kwh, power);
    const int available = std::max(0, int(begin.msecsTo(plan.deadline) / MinuteMs));

    QString currency;
    // A run that does not fit goes on past the deadline, so the prices are asked for up to its end
    // as well.
    const std::optional<std::vector<qint64>> prices =
        Prices(begin, std::min(std::max(available, needed), 3 * 24 * 60), tariffs, &currency);
    const auto priceOf = [&](int first, int count) -> std::optional<Nanos> {
        if (!prices || first + count > int(prices->size()))
            return std::nullopt;
        // The cost is the mean price times the kWh, with 1000 nanos to the micro: 60 minutes at
        // 300000 for 10 kWh give 3000000000, that is 3.00.
        qint64 sum = 0;
        for (int i = first; i < first + count; ++i)
            sum += (*prices)[i];
        // Each minute adds an equal share of the amount.
        return Nanos(std::llround(double(sum) * kwh * 1000.0 / needed));
    };
    if (needed > available || !prices) {
        // Missing prices alone leave the plan attainable. With 200 minutes needed and 120 left it
        // is not, and the run still takes all 200.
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
        // Neighbouring minutes join into one run: picks at minutes 0, 1 and 3 from 01:00 give
        // 01:00–01:02 and 01:03–01:04.
        if (i == 0 || !chosen[i - 1])
            plan.runs.append({Minute(begin, i), Minute(begin, i + 1)});
        else
            plan.runs.last().to = Minute(begin, i + 1);
    }
    // begin is rounded down to the minute: at 12:00:40 a run from the first minute would otherwise
    // start 40 seconds ago.
    plan.runs.first().from = std::max(plan.runs.first().from, start);
    // Dividing by needed relies on Choose picking exactly that many minutes.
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
    // value(0) gives an empty text when there are no runs, where first() would not be allowed.
    QString runs = spans.value(0);
    if (spans.size() > 1)
        runs = QStringList(spans.mid(0, spans.size() - 1)).join(QStringLiteral(", ")) +
            say(QT_TRANSLATE_NOOP("PlanText", " and ")) + spans.last();
    if (plan.waiting) {
        QString text = plan.waitsForTomorrow
            ? say(QT_TRANSLATE_NOOP(
                      "PlanText", "Waiting for tomorrow's prices, usually published about %1"))
                  .arg(plan.publishedAbout.toString(QStringLiteral("HH:mm")))
            : say(QT_TRANSLATE_NOOP("PlanText", "Waiting for market prices"));
        if (plan.decideBy.isValid())
            text += say(QT_TRANSLATE_NOOP("PlanText", "; planned by %1 at the latest"))
                        .arg(Clock(plan.decideBy));
        if (!plan.runs.isEmpty())
            text += say(QT_TRANSLATE_NOOP("PlanText", "; meanwhile charges %1")).arg(runs);
        return text;
    }
    // The end of the last run, not the deadline, so a run that overshoots shows its real end here.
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
    // A run partly over counts only its rest: 01:00–03:00 seen from 02:00 at 11 kW is 11 kWh
    // before the division by Margin.
    qint64 ms = 0;
    for (const PlanSlot& run : runs)
        if (run.to > from)
            ms += std::max(from, run.from).msecsTo(run.to);
    return double(ms) / (60.0 * MinuteMs) * powerKw / Margin;
}

ChargePlan DrawPlan(
    ChargeHistory* history, const QString& charger, const ChargeLimit& limit, const QDateTime& now)
{
    // Without a history the empty lists do the work: this one yields DefaultPlanPowerKw, and the
    // empty tariffs below lead to the single run from now.
    const double power =
        ExpectedPowerKw(history ? history->SessionPowersKw(charger) : QList<double>());
    return PlanCharge(
        limit.kwh, limit.clock, now, power, history ? history->Tariffs() : QList<DatedTariff>());
}
