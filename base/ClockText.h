#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// A time of day as Tolvane writes it everywhere, in files and on screen
// alike: "07:30", 24 hours, whatever the locale.
inline QString ClockText(const QTime& time)
{
    return time.toString(u"HH:mm");
}

// The local time of day of an instant.
inline QString LocalClockText(const QDateTime& at)
{
    return ClockText(at.toLocalTime().time());
}

// The local time now, to the second, as outcomes and reasons are stamped:
// "22:40:01".
inline QString NowText()
{
    return QTime::currentTime().toString(u"HH:mm:ss");
}
