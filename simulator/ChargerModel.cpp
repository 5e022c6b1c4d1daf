/*
 * Works out a simulated charger's current, voltage, power and energy as formulas of the time
 * passed in, so no timer runs and a reading changes nothing. Start and Stop fold what has happened
 * so far into a new base (kwhBefore_, fromAmps_, targetAmps_, since_), and later readings reckon
 * the ramp and the energy from that base.
 */
#include "ChargerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double NominalVolts = 230.0;
constexpr double MillisPerHour = 3'600'000.0;

std::string Format(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

ChargerModel::ChargerModel(double setAmps, Time ramp)
    : setAmps_(setAmps)
    , ramp_(std::max(ramp, Time(0)))
{
}

void ChargerModel::Start(Time t)
{
    // Energy and current are taken before targetAmps_ and since_ change, because both are reckoned
    // from the old ramp. A start in mid-ramp thus goes on from the current reached so far instead
    // of dropping to 0.
    kwhBefore_ = resetAtStart_ ? 0.0 : KilowattHours(t);
    fromAmps_ = Amps(t);
    targetAmps_ = setAmps_;
    since_ = std::max(t, since_);
}

void ChargerModel::Stop(Time t)
{
    kwhBefore_ = KilowattHours(t);
    fromAmps_ = Amps(t);
    targetAmps_ = 0.0;
    since_ = std::max(t, since_);
}

double ChargerModel::Volts(Time t) const
{
    // Two slow waves of different periods wander like a real grid but stay
    // within 230 +/- 2.3 V, so the reading is always three digits.
    const double s = static_cast<double>(t.count()) / 1000.0;
    return NominalVolts + 1.5 * std::sin(2 * std::numbers::pi * s / 29.0) +
        0.8 * std::sin(2 * std::numbers::pi * s / 7.3);
}

// Amperes per millisecond; a zero ramp switches at once.
double ChargerModel::Rate() const
{
    return ramp_.count() > 0 ? setAmps_ / static_cast<double>(ramp_.count()) : INFINITY;
}

double ChargerModel::Amps(Time t) const
{
    const double elapsed = static_cast<double>(std::max(t - since_, Time(0)).count());
    // With a zero ramp the rate is infinite, and 0 times infinity would be NaN; the test keeps the
    // current at fromAmps_ at the very moment of the change.
    const double moved = elapsed > 0 ? elapsed * Rate() : 0.0;
    if (targetAmps_ > fromAmps_)
        return std::min(targetAmps_, fromAmps_ + moved);
    return std::max(targetAmps_, fromAmps_ - moved);
}

// The integral of the current since since_, in ampere-milliseconds.
double ChargerModel::AmpMillis(Time t) const
{
    const double elapsed = static_cast<double>(std::max(t - since_, Time(0)).count());
    const double gap = std::abs(targetAmps_ - fromAmps_);
    const double rampTime = gap > 0 ? gap / Rate() : 0.0;
    // The ramp counts as a trapezium and the rest as a rectangle: 0 to 16 A in 5000 ms, read after
    // 8000 ms, gives 8 * 5000 + 16 * 3000 = 88000.
    if (elapsed >= rampTime)
        return (fromAmps_ + targetAmps_) / 2 * rampTime + targetAmps_ * (elapsed - rampTime);
    return (fromAmps_ + Amps(t)) / 2 * elapsed;
}

double ChargerModel::Kilowatts(Time t) const
{
    return Volts(t) * Amps(t) / 1000.0;
}

double ChargerModel::KilowattHours(Time t) const
{
    // The voltage's wandering averages out; the nominal value is close enough.
    return kwhBefore_ + NominalVolts * AmpMillis(t) / 1000.0 / MillisPerHour;
}

std::string ChargerModel::Reading(Kind kind, Time t) const
{
    switch (kind) {
    case Kind::Voltage:
        return Format("%.0f", Volts(t));
    case Kind::Current:
        return Format("%.1f", Amps(t));
    case Kind::Power:
        return Format("%.1f", Kilowatts(t));
    case Kind::Energy:
        return FormatEnergy(KilowattHours(t), energyFormat_);
    }
    return {};
}

std::string FormatEnergy(double kwh)
{
    double shown = std::fmod(std::max(kwh, 0.0), 10000.0);
    // 9999.7 is still below the rollover but would print as 10000, five characters.
    if (std::round(shown) >= 10000.0)
        shown = 0.0;
    // Rounding decides the width ("9.996" is "10.00"), so try and measure.
    for (const char* format : {"%.2f", "%.1f"}) {
        // 12.34 takes five characters and goes on to 12.3; 123.4 is too long in both forms and
        // ends below as 123.
        std::string text = Format(format, shown);
        if (text.size() <= 4)
            return text;
    }
    return Format("%.0f", shown);
}

std::optional<EnergyFormat> ParseEnergyFormat(std::string_view text)
{
    // "%", the mark, one digit, "f".
    if (text.size() != 4 || text[0] != '%' || (text[1] != '.' && text[1] != ',') || text[2] < '0' ||
        text[2] > '9' || text[3] != 'f')
        return std::nullopt;
    return EnergyFormat{false, text[2] - '0', text[1]};
}

std::string FormatEnergy(double kwh, const EnergyFormat& format)
{
    if (format.display)
        return FormatEnergy(kwh);
    char text[64];
    std::snprintf(
        text, sizeof text, "%.*f", format.decimals, std::fmod(std::max(kwh, 0.0), 10000.0));
    std::string out = text;
    if (format.mark != '.') {
        // With no decimals there is no point to replace.
        if (const auto point = out.find('.'); point != out.npos)
            out[point] = format.mark;
    }
    return out;
}
