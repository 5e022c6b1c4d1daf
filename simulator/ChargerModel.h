#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// How the energy reading is written: like a meter's display, at most four
// characters (the default), or with a fixed number of decimals after a
// point or a comma, as long as it takes.
struct EnergyFormat {
    bool display = true;
    int decimals = 2;
    char mark = '.';
};

// "%.3f" (three decimals after a point) or "%,3f" (after a comma); "%.0f"
// for whole numbers. Nothing else: the text is never handed to printf.
std::optional<EnergyFormat> ParseEnergyFormat(std::string_view text);

// One charging point as the service reports it. Time is passed in by the
// caller (milliseconds from any fixed origin, never going back), so tests
// can walk through a charge without waiting for it.
class ChargerModel {
public:
    using Time = std::chrono::milliseconds;

    enum class Kind { Voltage, Current, Power, Energy };

    // setAmps is the current once fully ramped up; ramp is how long going
    // from 0 to setAmps (or back) takes.
    explicit ChargerModel(double setAmps = 16.0, Time ramp = std::chrono::seconds(5));

    // The meter keeps its value between charges, like a real one, unless
    // each start begins a new session at zero (`reset`).
    void ResetEnergyAtStart(bool reset) { resetAtStart_ = reset; }
    void SetEnergyFormat(const EnergyFormat& format) { energyFormat_ = format; }

    void Start(Time t);
    void Stop(Time t);

    double Volts(Time t) const;
    double Amps(Time t) const;
    double Kilowatts(Time t) const;
    double KilowattHours(Time t) const;

    // The answer as the service sends it: at most 4 characters, and
    // exactly 3 for voltage, which is all the widget will show; the energy
    // as its format says.
    std::string Reading(Kind kind, Time t) const;

private:
    double Rate() const;
    double AmpMillis(Time t) const;

    double setAmps_;
    Time ramp_;
    // The current moves from fromAmps_ towards targetAmps_ since since_.
    Time since_{0};
    double fromAmps_ = 0.0;
    double targetAmps_ = 0.0;
    double kwhBefore_ = 0.0;
    bool resetAtStart_ = false;
    EnergyFormat energyFormat_;
};

// Like a meter's display: the finest resolution that fits 4 characters,
// rolling over at 10000 kWh.
std::string FormatEnergy(double kwh);
std::string FormatEnergy(double kwh, const EnergyFormat& format);
