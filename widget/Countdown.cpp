#include "Countdown.h"

#include "Clock.h"
#include "config/CountdownFile.h"

#include <algorithm>

namespace {
constexpr qint64 MinuteMs = 60000;
// Timers may fire a little early or late; a tick this close to a minute
// counts as that minute.
constexpr qint64 SlackMs = 1000;
} // namespace

Countdown::Countdown(const Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock)
{
}

void Countdown::Start(int minutes)
{
    // Ticks until the stop: N for N >= 1, one for 0, two for a negative N,
    // which shows a red 0 at its first tick.
    const int ticks = minutes >= 1 ? minutes : (minutes == 0 ? 1 : 2);
    running_ = true;
    stopAtMs_ = clock_.SinceBootMs() + ticks * MinuteMs;
    figureOffset_ = ticks - std::max(minutes, 0);
    end_ = clock_.NowUtc().addMSecs(ticks * MinuteMs);
    SaveCountdownEnd(end_);
}

void Countdown::Resume(const QDateTime& end)
{
    running_ = true;
    stopAtMs_ = clock_.SinceBootMs() + clock_.NowUtc().msecsTo(end);
    figureOffset_ = 0;
    end_ = end;
}

void Countdown::Stop()
{
    Drop();
    ClearCountdownEnd();
}

void Countdown::Drop()
{
    running_ = false;
}

bool Countdown::Passed() const
{
    return running_ && clock_.SinceBootMs() >= stopAtMs_ - SlackMs;
}

int Countdown::MinutesLeft() const
{
    if (!running_)
        return 0;
    const qint64 left = stopAtMs_ - clock_.SinceBootMs() - SlackMs;
    const qint64 minutes = left <= 0 ? 0 : (left + MinuteMs - 1) / MinuteMs;
    return int(std::max<qint64>(minutes - figureOffset_, 0));
}
