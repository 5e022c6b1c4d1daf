#include "Clock.h"

#include <ctime>

qint64 Clock::SinceBootMs() const
{
    // CLOCK_MONOTONIC, and with it QTimer, stands still during suspend.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QDateTime Clock::NowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

const Clock& Clock::System()
{
    static const Clock clock;
    return clock;
}
