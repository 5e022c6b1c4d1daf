#pragma once

#include <QDateTime>

// Time as the countdown needs it. Tests hand in a clock of their own, so that
// minutes and a machine's sleep pass without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that keeps counting while the machine sleeps.
    virtual qint64 SinceBootMs() const;
    virtual QDateTime NowUtc() const;

    static const Clock& System();
};
