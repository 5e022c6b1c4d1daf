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
    // Put together by hand: it stamps every reading of every poll, and
    // QTime's format parser costs several times more.
    const QTime now = QTime::currentTime();
    const int parts[] = {now.hour(), now.minute(), now.second()};
    QString text(8, u':');
    for (int i = 0; i < 3; ++i) {
        text[3 * i] = QChar(u'0' + parts[i] / 10);
        text[3 * i + 1] = QChar(u'0' + parts[i] % 10);
    }
    return text;
}
