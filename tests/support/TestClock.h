#pragma once

// For tests that link the charge core: its clock, moved by the test.

#include "charge/Clock.h"

#include <QDateTime>

// Minutes pass, the machine sleeps and the wall clock is set when the test
// says so.
class TestClock : public Clock {
public:
    qint64 SinceBootMs() const override { return bootMs_; }
    QDateTime NowUtc() const override { return utc_; }
    QString BootId() const override { return bootId_; }
    void Advance(qint64 ms)
    {
        bootMs_ += ms;
        utc_ = utc_.addMSecs(ms);
    }
    void SetWall(qint64 ms) { utc_ = utc_.addMSecs(ms); }
    void Reboot()
    {
        bootId_ += "'";
        bootMs_ = 10'000;
    }

private:
    qint64 bootMs_ = 5'000'000;
    QDateTime utc_ = QDateTime::fromString("2026-12-15T20:00:00Z", Qt::ISODate);
    QString bootId_ = "boot-1";
};

// Minutes from `nowUtc` until the wall clock next shows `hhmm`, today or
// tomorrow.
inline int MinutesUntil(const QDateTime& nowUtc, const QString& hhmm)
{
    const QDateTime now = nowUtc.toLocalTime();
    QDateTime at(now.date(), QTime::fromString(hhmm, QStringLiteral("HH:mm")));
    if (at <= now)
        at = at.addDays(1);
    return int(now.secsTo(at) / 60);
}
