/*
 * Runs a charge limited by minutes through ChargeControl, from the Start to the Stop, across a
 * sleep, a restart and a charger that does not answer. Time passes by moving the fixture's clock;
 * the minute timer's timeout and the polls are then set off by hand, so a test must advance the
 * clock before it ticks. Most tests set the charger, start the limit and answer that command
 * first; the restart test writes countdown.txt and resumes from it instead. Results are read from
 * the signals, the commands sent, the notes and that file.
 */
#include "CoreFixture.h"

#include "config/CountdownFile.h"

#include <QFile>
#include <QTimer>

// QObject has to stay the first base, as moc requires; the fixture comes second.
class MinutesLimitTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around every data row, not just every test function, so no
    // row inherits a charge or a note from the one before.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }
    void countsDownAndStopsCharging_data();
    void countsDownAndStopsCharging();
    void sleepDoesNotStretchTheCharge();
    void quietHourAnnouncesOnlyTheMinutes();
    void resumesAtStartUp_data();
    void resumesAtStartUp();
    void unreachableChargerIsToldOnce();
};

void MinutesLimitTest::countsDownAndStopsCharging_data()
{
    QTest::addColumn<int>("minutes");
    // The number and its text go to StartLimit separately, so these rows check that the text is
    // shown as typed, not how it is parsed.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("figures"); // after each minute's tick; the last one stops
    QTest::newRow("2") << 2 << "2" << QStringList{"1", "0"};
    QTest::newRow("blank before") << 60 << " 60" << QStringList{"59"};
    QTest::newRow("hex") << 60 << "$3C" << QStringList{"59"};
    QTest::newRow("0 stops at the first tick") << 0 << "0" << QStringList{"0"};
    // The end already lies three minutes back, yet the first tick only shows 0 and leaves the
    // timer running; the second one stops. A limit of 0 stops at its first tick.
    QTest::newRow("negative: red 0, then stop") << -3 << "-3" << QStringList{"0", "0"};
}

void MinutesLimitTest::countsDownAndStopsCharging()
{
    QFETCH(int, minutes);
    QFETCH(QString, typed);
    QFETCH(QStringList, figures);
    QSignalSpy figure(core_.get(), &ChargeControl::FigureShown);
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    QSignalSpy shown(core_.get(), &ChargeControl::MinutesLeftShown);
    // Rows below 60 list their figures down to the Stop. The 60-minute rows list just the first
    // tick, 59, after which the charge must still be running.
    const bool stopsAtLast = minutes < 60;
    core_->SetCharger({"alpha", "pa"});
    PollWith({"230", "0", "0", "12.4"}); // the energy the note tells

    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, minutes, 0, {}}, typed);
    AnswerCommand(true);
    QCOMPARE(Commands(), QStringList{"alpha/start"});
    QVERIFY(core_->MinuteClock()->isActive());
    // As typed, in the colour it had, until the first tick.
    QCOMPARE(LastFigure(figure), typed + "|Keep|");
    QVERIFY(LoadCharge() && LoadCharge()->end);
    // Copied now, because countdown.txt is gone by the time the note with this time is compared.
    const QDateTime end = *LoadCharge()->end;
    QCOMPARE(tips.last()[0].toString(), "Charging stops at " + LocalTime(end));

    for (int tick = 0; tick < figures.size(); ++tick) {
        // The timeout carries no time of its own: without this step the figure would not go down.
        clock_.Advance(Minute);
        TestSupport::FireTimeout(core_->MinuteClock());
        const QString tone = figures[tick] == "0" ? "Red" : "Green";
        QCOMPARE(LastFigure(figure), figures[tick] + '|' + tone + "|Minutes left " + figures[tick]);
        QCOMPARE(shown.last()[0].toInt(), figures[tick].toInt());
        // For the row "2", the tick at index 0 shows 1 and goes on; the one at index 1 shows 0,
        // stops the timer and sends the Stop.
        const bool stops = tick + 1 == figures.size() && stopsAtLast;
        QCOMPARE(core_->MinuteClock()->isActive(), !stops);
        QCOMPARE(Commands(),
            stops ? (QStringList{"alpha/start", "alpha/stop"}) : QStringList{"alpha/start"});
    }
    if (!stopsAtLast)
        return;
    // The file and the note are checked only after this answer, since the Stop has to be accepted
    // first.
    AnswerCommand(true);
    QVERIFY(!QFile::exists("countdown.txt"));
    // Once the charger has taken the Stop, with the energy of the last reading.
    const QStringList stopped{
        QStringLiteral("Charging stopped: The timer ran out at %1. Energy: 12.4 kWh.")
            .arg(LocalTime(end))};
    QCOMPARE(notes_.notes, stopped);
    core_->PollTick();
    PollWith({"230", "0", "0", "12.4"});
    QCOMPARE(notes_.notes, stopped); // once, not per poll
}

void MinutesLimitTest::sleepDoesNotStretchTheCharge()
{
    QSignalSpy figure(core_.get(), &ChargeControl::FigureShown);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 60, 0, {}}, "60");
    AnswerCommand(true);
    // A late minute tick, after a sleep of half an hour: the real minutes left.
    clock_.Advance(30 * Minute + 30000);
    // 30.5 of 60 minutes are gone and 29.5 are left; the figure says 30, so a begun minute counts
    // as a whole one.
    TestSupport::FireTimeout(core_->MinuteClock());
    QCOMPARE(LastFigure(figure), QStringLiteral("30|Green|Minutes left 30"));
    // Asleep past the end: the first poll tick after waking stops charging.
    clock_.Advance(31 * Minute);
    // Now 61.5 minutes have passed, 1.5 more than the limit. The minute timer is not fired here,
    // so the poll alone has to find the end.
    core_->PollTick();
    QCOMPARE(Commands(), (QStringList{"alpha/start", "alpha/stop"}));
    QCOMPARE(LastFigure(figure), QStringLiteral("0|Red|Minutes left 0"));
    QVERIFY(!core_->MinuteClock()->isActive());
}

// The strip's tooltip and the tray are worked out again at each announced
// change: a countdown with nothing else happening changes once a minute,
// not at each of the minute's twelve polls.
void MinutesLimitTest::quietHourAnnouncesOnlyTheMinutes()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 90, 0, {}}, "90");
    AnswerCommand(true);
    // Watched only from here on, so that the changes announced by the start itself are not
    // counted.
    QSignalSpy changes(core_.get(), &ChargeControl::ChargesChanged);
    for (int minute = 0; minute < 60; ++minute) {
        // Twelve polls of 5 seconds make up the minute that the timeout below then reports; sixty
        // rounds take the 90 minutes down to 30.
        for (int poll = 0; poll < 12; ++poll) {
            clock_.Advance(5000);
            core_->PollTick();
        }
        TestSupport::FireTimeout(core_->MinuteClock());
    }
    QCOMPARE(core_->LimitCountdown().MinutesLeft(), 30);
    // A poll may see the new minute just before the minute's tick does.
    QVERIFY2(changes.count() <= 2 * 60, qPrintable(QString::number(changes.count())));
    QVERIFY(Commands() == QStringList{"alpha/start"});
}

void MinutesLimitTest::resumesAtStartUp_data()
{
    QTest::addColumn<QByteArray>("saved"); // the file's content; "+N" / "-N": minutes from now
    QTest::addColumn<QString>("figure"); // empty: none shown
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("end ahead") << QByteArray("+42") << "42|Green|Minutes left 42" << QStringList{};
    QTest::newRow("end passed") << QByteArray("-5") << "0|Red|Minutes left 0"
                                << QStringList{"alpha/pa/stop"};
    QTest::newRow("no file") << QByteArray() << "" << QStringList{};
    // What cannot be read may have been a running limit: stopped, to be safe.
    QTest::newRow("corrupt file") << QByteArray("tomorrow") << "" << QStringList{"alpha/pa/stop"};
}

void MinutesLimitTest::resumesAtStartUp()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, figure);
    QFETCH(QStringList, sent);
    QDateTime end;
    // The sign marks a row as an offset and is also read by toInt: "-5" saves an end five minutes
    // before now. Other text is written to the file raw, and an empty value writes no file.
    if (saved.startsWith('+') || saved.startsWith('-')) {
        end = clock_.NowUtc().addMSecs(saved.toInt() * Minute);
        SaveCountdownEnd(end);
    } else if (!saved.isEmpty()) {
        QFile file("countdown.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(saved);
    }
    QSignalSpy figures(core_.get(), &ChargeControl::FigureShown);
    QSignalSpy shown(core_.get(), &ChargeControl::MinutesLeftShown);
    // The charger comes before the resume: the Stop expected for a passed or unreadable end
    // carries its PIN, "pa".
    core_->SetCharger({"alpha", "pa"});
    core_->ResumeSaved();
    QCOMPARE(OpenCommands(), sent);
    QCOMPARE(LastFigure(figures), figure);
    const bool ahead = saved.startsWith('+');
    QCOMPARE(core_->MinuteClock()->isActive(), ahead);
    QCOMPARE(core_->LimitCountdown().Running(), ahead);
    // Exactly the 42 minutes pass, so reaching the end must be enough for the poll to stop the
    // charge.
    if (ahead) {
        QCOMPARE(shown.last()[0].toInt(), 42);
        clock_.Advance(42 * Minute);
        core_->PollTick();
        QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    } else if (!sent.isEmpty()) {
        AnswerCommand(true);
        QVERIFY(!QFile::exists("countdown.txt"));
        // An end is set only in the rows with an offset, so its validity picks the note: the timer
        // ran out, or the file could not be read.
        QCOMPARE(notes_.notes,
            QStringList{end.isValid()
                    ? QStringLiteral(
                          "Charging stopped: The timer ran out at %1, while Tolvane was closed.")
                          .arg(LocalTime(end))
                    : QStringLiteral("Charging stopped: The saved limit could not be read; "
                                     "charging was stopped to be safe.")});
    }
}

void MinutesLimitTest::unreachableChargerIsToldOnce()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 30, 0, {}}, "30");
    AnswerCommand(true);
    const ServiceAnswer gateway = Refused("HTTP 502");
    const QList<ServiceAnswer> unreachable(4, gateway);
    // The first failed poll. The second comes 30 seconds later and is still kept quiet; the third,
    // 61 seconds after the first, brings the note, and the fourth must not repeat it.
    PollWith(unreachable);
    clock_.Advance(30000);
    PollWith(unreachable);
    QVERIFY(notes_.notes.isEmpty());
    clock_.Advance(31000);
    PollWith(unreachable);
    PollWith(unreachable);
    QCOMPARE(notes_.notes,
        QStringList{"Charger unreachable: The timed charge cannot be watched: HTTP 502."});
    // One good answer among the four is enough to count as reachable, and the second such poll
    // adds no further note.
    const QList<ServiceAnswer> voltageOnly{{true, "230", {}}, gateway, gateway, gateway};
    PollWith(voltageOnly);
    PollWith(voltageOnly);
    QCOMPARE(notes_.notes,
        (QStringList{"Charger unreachable: The timed charge cannot be watched: HTTP 502.",
            "Charger reachable again"}));
    QCOMPARE(notes_.topics.last(), notes_.topics.first()); // in its place on the desktop
}

TOLVANE_CORE_TEST_MAIN(MinutesLimitTest)
#include "MinutesLimitTest.moc"
