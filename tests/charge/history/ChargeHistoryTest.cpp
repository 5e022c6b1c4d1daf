/*
 * Replays short scripts of commands and readings against a charge history and checks which
 * sessions, samples and notes come out. A script's times are seconds after a fixed origin, and its
 * readings give current, power and meter in that order, with a step added per poll where one is
 * written. The table test turns the sessions into one line of text, then reads the database afresh
 * and expects the same line, so memory and file are held to one result. The other two tests look
 * at the minute samples and at what idle polling leaves on disk.
 */
#include "HistoryScript.h"
#include "support/TestMain.h"

#include "charge/history/HistoryStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Fixed in UTC, so the offsets in the scripts and in the expected texts do not depend on the local
// time zone.
const QDateTime Origin(QDate(2025, 3, 1), QTime(21, 0), Qt::UTC);

// "S-E reason kWh min [gaps]", seconds after the origin, oldest first.
QString Describe(const QList<SessionRecord>& newestFirst)
{
    QStringList parts;
    // The list comes newest first; walking it backwards lets the expected text follow the script's
    // order. A session still open shows "open" for its end and "-" for its reason.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        const SessionRecord& s = *it;
        QString text =
            QStringLiteral("%1-%2 %3 %4 kWh %5 min")
                .arg(Origin.secsTo(s.start))
                .arg(s.open() ? QStringLiteral("open") : QString::number(Origin.secsTo(s.end)))
                .arg(s.endedBy ? EndReasonCode(*s.endedBy) : QStringLiteral("-"))
                .arg(s.energyKwh, 0, 'f', 2)
                .arg(s.ChargingMinutes());
        if (s.gaps)
            text += QStringLiteral(" gaps");
        parts << text;
    }
    return parts.join(QStringLiteral(" | "));
}

// The note gives local time: a Start at offset 0 is 21:00 UTC, which reads 22:00 in a zone one
// hour ahead, such as Berlin in winter.
const QString NotCharging = QStringLiteral(
    "Not charging: Start was accepted at 22:00, but no current flows. The car may be full, "
    "unplugged or waiting for its own schedule.");

} // namespace

class ChargeHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void sessions_data();
    void sessions();
    void samplesKeepPausesAndStopAtTheEnd();
    void idlePollsWriteNothing();
};

void ChargeHistoryTest::sessions_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("cleared");

    // With a poll every five seconds, 5-300 is 60 readings, from 10 to 10.885; the zero reading at
    // 305 brings the meter to 10.9, hence 0.90 kWh. After a Start the session counts from the
    // Start, not from the first current, and it ends at the first zero reading, not at the Stop.
    QTest::newRow("Start, Stop, then zero")
        << "start 0; polls 5-300 16 11 10+0.015; stop 302; poll 305 0 0 10.9"
        << "0-305 stop 0.90 kWh 5 min" << QStringList() << 0;
    // Without a Start the session is dated back to the first of the two readings, here 5.
    QTest::newRow("readings above zero twice open it")
        << "poll 0 0 0 5; polls 5-120 16 11 5+0.015; stop 121 timer; poll 125 0 0 5.36"
        << "5-125 timer 0.36 kWh 2 min" << QStringList() << 0;
    QTest::newRow("the two opening readings either side of a minute: one session")
        << "poll 55 16 11 5; polls 60-180 16 11 5+0.015; stop 181; poll 185 0 0 5.4"
        << "55-185 stop 0.40 kWh 2 min" << QStringList() << 0;
    QTest::newRow("one reading above zero is not a session")
        << "poll 5 16 11 5; poll 10 0 0 5; poll 15 16 11 5; poll 20 0 0 5"
        << "" << QStringList() << 0;
    QTest::newRow("a failed poll breaks the row")
        << "poll 5 16 11 5; poll 10 ? ? ?; poll 15 ? 11 5; poll 20 ? ? 5"
        << "" << QStringList() << 0;
    QTest::newRow("power alone opens it")
        << "polls 0-60 ? 11 7+0.02; stop 61 energy-limit; poll 65 ? 0 7.26"
        << "0-65 energy-limit 0.26 kWh 1 min" << QStringList() << 0;
    // Zero from 305 to 905 is exactly 600 seconds. The end is then set back to 305, where the
    // current ceased, so the wait is not part of the session.
    QTest::newRow("ten minutes of zero: the charger stopped")
        << "polls 0-300 16 11 20+0.015; polls 305-905 0 0 20.9"
        << "0-305 charger-stopped 0.90 kWh 5 min"
        << QStringList{"Charging ended: 0.9 kWh in 5 min. The charger stopped by itself."} << 0;
    QTest::newRow("nine and a half minutes of zero: still open")
        << "polls 0-300 16 11 20+0.015; polls 305-875 0 0 20.9"
        << "0-open - 0.90 kWh 5 min" << QStringList() << 0;
    QTest::newRow("a pause under ten minutes stays one session")
        << "polls 0-120 16 11 1+0.015; polls 125-660 0 0 1.375; polls 665-720 16 11 1.375+0.015;"
           "stop 721; poll 725 0 0 1.55"
        << "0-725 stop 0.55 kWh 3 min" << QStringList() << 0;
    // The reason given with the Stop is kept until the session closes, 34 seconds later.
    QTest::newRow("Stop waits for a poll reading zero")
        << "start 0; polls 5-30 16 11 0+0.015; stop 31 stop-time; polls 35-60 16 11 0.5;"
           "poll 65 0 0 0.6"
        << "0-65 stop-time 0.60 kWh 1 min" << QStringList() << 0;
    // The zero at 125 would have closed the session had the Stop still been waiting; after the new
    // Start it is a mere pause.
    QTest::newRow("a Start cancels a Stop still waiting")
        << "polls 0-60 16 11 1; stop 61; poll 65 16 11 1; start 66; polls 70-120 16 11 1;"
           "poll 125 0 0 1.05"
        << "0-open - 0.05 kWh 2 min" << QStringList() << 0;
    // The reading at 300 begins a sixth minute that was not yet recorded, so the first session
    // ends at 295: 59 steps of 0.02 make 1.18 kWh. The second is counted from its own first
    // reading, 20 to 20.8.
    QTest::newRow("a restart mid-session closes it at its last record")
        << "polls 0-300 16 11 10+0.02; restart 400; polls 405-600 16 11 20+0.02; stop 601;"
           "poll 605 0 0 20.8"
        << "0-295 not-running 1.18 kWh 5 min | 405-605 stop 0.80 kWh 3 min" << QStringList() << 0;
    QTest::newRow("a restart before the first minute keeps nothing of it")
        << "start 0; polls 5-40 16 11 10; restart 400"
        << "" << QStringList() << 0;
    // 10 to 10.6 gives 0.6 kWh, and 0.1 to 0.7 after the reset another 0.6. The first reading
    // after the drop is a new base and adds nothing itself.
    QTest::newRow("a meter reset keeps what was added")
        << "polls 0-60 16 11 10+0.05; polls 65-120 16 11 0.1+0.05; stop 121; poll 125 0 0 0.7"
        << "0-125 stop 1.20 kWh 2 min" << QStringList() << 0;
    // The meter's plausible steps, as the energy limit counts them.
    QTest::newRow("a single low reading is a glitch, written as a gap")
        << "start 0; polls 5-60 16 11 50+0.015; poll 65 16 11 0; polls 70-120 16 11 50.2+0.015;"
           "stop 121; poll 125 0 0 50.4"
        << "0-125 stop 0.40 kWh 2 min gaps" << QStringList() << 0;
    QTest::newRow("a single high reading is a glitch")
        << "start 0; polls 5-60 16 11 50+0.015; poll 65 16 11 9999; polls 70-120 16 11 50.2+0.015;"
           "stop 121; poll 125 0 0 50.4"
        << "0-125 stop 0.40 kWh 2 min gaps" << QStringList() << 0;
    // 0.165 kWh up to the drop and 0.215 after it make 0.38.
    QTest::newRow("a reset the next reading confirms")
        << "start 0; polls 5-60 16 11 50+0.015; polls 65-120 16 11 0+0.015; stop 121;"
           "poll 125 0 0 0.215"
        << "0-125 stop 0.38 kWh 2 min" << QStringList() << 0;
    // Unlike a drop, a confirmed jump upwards counts in full: 60.23 less 50.
    QTest::newRow("a jump the next reading confirms")
        << "start 0; polls 5-60 16 11 50+0.015; polls 65-120 16 11 60+0.015; stop 121;"
           "poll 125 0 0 60.23"
        << "0-125 stop 10.23 kWh 2 min" << QStringList() << 0;
    // The next meter reading that succeeds makes up for the missed ones, 11 less 10, and a missing
    // energy value alone marks no gap.
    QTest::newRow("energy that fails leaves the count")
        << "polls 0-60 16 11 10+0.05; polls 65-120 16 11 ?; stop 121; poll 125 0 0 11"
        << "0-125 stop 1.00 kWh 2 min" << QStringList() << 0;
    // The readings on either side, at 60 and 135, are 75 seconds apart; in the next row they are
    // exactly 60 apart, which is still allowed.
    QTest::newRow("readings missing for over a minute")
        << "polls 0-60 16 11 1+0.01; polls 65-130 ? ? ?; polls 135-200 16 11 1.5+0.01; stop 201;"
           "poll 205 0 0 1.63"
        << "0-205 stop 0.63 kWh 3 min gaps" << QStringList() << 0;
    QTest::newRow("readings missing for a minute are no gap")
        << "polls 0-60 16 11 1; polls 65-115 ? ? ?; polls 120-200 16 11 1.3; stop 201;"
           "poll 205 0 0 1.35"
        << "0-205 stop 0.35 kWh 3 min" << QStringList() << 0;
    QTest::newRow("a Start that starts nothing is not kept") << "start 0; polls 5-700 0 0 4"
                                                             << "" << QStringList{NotCharging} << 0;
    // About a minute without current is too soon for the note, and the Stop ends the wait for it.
    QTest::newRow("a Start that starts nothing, then Stop")
        << "start 0; polls 5-60 0 0 4; stop 61; poll 65 0 0 4"
        << "" << QStringList() << 0;
    // The session still dates from the Start at 0, but its 3 minutes leave out the time before
    // current flowed.
    QTest::newRow("Not charging, once, and current clears it")
        << "start 0; polls 5-150 0 0 4; polls 155-300 16 11 4+0.02; stop 301; poll 305 0 0 4.6"
        << "0-305 stop 0.60 kWh 3 min" << QStringList{NotCharging} << 1;
    QTest::newRow("failed polls say nothing about a Start") << "start 0; polls 5-300 ? ? ?"
                                                            << "" << QStringList() << 0;
    QTest::newRow("a Stop with no session does nothing") << "stop 0; poll 5 0 0 1; poll 10 16 11 1"
                                                         << "" << QStringList() << 0;
}

void ChargeHistoryTest::sessions()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(QStringList, notes);
    QFETCH(int, cleared);
    // Declared before the story, so destroyed after it; the database has a relative name and needs
    // this directory throughout.
    TestSupport::TempWorkDir dir;
    HistoryScript story(QStringLiteral("history.sqlite"), Origin);
    story.Run(script);
    QCOMPARE(Describe(story.History().Sessions()), expected);
    QCOMPARE(story.Notes(), notes);
    QCOMPARE(story.Cleared(), cleared);
    QCOMPARE(story.History().Problem(), QString());
    // A session still under way has no final record to compare with the file.
    if (story.History().SessionOpen())
        return;
    // No session kept, no file made.
    if (expected.isEmpty() && !QFileInfo::exists(QStringLiteral("history.sqlite")))
        return;
    // What the file holds, read afresh, is what the history said.
    HistoryStore file(QStringLiteral("history.sqlite"));
    // A second store on the same file, opened while the history still lives, sees only what was
    // really written.
    QVERIFY(file.OpenForReading());
    QCOMPARE(Describe(file.Sessions()), expected);
}

void ChargeHistoryTest::samplesKeepPausesAndStopAtTheEnd()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(QStringLiteral("history.sqlite"), Origin);
    // Three minutes at 11 kW, a three-minute pause, two minutes at 7 kW, then
    // the charger stops.
    story.Run(
        "polls 0-175 16 11 10+0.015; polls 180-355 0 0 10.525; polls 360-475 10 7 10.525+0.01;"
        "polls 480-1100 0 0 10.755");
    const QList<SessionRecord> sessions = story.History().Sessions();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].end, Origin.addSecs(480));
    QCOMPARE(sessions[0].peakKw, 11.0);
    const QList<SampleRecord> samples = story.History().Samples(sessions[0].id);
    QStringList means;
    for (const SampleRecord& s : samples) {
        // The number of means gathered so far is the sample's index, so a skipped or doubled
        // minute fails here.
        QCOMPARE(s.utc, Origin.addSecs(60 * means.size()));
        means << QString::number(*s.meanKw);
    }
    // Polls run on to 1100, yet there are eight samples, for minutes 0 to 7: the zeros after the
    // end at 480 leave none, while those of the pause are kept.
    QCOMPARE(means, QStringList({"11", "11", "11", "0", "0", "0", "7", "7"}));
    QCOMPARE(samples.constLast().energyKwh.value_or(-1), sessions[0].energyKwh);
    // Minute 2 is the last before the pause and minute 6 the first after it, so the meter must
    // have moved on.
    QVERIFY(*samples[2].energyKwh < *samples[6].energyKwh);
}

void ChargeHistoryTest::idlePollsWriteNothing()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(QStringLiteral("history.sqlite"), Origin);
    story.Run("polls 0-120 16 11 1+0.01; stop 121; poll 125 0 0 2");
    // Size and time of change, for the database and for SQLite's write-ahead log, since a write
    // may reach the log alone.
    auto state = [] {
        QStringList files;
        for (const char* name : {"history.sqlite", "history.sqlite-wal"}) {
            const QFileInfo info(QString::fromLatin1(name));
            files << QStringLiteral("%1 %2 %3")
                         .arg(name)
                         .arg(info.size())
                         .arg(info.lastModified().toMSecsSinceEpoch());
        }
        return files;
    };
    const QStringList before = state();
    // Attached after the first session has closed, so it counts just the signals of the idle
    // stretch.
    QSignalSpy changed(&story.History(), &ChargeHistory::Changed);
    // Two idle days of polls, failed and zero ones, and a single spike.
    story.Run(
        "polls 130-86400 0 0 2; polls 86405-172800 ? ? ?; poll 172805 16 11 2; poll 172810 0 0 2");
    QCOMPARE(state(), before);
    QCOMPARE(changed.size(), 0);
}

TOLVANE_CORE_TEST_MAIN(ChargeHistoryTest)
#include "ChargeHistoryTest.moc"
