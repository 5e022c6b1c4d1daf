#pragma once

#include "service/prices/PriceSlot.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The prices of a fetch that start within the local day.
QList<PriceSlot> SlotsOfDay(const QList<PriceSlot>& prices, QDate day, const QTimeZone& zone);

// Why the prices are not exactly one whole local day's prices, or nullopt
// when they are: all of one length (15, 30 or 60 minutes), from the day's
// first minute to its last without gap or overlap, as many as the day's
// 23, 24 or 25 hours hold, every figure a plain decimal, one currency, unit
// and VAT rule throughout. The reason is in the user's language.
std::optional<QString> CheckPriceDay(
    const QList<PriceSlot>& prices, QDate day, const QTimeZone& zone);

// Why a day's prices that repeat the day before figure for figure are not
// taken (a server that hands out the same day twice), or nullopt.
std::optional<QString> CheckNotRepeated(
    const QList<PriceSlot>& day, const QList<PriceSlot>& dayBefore);
