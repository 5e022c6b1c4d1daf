#include "StopTime.h"
#include "base/ClockText.h"

#include <QCoreApplication>
#include <QList>
#include <QLocale>

#include <algorithm>

namespace {

// The tooltip and note, in the user's language.
struct StopTimeText {
    Q_DECLARE_TR_FUNCTIONS(StopTimeText)
};

QString Clock(QTime time)
{
    return ClockText(time);
}

int LocalOffset(const QDateTime& instant)
{
    return instant.toLocalTime().offsetFromUtc();
}

// The instants on local `date` at which the clock shows `clock`, earliest
// first: one on most days, none in a gap, two in a repeated hour. A gap
// gives the instant the clock jumps, the first minute after the gap.
QList<QDateTime> Occurrences(QDate date, QTime clock)
{
    const QDateTime naive(date, clock, Qt::UTC);
    // A day holds at most one change of offset, so the offsets a day either
    // side are all the offsets this time of day can have.
    const QDateTime before = naive.addDays(-1);
    const QDateTime after = naive.addDays(1);
    const int offsets[] = {LocalOffset(before), LocalOffset(after)};

    QList<QDateTime> found;
    for (const int offset : offsets) {
        const QDateTime candidate = naive.addSecs(-offset);
        const QDateTime local = candidate.toLocalTime();
        if (local.date() == date && local.time() == clock && !found.contains(candidate))
            found.append(candidate);
    }
    if (found.isEmpty() && offsets[0] != offsets[1]) {
        // Skipped: find the change itself, to the second.
        qint64 low = before.toSecsSinceEpoch();
        qint64 high = after.toSecsSinceEpoch();
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            if (LocalOffset(QDateTime::fromSecsSinceEpoch(middle, Qt::UTC)) == offsets[0])
                low = middle;
            else
                high = middle;
        }
        found.append(QDateTime::fromSecsSinceEpoch(high, Qt::UTC));
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

QDateTime StopTime(QTime clock, const QDateTime& now)
{
    clock = QTime(clock.hour(), clock.minute());
    const QDate today = now.toLocalTime().date();
    // Tomorrow always holds one; the day after is there for safety's sake.
    for (int day = 0; day <= 2; ++day) {
        for (const QDateTime& at : Occurrences(today.addDays(day), clock)) {
            if (at > now)
                return at.toUTC();
        }
    }
    return {};
}

QString StopTimeTip(const QDateTime& stop, const QDateTime& now, Wording wording)
{
    const auto say = [wording](const char* text) { return Phrase(wording, "StopTimeText", text); };
    const QDateTime local = stop.toLocalTime();
    QString tip =
        say(QT_TRANSLATE_NOOP("StopTimeText", "Charging stops at %1")).arg(Clock(local.time()));
    if (local.date() != now.toLocalTime().date()) {
        const QLocale locale = wording == Wording::Shown ? QLocale() : QLocale::c();
        const QString day = locale.toString(local.date(),
            //: The day of a stop that is not today: Qt's date format, then its words.
            say(QT_TRANSLATE_NOOP("StopTimeText", "ddd d MMM")));
        tip += say(QT_TRANSLATE_NOOP("StopTimeText", " on %1")).arg(day);
    }
    return tip;
}

QString StopTimeLateNote(QTime clock, const QDateTime& stoppedAt)
{
    return StopTimeText::tr("The stop time %1 passed while the computer slept; stopped at %2.")
        .arg(Clock(clock), Clock(stoppedAt.toLocalTime().time()));
}
