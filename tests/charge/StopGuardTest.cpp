/*
 * Steps the charge core by hand, with a fake clock, test-made answers and fed readings, to pin
 * down what follows a Stop. A refused Stop goes out again at each tick until an acceptance or a
 * Start ends that; an accepted Stop that the readings contradict earns a single further one.
 * Results are read from the count of sent commands, the notes and the last tip signalled. The open
 * command is answered before the next tick, so each count can be traced to one send.
 */
#include "CoreFixture.h"

// The Stop guard as the core runs it: a Stop is sent until the charger
// takes it, and checked by the readings after.
class StopGuardTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }
    void refusedStopIsSentUntilAccepted();
    void startEndsTheResending();
    void stillChargingAfterStopSendsOneMoreStop_data();
    void stillChargingAfterStopSendsOneMoreStop();
};

void StopGuardTest::refusedStopIsSentUntilAccepted()
{
    // Connected before the Stop, because the tip is read from the last signal caught and last()
    // needs at least one.
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommand(false, "HTTP 500");
    QCOMPARE(tips.last()[0].toString(),
        QStringLiteral("Stop not confirmed: HTTP 500. Trying again every 5 seconds."));
    core_->PollTick();
    QCOMPARE(Commands().count("alpha/stop"), 2);
    AnswerCommand(false);
    QVERIFY(notes_.notes.isEmpty()); // not yet half a minute
    // 31 seconds take the failure past the half minute after which it is reported; the ticks
    // before left the clock alone. The third Stop goes out at this same tick, so reporting does
    // not end the resending.
    clock_.Advance(31000);
    core_->PollTick();
    QCOMPARE(Commands().count("alpha/stop"), 3);
    const QString failed =
        "Charging could not be stopped: Stop failed: HTTP 500. Tolvane keeps trying.";
    QCOMPARE(notes_.notes, QStringList{failed});
    AnswerCommand(false);
    core_->PollTick();
    AnswerCommand(false);
    QCOMPARE(notes_.notes.size(), 1); // once, not per tick

    core_->PollTick();
    AnswerCommand(true);
    QCOMPARE(Commands().count("alpha/stop"), 5);
    QCOMPARE(tips.last()[0].toString(), QString());
    QCOMPARE(notes_.notes, (QStringList{failed, "Charging stopped"}));
    QCOMPARE(notes_.topics.last(), notes_.topics.first()); // in the failure's place
    core_->PollTick();
    QCOMPARE(Commands().count("alpha/stop"), 5); // confirmed: no more
}

void StopGuardTest::startEndsTheResending()
{
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommand(false, "HTTP 503");
    QVERIFY(!tips.last()[0].toString().isEmpty());
    // The refused Stop is already answered, so the Start alone is open. If resending went on, the
    // ticks below would stop the charge just begun.
    core_->Start();
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/start"});
    AnswerCommand(true);
    QCOMPARE(tips.last()[0].toString(), QString());
    core_->PollTick();
    core_->PollTick();
    QCOMPARE(Commands().count("alpha/stop"), 1);
}

void StopGuardTest::stillChargingAfterStopSendsOneMoreStop_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("note"); // empty: not charging, no more Stops
    QTest::newRow("current and power") << "16.0"
                                       << "3.7"
                                       << "Current 16.0 A.";
    QTest::newRow("current above 0") << "0.5"
                                     << "0"
                                     << "Current 0.5 A.";
    // A leading plus still counts as a plain number, and the note repeats the reading as written.
    QTest::newRow("power above 0") << "0"
                                   << "+1"
                                   << "Power +1 kW.";
    // Only plain numbers count as charging.
    QTest::newRow("both 0") << "0.0"
                            << "0" << QString();
    QTest::newRow("a unit") << "16 A"
                            << "0" << QString();
    QTest::newRow("an exponent") << "1e3"
                                 << "0" << QString();
    QTest::newRow("a bare point") << "5."
                                  << ".5" << QString();
    QTest::newRow("negative") << "-2"
                              << "0" << QString();
}

void StopGuardTest::stillChargingAfterStopSendsOneMoreStop()
{
    QFETCH(QString, current);
    QFETCH(QString, power);
    QFETCH(QString, note);
    const bool charging = !note.isEmpty();
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommand(true);
    for (int poll = 0; poll < 4; ++poll) {
        // The meter stays at 12.4, so the verdict rests on current and power alone. With 16.0 A
        // the count is 1 after poll 0, then 2 after polls 1, 2 and 3.
        PollWith({"230", current, power, "12.4"});
        // The second charging poll after the confirmed Stop sends one more, once.
        QCOMPARE(Commands().count("alpha/stop"), charging && poll >= 1 ? 2 : 1);
        // Just the extra Stop can be open here, as the first was accepted above.
        if (!OpenCommands().isEmpty())
            AnswerCommand(true);
    }
    QCOMPARE(
        notes_.notes, charging ? QStringList{"Still charging after Stop: " + note} : QStringList{});
    QCOMPARE(tips.last()[0].toString(),
        charging ? QStringLiteral("Still charging after Stop") : QString());
    if (!charging)
        return;
    // The mark goes when the readings drop to zero.
    PollWith({"230", "0.0", "0", "12.4"});
    QCOMPARE(tips.last()[0].toString(), QString());
}

TOLVANE_CORE_TEST_MAIN(StopGuardTest)
#include "StopGuardTest.moc"
