#pragma once

#include "charge/history/Pricing.h"
#include "charge/limits/Wording.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

class ChargeHistory;
struct ChargeLimit;

// One Start/Stop pair of a plan, in UTC: [from, to).
struct PlanSlot {
    QDateTime from;
    QDateTime to;
    bool operator==(const PlanSlot&) const = default;
};

struct ChargePlan {
    QList<PlanSlot> runs; // in time order, none shorter than PlanSlotFloorMinutes
    QDateTime deadline; // UTC: the next time the wall clock shows the clock time
    // False: the amount takes longer than is left; the one slot starts at
    // once and runs past the deadline.
    bool attainable = true;
    std::optional<Nanos> cost; // none without a tariff in force for every minute
    QString currency;
    double powerKw = 0; // the power it counts on
    // Waiting for market prices: no runs yet but those below the price to
    // charge at in any case; drawn when prices come, at the latest at
    // decideBy (UTC).
    bool waiting = false;
    QDateTime decideBy;
    bool waitsForTomorrow = false; // today's prices are known, the next day's not
    QTime publishedAbout; // local: when the missing prices usually come
};

// Power assumed until this charger has a session to learn from, in kW.
inline constexpr double DefaultPlanPowerKw = 11.0;
inline constexpr int PlanSlotFloorMinutes = 15;

// The median of the powers (kW) sessions delivered while current flowed;
// DefaultPlanPowerKw without one.
double ExpectedPowerKw(QList<double> sessionPowersKw);

// The cheapest minutes from `now` before `clock` on the wall clock that
// deliver `kwh` at `powerKw` less a 10 % margin; of plans that cost the same,
// the one with fewer runs, then the earlier. Without a tariff for every
// minute: at once until the amount.
ChargePlan PlanCharge(double kwh, QTime clock, const QDateTime& now, double powerKw,
    const QList<DatedTariff>& tariffs);

// "Charges 01:00–04:10, ready by 04:10, about 5.40 EUR"; several runs are
// each named: "Charges 01:00–02:00 and 03:00–04:10, ...".
// The same up to a deadline already fixed, for a plan redrawn on its way;
// a deadline passed gives one run from now.
ChargePlan PlanCharge(double kwh, const QDateTime& deadline, const QDateTime& now, double powerKw,
    const QList<DatedTariff>& tariffs);

// The plan of an amount ready by a time for `charger`, from `now`: the
// power its latest sessions gave and the tariffs, both from the history
// (without one: 11 kW, at once).
ChargePlan DrawPlan(
    ChargeHistory* history, const QString& charger, const ChargeLimit& limit, const QDateTime& now);

// The kWh `runs` from `from` on deliver at `powerKw` less the margin.
double PlannedKwh(const QList<PlanSlot>& runs, const QDateTime& from, double powerKw);

// In the user's words and money (Wording::Shown), or in English for
// scripts, "about 5.40 EUR". A plan waiting for prices: "Waiting for
// tomorrow's prices, usually published about 13:00; planned by 21:10 at the
// latest".
QString DescribePlan(const ChargePlan& plan, Wording wording = Wording::Shown);
