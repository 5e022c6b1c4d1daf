#pragma once

// Plans on market prices: runs on the prices' slots, a wait for prices not
// published yet, and redraws that never cut a run under way short.

#include "ChargePlan.h"

#include "service/prices/PriceSlot.h"

#include <QDateTime>
#include <QList>
#include <QTime>

#include <functional>
#include <optional>

// What a kWh costs in [from, to) (UTC): the market's price through the
// tariff's formula, charges, VAT and floor included.
struct MarketPrice {
    QDateTime from;
    QDateTime to;
    qint64 microPerKwh = 0;
    bool operator==(const MarketPrice&) const = default;
};

// The prices a plan reads. A minute under a market tariff without one has no
// price: its charges alone are none.
struct MarketPrices {
    QList<MarketPrice> known; // in time order, none overlapping
    QDateTime knownUntil; // the last slot's end; invalid without one
    // Also charged whenever the price is below this, up to the deadline.
    std::optional<qint64> chargeBelowMicro;
    QTime publishedAbout = QTime(13, 0); // local: when a day's prices usually come
};

// The prices of kept feed slots under the dated tariffs: each slot, split
// where the tariff's charges change, at MarketMicroPerKwhAt of its local
// minute (under an hourly tariff, at its clock hour's mean, none until the
// hour is known whole). Minutes under no market tariff, or one in another
// currency, get none; so does a figure that reads as no number, or a slot
// overlapping one before it.
MarketPrices MarketPricesOf(QList<PriceSlot> kept, const QList<DatedTariff>& tariffs);

// The last moment from which what is left can still be charged by the
// deadline at the power, with the planner's margin: a plan waiting for
// prices is drawn with what is known from here on.
QDateTime LatestSafeMoment(double kwh, const QDateTime& deadline, double powerKw);

// An amount by a deadline on market prices. Without a market tariff in the
// window, the plan of PlanCharge without prices. Runs begin and end on the
// slots' boundaries and are never shorter than 15 minutes, nor the pauses
// between them. When the window has 15 minutes or more without a price and
// it is before the latest safe moment, the plan waits (only the slots below
// chargeBelowMicro are charged meanwhile); from that moment, the known prices
// come first and the minutes without one follow by their charges, or at
// once. Slots below chargeBelowMicro are all charged.
ChargePlan PlanCharge(double kwh, const QDateTime& deadline, const QDateTime& now, double powerKw,
    const QList<DatedTariff>& tariffs, const MarketPrices& market);

// The plan drawn anew from `now` for what is left, after new prices or a
// change of the delivered power: a run under way goes on to its planned end,
// and the rest is planned from there, joined to it rather than a run or pause
// shorter than 15 minutes. `previous` gives the deadline.
ChargePlan RedrawPlan(const ChargePlan& previous, const std::optional<PlanSlot>& underWay,
    double kwhLeft, const QDateTime& now, double powerKw, const QList<DatedTariff>& tariffs,
    const MarketPrices& market);

// How the application hands market prices to the charge core: the kept feed
// slots for a charger that start in [from, before) (UTC; asked from an hour
// before the plan's start, for the slot under way), the option to charge
// below a price, and when prices are usually published. Without `prices`,
// plans are drawn as without a market.
struct MarketPlanning {
    std::function<QList<PriceSlot>(
        const QString& charger, const QDateTime& from, const QDateTime& before)>
        prices;
    std::optional<qint64> chargeBelowMicro;
    QTime publishedAbout = QTime(13, 0);
};

// The plan of an amount ready by a time for `charger` from `now`, on the
// market prices `planning` gives (from now to the deadline), the power and
// tariffs from the history; DrawPlan when it gives none.
ChargePlan DrawPlan(ChargeHistory* history, const QString& charger, const ChargeLimit& limit,
    const QDateTime& now, const MarketPlanning& planning);
// The prices `planning` gives for a charger over [from, before), the slot
// under way at `from` included.
MarketPrices PricesFor(const MarketPlanning& planning, const QString& charger,
    const QDateTime& from, const QDateTime& before, const QList<DatedTariff>& tariffs);
