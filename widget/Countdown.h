#pragma once

#include <QDateTime>
#include <QObject>

class Clock;

// A timed charge's countdown. It keeps its end as a point in time, on a clock
// that counts through the machine's sleep, and as UTC in "countdown.txt", so
// that neither a late tick nor a restart of the program moves the end.
class Countdown : public QObject {
    Q_OBJECT
public:
    explicit Countdown(const Clock& clock, QObject* parent = nullptr);

    // Starts a countdown of `minutes`: stopped at the minutes-th tick of a
    // minute, so 0 at the first; a negative figure shows 0 at the first tick
    // and stops at the second. Saving the end may throw; the countdown runs
    // all the same.
    void Start(int minutes);
    // Takes up a countdown that ends at `end` (UTC).
    void Resume(const QDateTime& end);
    // Idle again; the saved end goes.
    void Stop();
    // Idle, but the saved end stays for the next start of the program.
    void Drop();

    bool Running() const { return running_; }
    // Running and at (or within a second of) its end.
    bool Passed() const;
    // Whole minutes left, as the figure shows them.
    int MinutesLeft() const;
    // The end in UTC.
    QDateTime End() const { return end_; }

private:
    const Clock& clock_;
    bool running_ = false;
    qint64 stopAtMs_ = 0; // on the clock's since-boot scale
    int figureOffset_ = 0; // minutes the figure shows fewer than are left
    QDateTime end_;
};
