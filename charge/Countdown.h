#pragma once

#include <QDateTime>

#include <optional>

class Clock;

// A timed charge's end. It is kept twice: on the clock that counts through
// the machine's sleep, so a late tick cannot move it, and on the wall clock,
// so that a restart finds it. Whichever of the two says the end has passed
// wins: a clock set wrong never makes a charge run longer.
class Countdown {
public:
    explicit Countdown(const Clock& clock);

    // Starts a countdown of `minutes`: stopped at the minutes-th tick of a
    // minute, so 0 at the first; a negative figure shows 0 at the first tick
    // and stops at the second.
    void Start(int minutes);
    // Counts down to a point in time (UTC), as a stop time does.
    void StartUntil(const QDateTime& end);
    // Takes up a saved end (UTC), with its sleep-proof twin when the machine
    // has not restarted since. False, and idle, for an end further ahead
    // than any countdown can reach: the file that held it is corrupt.
    bool Resume(const QDateTime& end, std::optional<qint64> bootEndMs);
    void Stop();

    bool Running() const { return running_; }
    // Running and at (or within a second of) its end, by either clock.
    bool Passed() const;
    // Whole minutes left, as the figure shows them.
    int MinutesLeft() const;
    // The end in UTC, corrected when the wall clock was set back since the
    // start, as a restart must find it.
    QDateTime End() const;
    qint64 BootEndMs() const { return stopAtMs_; }

    // The longest a countdown from the timer field can run.
    static qint64 LongestMs();

private:
    qint64 LeftMs() const;

    const Clock& clock_;
    bool running_ = false;
    qint64 stopAtMs_ = 0; // on the clock's since-boot scale
    int figureOffset_ = 0; // minutes the figure shows fewer than are left
    QDateTime end_;
};
