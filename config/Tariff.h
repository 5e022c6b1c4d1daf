#pragma once

#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QString>

#include <optional>

// Money is counted in whole billionths of the currency unit: a price per kWh
// (at most six decimals, micro-units) times whole Wh is exact, and sums
// never drift. Figures are rounded once, to cents, where they are shown.
using Nanos = qint64;
inline constexpr Nanos NanosPerUnit = 1'000'000'000;

// One price per kWh, in micro-units of the currency, for a local time range
// [fromMinute, toMinute) of the day; a range with toMinute <= fromMinute
// crosses midnight. No range: the price for every minute no range covers.
struct TariffRate {
    qint64 microPerKwh = 0;
    std::optional<int> fromMinute;
    std::optional<int> toMinute;

    bool operator==(const TariffRate&) const = default;
};

// Prices per kWh by the local time of day and a fixed monthly fee; or, for
// a market tariff, the market's price of the moment plus charges per kWh by
// the local time of day, VAT on both and optionally never below zero.
struct Tariff {
    QString currency; // ISO 4217 code: "EUR"
    QList<TariffRate> rates; // in the order written; exactly one without range
    qint64 monthlyFeeMicro = 0;
    bool market = false; // each rate's microPerKwh: the charges on the market price
    int vatBasisPoints = 0; // market only; hundredths of a percent: 19% is 1900
    bool floorAtZero = false; // market only
    // Market only: each minute priced at its clock hour's mean of the
    // market's prices, for suppliers that bill the hour, not the quarter.
    bool hourly = false;

    // The price in force at a local minute of the day (0..1439); for a
    // market tariff, the charges alone.
    qint64 MicroPerKwhAt(int minuteOfDay) const;

    // A market tariff's price at a local minute for a market price of
    // marketMicroPerKwh: (market + charges) x (1 + VAT), where VAT is not
    // added again to a market price that includes it; at least 0 with
    // floorAtZero. Rounded once, to the micro-unit, half away from zero.
    qint64 MarketMicroPerKwhAt(
        int minuteOfDay, qint64 marketMicroPerKwh, bool marketVatIncluded) const;

    bool operator==(const Tariff&) const = default;
};

Q_DECLARE_METATYPE(Tariff)

// The largest price per kWh and monthly fee a tariff takes.
inline constexpr qint64 MaxPriceMicro = 1000LL * 1'000'000;
// 100% VAT in hundredths of a percent.
inline constexpr int MaxVatBasisPoints = 10'000;

// The one-line text: an optional currency code, then prices per kWh, each
// with an optional local time range, separated by commas; one price has no
// range and holds everywhere else; an optional "+ FEE/month".
//   0.30 · EUR 0.30 · EUR 0.12 23:00-07:00, 0.30 · ... + 9.90/month
// Without a code, `locale`'s currency is used.
// A market tariff has the word market where each price stood, optionally
// with charges per kWh added, and may end, in any order, with + VAT%, the
// floor "min 0" and the fee:
//   EUR market · EUR market + 0.15 + 19% + 9.90/month
//   EUR market + 0.08 23:00-07:00, market + 0.15 + 19% min 0
//   EUR market + 0.15 + 19% hourly   (each hour's mean of the market's prices)
// Refused: nullopt, and `why` says in words why.
std::optional<Tariff> ParseTariff(
    const QString& text, QString* why = nullptr, const QLocale& locale = QLocale());

// One price per kWh in micro-units, maybe below zero: "-0.05", "0.10", or
// "0,10" where `locale` writes a decimal comma; at most six decimals, as a
// tariff's prices, and at most 1000 either side of zero. Refused: nullopt,
// and `why` says in words why.
std::optional<qint64> ParsePriceMicro(
    const QString& text, QString* why = nullptr, const QLocale& locale = QLocale());

// The tariff as ParseTariff reads it back, with its currency code:
// "EUR 0.12 23:00-07:00, 0.30 + 9.90/month",
// "EUR market + 0.08 23:00-07:00, market + 0.15 + 19% min 0 + 9.90/month".
QString TariffText(const Tariff& tariff);

// A price of micro-units, maybe below zero, as short as it reads exactly, at least two
// decimals: 0.30, 0.2345.
QString MicroText(qint64 micro);

// An amount rounded to cents, half away from zero: "12.35", "-0.01".
QString MoneyText(Nanos amount);
