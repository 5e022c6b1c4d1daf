#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// An energy reading as the service sends it: digits, with at most one point
// that has digits after it. Anything else (blanks, a sign, "?", an error
// page) is no reading.
std::optional<double> MeterReading(QStringView text);

// "Add N kWh from now", counted from the service's energy meter. The first
// reading is the baseline. A reading below the last one means the meter was
// reset (a new session on the service's side): what was added stays, and
// counting goes on from the new reading. No reading leaves the count as it is.
class EnergyCount {
public:
    // What a restart needs. No last reading: none had come yet.
    struct Saved {
        std::optional<double> baseline;
        std::optional<double> last;
        double added = 0;

        bool operator==(const Saved&) const = default;
    };

    // Counting starts with the first reading after the Start was accepted.
    explicit EnergyCount(double targetKwh);
    // Counting goes on after a restart. The meter may have counted while
    // Tolvane was closed: a first reading at or above the last one counts in
    // full; a lower one is a reset, and what was charged meanwhile is lost.
    static EnergyCount Resume(double targetKwh, const Saved& saved);

    void Read(std::optional<double> kwh);
    void Read(QStringView text) { Read(MeterReading(text)); }

    double Target() const { return target_; }
    double Added() const { return added_; }
    // Never below zero.
    double Left() const;
    bool Reached() const;
    // The meter was reset while Tolvane was closed, so what was charged then
    // could not be counted.
    bool MissedWhileClosed() const { return missed_; }

    Saved Save() const { return {baseline_, last_, added_}; }

private:
    double target_;
    std::optional<double> baseline_;
    std::optional<double> last_;
    double added_ = 0;
    bool resumed_ = false; // the next reading is the first after a restart
    bool missed_ = false;
};

// The figure: kWh left with one decimal, "3.4".
QString EnergyLeftText(double leftKwh);
// "kWh left 3.4"
QString EnergyLeftAccessibleName(double leftKwh);
// "Charging stops after 10 kWh: 6.6 added, about 25 minutes left at 8.0 kW";
// the estimate only while the power reads above zero, and a second line when
// energy went uncounted while Tolvane was closed.
QString EnergyLimitTip(
    double targetKwh, double addedKwh, std::optional<double> kilowatts, bool missedWhileClosed);
