#pragma once

#include <QDateTime>
#include <QString>

// Time as the charge core needs it. Tests hand in a clock of their own, so
// that minutes, a machine's sleep and a wrong wall clock pass without
// waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that keeps counting while the machine sleeps.
    virtual qint64 SinceBootMs() const;
    virtual QDateTime NowUtc() const;
    // Names this run of the machine: SinceBootMs values of another one mean
    // nothing here.
    virtual QString BootId() const;

    static const Clock& System();
};
