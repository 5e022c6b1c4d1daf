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

// Prices per kWh by the local time of day and a fixed monthly fee.
struct Tariff {
    QString currency; // ISO 4217 code: "EUR"
    QList<TariffRate> rates; // in the order written; exactly one without range
    qint64 monthlyFeeMicro = 0;

    // The price in force at a local minute of the day (0..1439).
    qint64 MicroPerKwhAt(int minuteOfDay) const;

    bool operator==(const Tariff&) const = default;
};

Q_DECLARE_METATYPE(Tariff)

// The largest price per kWh and monthly fee a tariff takes.
inline constexpr qint64 MaxPriceMicro = 1000LL * 1'000'000;

// The one-line text: an optional currency code, then prices per kWh, each
// with an optional local time range, separated by commas; one price has no
// range and holds everywhere else; an optional "+ FEE/month".
//   0.30 · EUR 0.30 · EUR 0.12 23:00-07:00, 0.30 · ... + 9.90/month
// Without a code, `locale`'s currency is used. Refused: nullopt, and `why`
// says in words why.
std::optional<Tariff> ParseTariff(
    const QString& text, QString* why = nullptr, const QLocale& locale = QLocale());

// The tariff as ParseTariff reads it back, with its currency code:
// "EUR 0.12 23:00-07:00, 0.30 + 9.90/month".
QString TariffText(const Tariff& tariff);

// A price of micro-units as short as it reads exactly, at least two
// decimals: 0.30, 0.2345.
QString MicroText(qint64 micro);

// An amount rounded to cents, half away from zero: "12.35", "-0.01".
QString MoneyText(Nanos amount);
