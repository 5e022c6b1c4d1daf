#pragma once

#include "Wording.h"

#include <QDateTime>
#include <QString>
#include <QTime>

// The next moment after `now` at which the local wall clock shows `clock`
// (today if still ahead, else tomorrow), in UTC. A time the clock skips (the
// spring change) gives the first minute after the gap; a time it shows
// twice (the autumn change) gives the first of the two still ahead.
QDateTime StopTime(QTime clock, const QDateTime& now);

// "Charging stops at 06:30", with the date when `stop` is not on today's
// local date: "Charging stops at 06:30 on Sun 31 Mar".
QString StopTimeTip(const QDateTime& stop, const QDateTime& now, Wording wording = Wording::Shown);

// "The stop time 06:30 passed while the computer slept; stopped at 07:12."
QString StopTimeLateNote(QTime clock, const QDateTime& stoppedAt);
