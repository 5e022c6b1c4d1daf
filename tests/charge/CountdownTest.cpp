#include "support/TestMain.h"

#include "charge/Clock.h"
#include "charge/Countdown.h"
#include "charge/limits/StopTime.h"

#include <QCoreApplication>

#include <ctime>

namespace {

// Each reading of the sleep-proof clock comes a millisecond after the one
// before, as two clocks read one after the other do on a real machine.
class TickingClock : public Clock {
public:
    explicit TickingClock(const QDateTime& utc)
        : utc_(utc)
    {
    }
    qint64 SinceBootMs() const override { return 5'000'000 + ++ticks_; }
    QDateTime NowUtc() const override { return utc_.addMSecs(ticks_ + wallSetMs_); }
    QString BootId() const override { return QStringLiteral("boot"); }
    void SetWall(qint64 ms) { wallSetMs_ += ms; }

private:
    QDateTime utc_;
    mutable qint64 ticks_ = 0;
    qint64 wallSetMs_ = 0;
};

QDateTime Utc(const char* text)
{
    QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    at.setTimeSpec(Qt::UTC);
    return at;
}

QString LocalSeconds(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

// A clock time ends at its minute exactly, before and after a restart, in
// Europe/Berlin.
class CountdownTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stopTimeToTheMinute_data();
    void stopTimeToTheMinute();
    void wallClockSetBackStillCorrects();
};

void CountdownTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void CountdownTest::stopTimeToTheMinute_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<QString>("end"); // local
    QTest::addColumn<QString>("tip");

    QTest::newRow("14:42 in winter, a second before the minute")
        << Utc("2026-01-15T13:20:59.400") << QTime(14, 42) << "14:42:00.000"
        << "Charging stops at 14:42";
    QTest::newRow("in summer") << Utc("2026-07-15T12:20:00.731") << QTime(14, 42) << "14:42:00.000"
                               << "Charging stops at 14:42";
    QTest::newRow("tomorrow") << Utc("2026-07-15T13:20:00.002") << QTime(6, 30) << "06:30:00.000"
                              << "Charging stops at 06:30 on Thu 16 Jul";
    // 29 March 2026: 02:00 goes to 03:00.
    QTest::newRow("spring gap: the first minute after it")
        << Utc("2026-03-28T23:00:00.500") << QTime(2, 0) << "03:00:00.000"
        << "Charging stops at 03:00";
    // 25 October 2026: 03:00 goes back to 02:00; the first 02:30 counts.
    QTest::newRow("autumn: the first of the two")
        << Utc("2026-10-24T21:00:00.999") << QTime(2, 30) << "02:30:00.000"
        << "Charging stops at 02:30 on Sun 25 Oct";
}

void CountdownTest::stopTimeToTheMinute()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, clock);
    QFETCH(QString, end);
    QFETCH(QString, tip);
    TickingClock ticking(now);
    Countdown countdown(ticking);
    countdown.StartUntil(StopTime(clock, ticking.NowUtc()));
    const QDateTime saved = countdown.End();
    QCOMPARE(LocalSeconds(saved), end);
    QCOMPARE(StopTimeTip(countdown.End(), ticking.NowUtc()), tip);

    // The next start finds what was saved, with or without its twin on the
    // sleep-proof clock.
    for (const std::optional<qint64> bootEnd :
        {std::optional(countdown.BootEndMs()), std::optional<qint64>()}) {
        Countdown resumed(ticking);
        QVERIFY(resumed.Resume(saved, bootEnd));
        QCOMPARE(LocalSeconds(resumed.End()), end);
        QCOMPARE(StopTimeTip(resumed.End(), ticking.NowUtc()), tip);
    }
}

void CountdownTest::wallClockSetBackStillCorrects()
{
    TickingClock ticking(Utc("2026-01-15T13:20:00"));
    Countdown countdown(ticking);
    countdown.StartUntil(StopTime(QTime(14, 42), ticking.NowUtc()));
    ticking.SetWall(-5 * 60'000);
    // The sleep-proof clock still ends it at 14:42 by the old wall clock,
    // which the new one calls 14:37.
    const qint64 off = countdown.End().msecsTo(Utc("2026-01-15T13:37:00"));
    QVERIFY2(qAbs(off) < 1000, qPrintable(LocalSeconds(countdown.End())));
}

TOLVANE_CORE_TEST_MAIN(CountdownTest)
#include "CountdownTest.moc"
