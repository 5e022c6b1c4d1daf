#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The number in a reading's text, after the answer-to-text step: ASCII
// digits with at most one decimal point or decimal comma between digits,
// of any length. No sign, no exponent, no blanks, nothing that is not
// finite: anything else is no reading.
std::optional<double> MeterReading(QStringView text);

// One energy reading with what is known beside it: the power the charger
// reported in the same poll, and when it came (milliseconds on a clock that
// counts through sleep; none after a restart, when the time between two
// readings is unknown).
struct MeterSample {
    std::optional<double> kwh;
    std::optional<double> kw;
    std::optional<qint64> atMs;
};

// What one reading did to the count.
struct MeterStep {
    double addedKwh = 0; // what the count grew by
    bool counted = false; // false: no reading, or held until the next one
    bool reset = false; // a reset of the meter, confirmed
    bool glitch = false; // a held reading proved a single bad one and was dropped
};

// The energy added, counted from a meter's readings in plausible steps.
//
// A reading below the last counted one is held: it is a reset only once the
// next reading continues from it (the count then goes on from there, and
// what was added stays); when the next one is back at the old level, it was
// a glitch and counts for nothing. A rise larger than the charger could
// have delivered since the last counted reading, at the power it reported
// and with a generous margin, is held the same way, and counts in full once
// the next reading does not fall below it.
class MeterSteps {
public:
    MeterSteps() = default;
    // Counting goes on from `last` (its time unknown) with `added` so far.
    MeterSteps(std::optional<double> last, double added);

    MeterStep Read(const MeterSample& sample);

    double Added() const { return added_; }
    // The last counted reading; none before the first.
    std::optional<double> Last() const;
    // A reading waits for the next one to confirm it.
    bool Holding() const { return held_.has_value(); }

private:
    struct Point {
        double kwh = 0;
        std::optional<double> kw;
        std::optional<qint64> atMs;
    };
    bool Plausible(const Point& from, const Point& to) const;

    std::optional<Point> last_;
    std::optional<Point> held_;
    double added_ = 0;
};
