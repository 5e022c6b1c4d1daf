#pragma once

#include "charge/history/Pricing.h"
#include "service/prices/PriceSlot.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the energy reading's tooltip says of the market price at an instant.
struct PriceTip {
    // "Now 0.31 EUR/kWh; cheapest from 02:15, 0.18", "No market prices
    // since 14:00"; empty when no market tariff holds.
    QString text;
    // The next instant (UTC) the text may change without new prices or
    // tariffs: a price's start or end, one entering the next 24 hours, or
    // local midnight, when another dated tariff may take over.
    QDateTime renewAt;
    bool operator==(const PriceTip&) const = default;
};

// How far ahead the cheapest price is looked for.
inline constexpr qint64 CheapWindowSecs = 24 * 60 * 60;

// The tip at `now` from the kept feed slots (those of the day before
// included, for the time prices went missing) under the dated tariffs, the
// final price per kWh as MarketPricesOf gives it. The cheap window is the
// earliest of the cheapest known prices that have not ended and begin
// within the next 24 hours; the price now counts among them, and a window
// under way is said as such.
PriceTip MarketPriceTip(
    const QList<PriceSlot>& feed, const QList<DatedTariff>& tariffs, const QDateTime& now);
