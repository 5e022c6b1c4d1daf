#include "Countdown.h"

#include "Clock.h"

#include <algorithm>
#include <limits>

namespace {
constexpr qint64 MinuteMs = 60000;
// Timers may fire a little early or late; a tick this close to a minute
// counts as that minute.
constexpr qint64 SlackMs = 1000;
} // namespace

Countdown::Countdown(const Clock& clock)
    : clock_(clock)
{
}

qint64 Countdown::LongestMs()
{
    return (qint64(std::numeric_limits<int>::max()) + 2) * MinuteMs;
}

void Countdown::Start(int minutes)
{
    // Ticks until the stop: N for N >= 1, one for 0, two for a negative N,
    // which shows a red 0 at its first tick.
    const qint64 ticks = minutes >= 1 ? minutes : (minutes == 0 ? 1 : 2);
    running_ = true;
    stopAtMs_ = clock_.SinceBootMs() + ticks * MinuteMs;
    figureOffset_ = int(ticks - std::max(minutes, 0));
    end_ = clock_.NowUtc().addMSecs(ticks * MinuteMs);
}

void Countdown::StartUntil(const QDateTime& end)
{
    running_ = true;
    stopAtMs_ = clock_.SinceBootMs() + clock_.NowUtc().msecsTo(end);
    figureOffset_ = 0;
    end_ = end;
}

bool Countdown::Resume(const QDateTime& end, std::optional<qint64> bootEndMs)
{
    const qint64 wallLeft = clock_.NowUtc().msecsTo(end);
    if (wallLeft > LongestMs()) {
        running_ = false;
        return false;
    }
    running_ = true;
    stopAtMs_ = clock_.SinceBootMs() + wallLeft;
    if (bootEndMs)
        stopAtMs_ = std::min(stopAtMs_, *bootEndMs);
    figureOffset_ = 0;
    end_ = end;
    return true;
}

void Countdown::Stop()
{
    running_ = false;
}

qint64 Countdown::LeftMs() const
{
    return std::min(stopAtMs_ - clock_.SinceBootMs(), clock_.NowUtc().msecsTo(end_));
}

bool Countdown::Passed() const
{
    return running_ && LeftMs() <= SlackMs;
}

int Countdown::MinutesLeft() const
{
    if (!running_)
        return 0;
    const qint64 left = LeftMs() - SlackMs;
    const qint64 minutes = left <= 0 ? 0 : (left + MinuteMs - 1) / MinuteMs;
    return int(std::clamp<qint64>(minutes - figureOffset_, 0, std::numeric_limits<int>::max()));
}

QDateTime Countdown::End() const
{
    const QDateTime bySleepProofClock = clock_.NowUtc().addMSecs(stopAtMs_ - clock_.SinceBootMs());
    // The two clocks are read a moment apart: a millisecond between them is
    // no correction, and would put 14:41:59 for 14:42 on disk.
    return bySleepProofClock < end_.addMSecs(-SlackMs) ? bySleepProofClock : end_;
}
