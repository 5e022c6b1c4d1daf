/*
 * Checks how a clock time becomes the moment to stop charging: the next time the local clock shows
 * it, strictly after now, given in UTC. The rows use UTC for both ends, so the expected moments
 * stay unambiguous on the nights the clocks change. The zone is fixed before any row runs, since
 * the results and the texts depend on local time. The last tests check the wording for a coming
 * stop and for one that was slept through.
 */
#include "support/TestMain.h"

#include "charge/limits/StopTime.h"

#include <QCoreApplication>

#include <ctime>

namespace {

QDateTime Utc(const char* text)
{
    QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    // The text carries no offset, so it is parsed as local time. Setting the spec keeps the digits
    // and relabels them as UTC; toUTC() would shift them by an hour or two.
    at.setTimeSpec(Qt::UTC);
    return at;
}

} // namespace

// Europe/Berlin: CET is UTC+1, CEST UTC+2. In 2024 the clocks went from
// 02:00 to 03:00 on 31 March (01:00 UTC) and from 03:00 back to 02:00 on
// 27 October (01:00 UTC).
class StopTimeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nextStop_data();
    void nextStop();
    void nowInUtcOrLocalTime();
    void tip_data();
    void tip();
    void lateNote();
};

// Qt Test runs this before the other tests and skips them if it fails, so a system without the
// zone's rules stops here and not with dozens of confusing rows.
void StopTimeTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again; without it, a zone already loaded could stay in use.
    tzset();
    QCOMPARE(Utc("2024-01-15T12:00:00").toLocalTime().offsetFromUtc(), 3600);
    QCOMPARE(Utc("2024-07-15T12:00:00").toLocalTime().offsetFromUtc(), 7200);
}

void StopTimeTest::nextStop_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<QDateTime>("stop");

    // 06:00 local in winter.
    QTest::newRow("ahead today") << Utc("2024-01-15T05:00:00") << QTime(6, 30)
                                 << Utc("2024-01-15T05:30:00");
    QTest::newRow("a second ahead")
        << Utc("2024-01-15T05:29:59") << QTime(6, 30) << Utc("2024-01-15T05:30:00");
    // The stop must lie after now: at 06:30:00 sharp it moves a whole day on, while one second
    // earlier it is still today's.
    QTest::newRow("this very minute is passed")
        << Utc("2024-01-15T05:30:00") << QTime(6, 30) << Utc("2024-01-16T05:30:00");
    QTest::newRow("passed: tomorrow")
        << Utc("2024-01-15T06:12:00") << QTime(6, 30) << Utc("2024-01-16T05:30:00");
    // It is 23:00 local on the 15th, so the next 00:00 belongs to the 16th, which is 23:00 UTC on
    // the 15th.
    QTest::newRow("midnight is tomorrow's")
        << Utc("2024-01-15T22:00:00") << QTime(0, 0) << Utc("2024-01-15T23:00:00");
    QTest::newRow("across the new year")
        << Utc("2024-12-31T22:30:00") << QTime(0, 15) << Utc("2024-12-31T23:15:00");
    QTest::newRow("summer") << Utc("2024-07-01T03:00:00") << QTime(6, 30)
                            << Utc("2024-07-01T04:30:00");

    // Spring: 23:00 on the 30th, before the change.
    const QDateTime spring = Utc("2024-03-30T22:00:00");
    // The offset must be that of the stop, not of now: 06:30 is already summer time, 04:30 UTC.
    // With the winter offset it would come out an hour late.
    QTest::newRow("spring, after the change")
        << spring << QTime(6, 30) << Utc("2024-03-31T04:30:00");
    QTest::newRow("spring, before the change")
        << spring << QTime(1, 30) << Utc("2024-03-31T00:30:00");
    // 02:30 does not exist that night. A time in the gap moves to the gap's end, 03:00 summer
    // time, so this row and the next three share one moment.
    QTest::newRow("spring, in the gap") << spring << QTime(2, 30) << Utc("2024-03-31T01:00:00");
    QTest::newRow("spring, gap's first minute")
        << spring << QTime(2, 0) << Utc("2024-03-31T01:00:00");
    QTest::newRow("spring, gap's last minute")
        << spring << QTime(2, 59) << Utc("2024-03-31T01:00:00");
    QTest::newRow("spring, just after the gap")
        << spring << QTime(3, 0) << Utc("2024-03-31T01:00:00");
    QTest::newRow("spring, a day later the gap is gone")
        << Utc("2024-03-31T12:00:00") << QTime(2, 30) << Utc("2024-04-01T00:30:00");

    // Autumn: 22:00 summer time on the 26th.
    const QDateTime autumn = Utc("2024-10-26T20:00:00");
    QTest::newRow("autumn, after the change")
        << autumn << QTime(6, 30) << Utc("2024-10-27T05:30:00");
    // 02:30 comes at 00:30 and again at 01:30 UTC; the earlier one is taken.
    QTest::newRow("autumn, twice: the first")
        << autumn << QTime(2, 30) << Utc("2024-10-27T00:30:00");
    QTest::newRow("autumn, the hour's first minute")
        << autumn << QTime(2, 0) << Utc("2024-10-27T00:00:00");
    // 02:45 summer time: the clock shows 02:30 once more, in 45 minutes.
    QTest::newRow("autumn, between the two")
        << Utc("2024-10-27T00:45:00") << QTime(2, 30) << Utc("2024-10-27T01:30:00");
    // It is 02:45 winter time, so both have gone by and the stop moves to the next day, where
    // 02:30 is 01:30 UTC.
    QTest::newRow("autumn, both passed")
        << Utc("2024-10-27T01:45:00") << QTime(2, 30) << Utc("2024-10-28T01:30:00");
    QTest::newRow("autumn, before the change")
        << autumn << QTime(23, 0) << Utc("2024-10-26T21:00:00");
}

void StopTimeTest::nextStop()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, clock);
    QFETCH(QDateTime, stop);
    const QDateTime got = StopTime(clock, now);
    QCOMPARE(got, stop);
    // QDateTime compares moments whatever their time spec, so the check above would also pass for
    // a local time.
    QCOMPARE(got.timeSpec(), Qt::UTC);
}

void StopTimeTest::nowInUtcOrLocalTime()
{
    const QDateTime now = Utc("2024-01-15T05:00:00");
    QCOMPARE(StopTime(QTime(6, 30), now.toLocalTime()), StopTime(QTime(6, 30), now));
    // At this offset it is midnight, not 06:00, but the clock time still means Berlin's.
    QCOMPARE(StopTime(QTime(6, 30), now.toOffsetFromUtc(-5 * 3600)), StopTime(QTime(6, 30), now));
}

void StopTimeTest::tip_data()
{
    QTest::addColumn<QDateTime>("stop");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("tip");
    // The date is left out while the stop falls on today's local date.
    QTest::newRow("today") << Utc("2024-01-15T05:30:00") << Utc("2024-01-15T05:00:00")
                           << "Charging stops at 06:30";
    QTest::newRow("tomorrow") << Utc("2024-01-16T05:30:00") << Utc("2024-01-15T06:00:00")
                              << "Charging stops at 06:30 on Tue 16 Jan";
    // 23:30 UTC is already tomorrow in Berlin.
    QTest::newRow("local date counts") << Utc("2024-01-15T23:30:00") << Utc("2024-01-15T22:00:00")
                                       << "Charging stops at 00:30 on Tue 16 Jan";
    QTest::newRow("after the gap")
        << Utc("2024-03-31T01:00:00") << Utc("2024-03-31T00:30:00") << "Charging stops at 03:00";
}

void StopTimeTest::tip()
{
    QFETCH(QDateTime, stop);
    QFETCH(QDateTime, now);
    QFETCH(QString, tip);
    QCOMPARE(StopTimeTip(stop, now), tip);
}

// The seconds are cut off, not rounded: 07:12:40 shows as 07:12.
void StopTimeTest::lateNote()
{
    // Set for 06:30, woke at 07:12 summer time.
    QCOMPARE(StopTimeLateNote(QTime(6, 30), Utc("2024-07-01T05:12:40")),
        QStringLiteral("The stop time 06:30 passed while the computer slept; stopped at 07:12."));
}

TOLVANE_CORE_TEST_MAIN(StopTimeTest)
#include "StopTimeTest.moc"
