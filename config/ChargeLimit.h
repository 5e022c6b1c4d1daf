#pragma once

#include <QMetaType>
#include <QString>
#include <QTime>

#include <optional>

// What ends a timed charge: a number of minutes, an amount of energy added,
// a time on the wall clock, or an amount to have added by a time.
struct ChargeLimit {
    enum class Kind { Minutes, Energy, ClockTime, ReadyBy };
    Kind kind = Kind::Minutes;
    int minutes = 0; // Minutes
    double kwh = 0; // Energy, ReadyBy: > 0 and <= 1000
    QTime clock; // ClockTime, ReadyBy: hours 0-23, minutes 0-59

    bool operator==(const ChargeLimit&) const = default;
};

Q_DECLARE_METATYPE(ChargeLimit)

// The largest energy the field takes, in kWh; more than any car holds.
inline constexpr double MaxLimitKwh = 1000.0;

// The timer field's text: a whole number of minutes as TryStrToInt reads it;
// an energy `10 kWh`, `7,5kWh`, `0.05 kwh` (decimal point or comma, space
// optional, unit in any case); a clock time `06:30` or `6:30` (24 h); an
// energy by a clock time `20 kWh by 07:00` (`by` in any case). None:
// nullopt, and `why` says in words why (shown as the field's tooltip).
std::optional<ChargeLimit> ParseChargeLimit(const QString& text, QString* why = nullptr);

// A limit in words, for the field's tooltip: "Charge for 60 minutes",
// "Charge until 7.5 kWh are added", "Charge until 06:30",
// "Add 20 kWh by 07:00".
QString DescribeChargeLimit(const ChargeLimit& limit);

// A number of kWh as short as it reads exactly: 10, 7.5, 0.05.
QString FormatKwh(double kwh);
