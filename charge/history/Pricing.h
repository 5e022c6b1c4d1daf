#pragma once

#include "HistoryRecord.h"
#include "PriceFeeds.h"

#include "config/Tariff.h"
#include "service/prices/PriceSlot.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class HistoryStore;

// A tariff and the local day it holds from, until the next one's.
struct DatedTariff {
    QDate from;
    Tariff tariff;
};

// Energy a session bought at one price in one local month: the rates it
// used, kept with the session so that a later tariff never re-prices it.
struct CostPart {
    QDate month; // its first day
    qint64 microPerKwh = 0;
    qint64 wh = 0;

    // Wh × micro-units per kWh is exactly billionths of the unit.
    Nanos Cost() const { return wh * microPerKwh; }
    bool operator==(const CostPart&) const = default;
};

struct SessionCost {
    QString currency;
    QList<CostPart> parts; // by month, then price
    // Priced while the session ran: its minutes before this (UTC) are
    // priced for good, the later ones not yet. Invalid once it is whole.
    QDateTime pricedTo;
    // The market price feeds that priced it, as their texts; empty for
    // fixed tariffs.
    QString priceSource;
    // Stopped at pricedTo for want of a market price: the minutes after it
    // are not in the cost yet.
    bool estimated = false;

    Nanos Total() const;
    qint64 Wh() const;
    // The feeds' texts in priceSource, each once.
    QStringList Sources() const;
    // The share of one local month (its first day).
    Nanos TotalIn(const QDate& month) const;
    qint64 WhIn(const QDate& month) const;
    bool operator==(const SessionCost&) const = default;
};

// The tariff in force on a local day: the one with the latest start on or
// before it; of two with the same start, the one set later (later in the
// list). Null before the first.
const DatedTariff* TariffOn(const QList<DatedTariff>& tariffs, const QDate& day);

// Calls `minute` with the local start of each minute of a session in which
// energy was added, and the whole Wh added in it: a sample's energy minus
// the one before it, each rounded to whole Wh once, so that the minutes add
// up to the session's energy. What came after the last sample counts in the
// minute of the last reading. Minutes before `from`, when given, still count
// towards the later ones but are not called: a running session priced every
// minute costs the new minutes only.
void ForEachChargedMinute(const SessionRecord& session, const QList<SampleRecord>& samples,
    const std::function<void(const QDateTime& local, qint64 wh)>& minute,
    const QDateTime& from = {});

// What a market tariff's minutes are priced by: the feeds, and the kept
// prices of their sources (each oldest first) for the span being priced.
struct KeptMarketPrices {
    QList<DatedPriceFeed> feeds;
    QHash<QString, QList<PriceSlot>> bySource;

    // The source's price covering a UTC instant, or with `hourly` the mean
    // of its clock hour (HourlyMeans); nullopt when none is kept.
    std::optional<PriceSlot> PriceAt(
        const QString& source, const QDateTime& utc, bool hourly) const;
};

// Each charged minute at the price in force in that local minute; under a
// market tariff, the price of the feed in force that day for the minute
// through the tariff's charges and VAT. No cost (nullopt) when a minute
// with energy falls before the first tariff or a market one's first feed,
// or when the tariffs and prices it crosses name different currencies. A
// minute whose market price is not kept yet stops the pricing: the cost so
// far is estimated, pricedTo that minute. With `kept`, the minutes it
// priced already keep their price and only the later ones are priced now.
std::optional<SessionCost> PriceSession(const SessionRecord& session,
    const QList<SampleRecord>& samples, const QList<DatedTariff>& tariffs,
    const SessionCost* kept = nullptr, const KeptMarketPrices& market = {});

// A fee in one currency.
struct CurrencyAmount {
    QString currency;
    Nanos amount = 0;
    bool operator==(const CurrencyAmount&) const = default;
};

// The monthly fees owed for a local month (its first day): each tariff's
// fee for the days it holds, in proportion to the month's days, one sum per
// currency in the order the month's days meet them. Empty before the first
// tariff; a tariff without a fee still names its currency.
QList<CurrencyAmount> MonthlyFees(const QDate& month, const QList<DatedTariff>& tariffs);

// An average price per kWh, rounded to a thousandth: "0.254". Empty without
// energy.
QString AveragePriceText(Nanos cost, qint64 wh);

// A session's cost as the user reads it, in the locale's decimals:
// "1,23 EUR", marked as estimated while a market price is missing.
QString CostText(const SessionCost& cost);

// The costs of the sessions by id: what the store keeps, and for the others
// what the tariffs price now (one session's reads that one's alone). With `keep`, what is priced
// now is stored: a closed session's cost never to change again, a running one's for the minutes
// written so far.
QHash<qint64, SessionCost> CostsOf(
    HistoryStore& store, const QList<SessionRecord>& sessions, bool keep);
