#pragma once

#include "MeterReading.h"

#include <QString>
#include <QStringView>

#include <optional>

// "Add N kWh from now", counted from the service's energy meter in
// plausible steps (see MeterSteps). The first reading is the baseline. A
// reset of the meter (a new session on the service's side) keeps what was
// added, and counting goes on from the new reading. No reading leaves the
// count as it is.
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
    // Either needs the next reading to confirm it, since the time between
    // is unknown.
    static EnergyCount Resume(double targetKwh, const Saved& saved);

    // One poll: the energy reading's whole text as the answer-to-text step
    // gave it (empty when none came), the power the same poll reported, and
    // when it came, in milliseconds on a clock that counts through sleep.
    void Read(QStringView energyText, std::optional<double> kw, std::optional<qint64> atMs);

    double Target() const { return target_; }
    double Added() const;
    // Never below zero.
    double Left() const;
    bool Reached() const;
    // The meter was reset while Tolvane was closed, so what was charged then
    // could not be counted.
    bool MissedWhileClosed() const { return missed_; }

    // Polls in a row whose energy could not be counted: none came, it was
    // not a number, or it is held until the next one confirms it. 0 once a
    // reading counts.
    int UncountedPolls() const { return uncounted_; }
    // Why the last poll could not be counted, in words that follow "The
    // energy limit cannot count: "; empty when it counted.
    QString UncountedReason() const { return uncountedReason_; }

    Saved Save() const { return {baseline_, meter_.Last(), Added()}; }

private:
    double target_;
    MeterSteps meter_;
    std::optional<double> baseline_;
    bool resumed_ = false; // the next reading is the first after a restart
    bool heldAfterRestart_ = false; // that first reading was held low
    bool missed_ = false;
    int uncounted_ = 0;
    QString uncountedReason_;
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
