/*
 * Drives ChargeControl through charges, failures and program restarts, using the fixture's clock,
 * request log and list of notes. A typical test names a charger, gives a command or a limit,
 * answers it, moves the clock, runs a tick or a poll and compares the commands still open. NewCore
 * plays a kill and a fresh start: the clock, the log and the notes outlive it, while the charge
 * itself has to come back from countdown.txt. Commands are answered oldest first, so a Start must
 * be answered before the Stop that follows it can be.
 */
#include "CoreFixture.h"

#include "charge/history/ChargeHistory.h"
#include "config/CountdownFile.h"
#include "config/Tariff.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

// QObject has to stay the first base, since moc requires it with multiple inheritance. The fixture
// is a private base, so its members are used here like the test's own.
class ChargeControlTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stopStaysOwedUntilConfirmed_data();
    void stopStaysOwedUntilConfirmed();
    void stopAndLimitBelongToTheirCharger();
    void wrongWallClockNeverStretchesTheCharge_data();
    void wrongWallClockNeverStretchesTheCharge();
    void endBeyondAnyCountdownIsCorrupt();
    void savedWorkWaitsForACharger_data();
    void savedWorkWaitsForACharger();
    void nothingGoesOutWithoutChargerOrPin();
    void emptyAnswerShowsWhy_data();
    void emptyAnswerShowsWhy();
    void energyLimitCountsFromTheAcceptedStart_data();
    void energyLimitCountsFromTheAcceptedStart();
    void energyLimitSurvivesARestart_data();
    void energyLimitSurvivesARestart();
    void stopTimeLimit_data();
    void stopTimeLimit();
    void startByHandEndsALimit();
    void limitNeverCountsBlind_data();
    void limitNeverCountsBlind();
    void unreadableSavedLimitStopsToBeSafe_data();
    void unreadableSavedLimitStopsToBeSafe();
    void energyTipSaysTheSessionsCostSoFar();
};

void ChargeControlTest::init()
{
    SetUp();
}

void ChargeControlTest::cleanup()
{
    // TearDown also fails a test that left anything in the reports, so a failure shown in cleanup
    // can come from the test body.
    TearDown();
}

void ChargeControlTest::stopStaysOwedUntilConfirmed_data()
{
    QTest::addColumn<bool>("byTimer");
    QTest::addColumn<int>("refusals"); // before the program is killed
    QTest::addColumn<QString>("note"); // once the restarted program's Stop is taken
    const QString earlier =
        "Charging stopped: The Stop Tolvane could not deliver before it closed has been taken.";
    QTest::newRow("Stop button, refused") << false << 1 << earlier;
    QTest::newRow("Stop button, refused twice") << false << 2 << earlier;
    // %1 is the timer's end in local time, known only once the test has started the countdown.
    QTest::newRow("timer's end, refused")
        << true << 1 << "Charging stopped: The timer ran out at %1.";
    QTest::newRow("Stop button, taken") << false << 0 << "";
}

void ChargeControlTest::stopStaysOwedUntilConfirmed()
{
    QFETCH(bool, byTimer);
    QFETCH(int, refusals);
    QFETCH(QString, note);
    core_->SetCharger({"alpha", "pa"});
    QString end;
    if (byTimer) {
        // A limit of one minute. Its Start must be answered first, or the Stop would not be the
        // oldest open command later on.
        core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 1, 0, {}}, "1");
        AnswerCommand(true);
        // Read while the countdown still runs, because the note that comes after the restart is
        // expected to give this time.
        end = LocalTime(core_->LimitCountdown().End());
        clock_.Advance(Minute);
        TestSupport::FireTimeout(core_->MinuteClock());
    } else {
        core_->Stop();
    }
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    // With two refusals the first answers the original Stop, and the tick then has to send it
    // again. AnswerCommand fails the test when no command is open, so a missing repeat shows up
    // here.
    for (int refusal = 0; refusal < refusals; ++refusal) {
        if (refusal > 0)
            core_->PollTick(); // sent again at the next tick
        AnswerCommand(false);
    }
    if (refusals == 0)
        AnswerCommand(true);
    // What must still be stopped is on disk until the charger takes it.
    const std::optional<SavedCharge> saved = LoadCharge();
    QCOMPARE(saved.has_value(), refusals > 0);
    if (saved) {
        QCOMPARE(saved->charger, QStringLiteral("alpha"));
        // The cause is stored along with the Stop, and the note after the restart depends on it:
        // the timer's end for "limit", the undelivered Stop for "button".
        QCOMPARE(saved->stopOwed, QString(byTimer ? "limit" : "button"));
        // The countdown is over, so no end may be left that could run again after the restart. The
        // Stop alone is still owed.
        QVERIFY(!saved->end);
    }

    // Killed; started again, with the keyring's PIN.
    NewCore();
    core_->SetCharger({"alpha", "pa"});
    core_->ResumeSaved();
    if (refusals == 0) {
        QVERIFY(OpenCommands().isEmpty());
        return;
    }
    // The PIN is the one given to SetCharger. The fixture's lookup would have given
    // "pin-of-alpha", so this also shows that the configured charger's own PIN goes first.
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"}); // at once, not at a tick
    AnswerCommand(true);
    QVERIFY(!QFile::exists("countdown.txt"));
    QCOMPARE(core_->StopUnconfirmed(), false);
    if (byTimer)
        note = note.arg(end);
    // The list was not cleared by the restart, so this also proves that neither the refusals nor
    // the kill raised a note of their own.
    QCOMPARE(notes_.notes, note.isEmpty() ? QStringList{} : QStringList{note});
}

void ChargeControlTest::stopAndLimitBelongToTheirCharger()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 2, 0, {}}, "2");
    AnswerCommand(true);
    QCOMPARE(LoadCharge()->charger, QStringLiteral("alpha"));
    // Settings -> beta -> OK: the timed charge stays alpha's.
    core_->SetCharger({"beta", "pb"});
    // One of the two minutes has passed, with beta configured. Writing the file anew at this point
    // must not put beta's name on alpha's charge.
    clock_.Advance(Minute);
    TestSupport::FireTimeout(core_->MinuteClock());
    QCOMPARE(LoadCharge()->charger, QStringLiteral("alpha"));
    clock_.Advance(Minute);
    TestSupport::FireTimeout(core_->MinuteClock());
    // The running core still uses "pa", the PIN alpha had when the charge began, and not beta's
    // "pb".
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    AnswerCommand(false, "HTTP 503");
    core_->PollTick();
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    // Killed during the retries: the next start still stops alpha, with its
    // own PIN, though the settings now name beta.
    NewCore();
    core_->SetCharger({"beta", "pb"});
    core_->ResumeSaved();
    // The new core was never given "pa", so alpha's PIN has to come from the lookup that NewCore
    // installs.
    QCOMPARE(OpenCommands(), QStringList{"alpha/pin-of-alpha/stop"});
    AnswerCommand(true);
    // The log spans both program runs: the Start, the Stop refused with 503, its repeat that the
    // kill left unanswered, and the Stop of the restarted program.
    QCOMPARE(Commands(), (QStringList{"alpha/start", "alpha/stop", "alpha/stop", "alpha/stop"}));
    QVERIFY(!QFile::exists("countdown.txt"));
}

void ChargeControlTest::wrongWallClockNeverStretchesTheCharge_data()
{
    QTest::addColumn<qint64>("wallSetMs"); // after 10 minutes of a 60-minute charge
    QTest::addColumn<bool>("reboot"); // killed and started again after a reboot
    QTest::addColumn<int>("minutesLeft"); // shown after the correction
    // Ten of the 60 minutes are used, so 50 are left by elapsed time. The shorter of the two views
    // wins: an hour forward puts the wall clock past the end (0), 20 minutes forward leaves 30,
    // and an hour back would read 110 but must stay at 50.
    QTest::newRow("set forward an hour") << 60 * Minute << false << 0;
    QTest::newRow("set forward 20 minutes") << 20 * Minute << false << 30;
    QTest::newRow("set back an hour") << -60 * Minute << false << 50;
    QTest::newRow("set back, then a restart of the machine") << -60 * Minute << true << 50;
}

void ChargeControlTest::wrongWallClockNeverStretchesTheCharge()
{
    QFETCH(qint64, wallSetMs);
    QFETCH(bool, reboot);
    QFETCH(int, minutesLeft);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 60, 0, {}}, "60");
    AnswerCommand(true);
    clock_.Advance(10 * Minute);
    clock_.SetWall(wallSetMs);
    // One tick after the jump has to be enough to notice it and correct the time left.
    core_->PollTick();
    if (minutesLeft == 0) {
        // The end has already passed by the corrected clock, so the Stop goes out at this tick and
        // nothing is left to count.
        QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
        return;
    }
    QCOMPARE(core_->LimitCountdown().MinutesLeft(), minutesLeft);
    QVERIFY(OpenCommands().isEmpty());
    if (reboot) {
        clock_.Reboot();
        NewCore();
        core_->SetCharger({"alpha", "pa"});
        core_->ResumeSaved();
        // The file's end was put right when the clock went back: the wall
        // clock alone now says the same.
        QCOMPARE(core_->LimitCountdown().MinutesLeft(), minutesLeft);
    }
    // Moves the clock exactly to the corrected end. In the rows set back by an hour the Stop is
    // due after 50 more minutes, not after 110.
    clock_.Advance(minutesLeft * Minute);
    core_->PollTick();
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
}

// The longest countdown is 2147483647 minutes, about 4083 years. Counted from the test clock's
// 2026 it ends long before the year 9999, so an end that far ahead can't have come from the field.
void ChargeControlTest::endBeyondAnyCountdownIsCorrupt()
{
    // Year 9999: further ahead than the longest countdown the field starts.
    QFile file("countdown.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("9999-12-31T23:59:00.000Z\n");
    file.close();
    QSignalSpy figures(core_.get(), &ChargeControl::FigureShown);
    core_->SetCharger({"alpha", "pa"});
    core_->ResumeSaved();
    // Such an end is dropped altogether: no countdown, no figure, and no Stop either.
    QVERIFY(!core_->LimitCountdown().Running());
    QVERIFY(figures.isEmpty());
    QVERIFY(Commands().isEmpty());

    // The longest one the field starts counts down, and its figure fits.
    core_->StartLimit(
        ChargeLimit{ChargeLimit::Kind::Minutes, std::numeric_limits<int>::max(), 0, {}},
        "2147483647");
    // The Start is still unanswered, yet the countdown already runs with its full length.
    QCOMPARE(core_->LimitCountdown().MinutesLeft(), std::numeric_limits<int>::max());
}

void ChargeControlTest::savedWorkWaitsForACharger_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("atStart"); // commands before any settings
    QTest::addColumn<QStringList>("afterSettings"); // once the settings name "alpha"
    // The first format is a bare end time without a charger, so a Stop that is due has nowhere to
    // go until the settings name one.
    QTest::newRow("first format, end passed") << QByteArray("2026-12-15T19:00:00.000Z\n")
                                              << QStringList{} << QStringList{"alpha/pa/stop"};
    QTest::newRow("first format, end ahead")
        << QByteArray("2026-12-15T21:00:00.000Z\n") << QStringList{} << QStringList{};
    // This file names gamma, so its Stop needs no settings. The second list is the same because
    // that Stop is still open and alpha, once configured, gets none.
    QTest::newRow("names its charger")
        << QByteArray("tolvane-charge 2\ncharger=gamma\nstop=button\n")
        << QStringList{"gamma/pin-of-gamma/stop"} << QStringList{"gamma/pin-of-gamma/stop"};
}

void ChargeControlTest::savedWorkWaitsForACharger()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, atStart);
    QFETCH(QStringList, afterSettings);
    QFile saved("countdown.txt");
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write(file);
    saved.close();
    // No config.txt: the settings dialog opens, nothing is configured yet.
    core_->ResumeSaved();
    QCOMPARE(OpenCommands(), atStart);
    core_->SetCharger({"alpha", "pa"});
    // Naming the charger is enough to release the waiting Stop. No further ResumeSaved or tick
    // comes in between.
    QCOMPARE(OpenCommands(), afterSettings);
}

void ChargeControlTest::nothingGoesOutWithoutChargerOrPin()
{
    core_->Poll();
    core_->Start();
    core_->Stop();
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 5, 0, {}}, "5");
    // The log holds readings as well as commands, so an empty one means that not even a poll was
    // asked.
    QVERIFY(log_.empty());
    // Known charger, PIN still being read from the keyring.
    core_->SetCharger({"alpha", ""}, false);
    core_->Poll();
    QVERIFY(log_.empty());
    core_->SetCharger({"alpha", "pa"});
    core_->Poll();
    // Exactly one request: the first step of this poll. Had an earlier Poll, Start, Stop or limit
    // been queued while the charger or its PIN was missing, it would show up here too.
    QCOMPARE(log_.size(), std::size_t(1));
    QCOMPARE(log_[0].charger, QStringLiteral("alpha"));
    QCOMPARE(log_[0].pin, QStringLiteral("pa"));
}

void ChargeControlTest::emptyAnswerShowsWhy_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tipStart");
    QTest::addColumn<QString>("tipEnd");
    QTest::newRow("empty") << ""
                           << "?"
                           << "No value at "
                           << "the answer was empty";
    QTest::newRow("blanks") << " \n "
                            << "?"
                            << "No value at "
                            << "the answer was empty";
    // An empty tipEnd matches any tooltip, so this row checks the shown text and the start of the
    // tooltip.
    QTest::newRow("a number") << "230"
                              << "230"
                              << "Received at "
                              << "";
    // The strip's three characters show "?"; the tooltip shows the reading.
    QTest::newRow("a number longer than the strip shows") << "230.45"
                                                          << "?"
                                                          << "Received at "
                                                          << ": 230.45";
    QTest::newRow("with a decimal comma") << "230,4"
                                          << "?"
                                          << "Received at "
                                          << ": 230,4";
    QTest::newRow("no number") << "down"
                               << "?"
                               << "No value at "
                               << "the answer was \"down\"";
}

void ChargeControlTest::emptyAnswerShowsWhy()
{
    QFETCH(QString, document);
    QFETCH(QString, text);
    QFETCH(QString, tipStart);
    QFETCH(QString, tipEnd);
    QSignalSpy shown(core_.get(), &ChargeControl::ReadingShown);
    core_->SetCharger({"alpha", "pa"});
    core_->Poll();
    log_.back().done(ServiceAnswer{true, document, {}});
    // A poll asks its readings one after the other. Only the first is answered here, so one
    // reading is shown and the next step stays open.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0][1].toString(), text);
    const QString tip = shown[0][2].toString();
    QVERIFY2(tip.startsWith(tipStart), qPrintable(tip));
    QVERIFY2(tip.endsWith(tipEnd), qPrintable(tip));
}

void ChargeControlTest::energyLimitCountsFromTheAcceptedStart_data()
{
    QTest::addColumn<QStringList>("energies"); // one poll each, after the Start is taken
    QTest::addColumn<int>("stopsAfter"); // polls; 0: not within them
    QTest::addColumn<QString>("figure"); // after the last poll
    // The first energy is the baseline: 30.0 - 20.0 makes the 10 kWh at the fourth poll.
    QTest::newRow("rises") << QStringList{"20.0", "22.5", "25.0", "30.0"} << 4 << "0.0";
    QTest::newRow("short of it") << QStringList{"20.0", "26.6"} << 0 << "3.4";
    // 6 kWh are counted up to 26.0. After the fall the count goes on from 0.5, and 4.5 adds the
    // missing 4.
    QTest::newRow("meter reset keeps what was added")
        << QStringList{"20.0", "26.0", "0.5", "4.5"} << 4 << "0.0";
    QTest::newRow("no number leaves the count")
        << QStringList{"20.0", "?", "err", "23.0"} << 0 << "7.0";
    // 1247.30 - 1237.3 is 10 kWh at the third poll. The count uses the full reading with either
    // decimal sign, though the strip has room for three characters.
    QTest::newRow("readings longer than the strip shows, with a comma")
        << QStringList{"1237.3", "1240,30", "1247.30"} << 3 << "0.0";
    // If the 0.0 were taken as a reset, the 26.0 after it would count as 26 kWh and end the
    // charge. Expected are 26.0 - 20.0 = 6 counted and 4.0 left.
    QTest::newRow("a single low reading is no reset")
        << QStringList{"20.0", "0.0", "26.0"} << 0 << "4.0";
    QTest::newRow("a single high reading is no jump")
        << QStringList{"20.0", "9999", "26.0"} << 0 << "4.0";
}

void ChargeControlTest::energyLimitCountsFromTheAcceptedStart()
{
    QFETCH(QStringList, energies);
    QFETCH(int, stopsAfter);
    QFETCH(QString, figure);
    QSignalSpy figures(core_.get(), &ChargeControl::FigureShown);
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(*ParseChargeLimit("10 kWh"), "10 kWh");
    QCOMPARE(figures.last()[0].toString(), QStringLiteral("10.0"));
    // A reading before the charger took the Start is no baseline.
    PollWith({"230", "0", "0", "5.0"});
    // Had the 5.0 been taken as the baseline, the 20.0 of the next poll would count as 15 kWh and
    // bring the Stop at once.
    AnswerCommand(true);
    for (int poll = 0; poll < energies.size(); ++poll) {
        clock_.Advance(30 * Minute); // time for what the charger delivers at 8 kW
        PollWith({"230", "16.0", "8.0", energies[poll]});
        // Checked after every poll, so a Stop that comes too early fails as surely as one that is
        // missing.
        QCOMPARE(OpenCommands().size(), poll + 1 == stopsAfter ? 1 : 0);
    }
    QCOMPARE(figures.last()[0].toString(), figure);
    if (stopsAfter == 0) {
        QCOMPARE(figures.last()[2].toString(), "kWh left " + figure);
        QVERIFY2(tips.last()[0].toString().startsWith("Charging stops after 10 kWh: "),
            qPrintable(tips.last()[0].toString()));
        QCOMPARE(LoadCharge()->limit, QStringLiteral("10 kWh"));
        return;
    }
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    AnswerCommand(true);
    // The exact amount matters in the reset row: counting the 0.5 after the reset as well would
    // give 10.5 here.
    QCOMPARE(notes_.notes, QStringList{"Charging stopped: 10.0 kWh added."});
    QVERIFY(!core_->LimitRunning());
    QVERIFY(!QFile::exists("countdown.txt"));
}

void ChargeControlTest::energyLimitSurvivesARestart_data()
{
    QTest::addColumn<QString>("firstReading"); // after the restart; 6 kWh were added before
    QTest::addColumn<QString>("figure");
    QTest::addColumn<bool>("missed"); // the tip says energy went uncounted
    // Before the kill 26.0 - 20.0 = 6 kWh were counted. 27.0 makes 7 and leaves 3.0, while 30.5
    // makes 10.5 and must show 0.0, not a negative figure.
    QTest::newRow("the meter counted on") << "27.0"
                                          << "3.0" << false;
    QTest::newRow("counted on past the limit") << "30.5"
                                               << "0.0" << false;
    QTest::newRow("where it was") << "26.0"
                                  << "4.0" << false;
    // What flowed between 26.0 and the reset can't be known. The 6 kWh stay counted, 4.0 remain,
    // and the tooltip has to mention the gap.
    QTest::newRow("reset meanwhile") << "1.0"
                                     << "4.0" << true;
}

void ChargeControlTest::energyLimitSurvivesARestart()
{
    QFETCH(QString, firstReading);
    QFETCH(QString, figure);
    QFETCH(bool, missed);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(*ParseChargeLimit("10 kWh"), "10 kWh");
    AnswerCommand(true);
    PollWith({"230", "16.0", "8.0", "20.0"});
    clock_.Advance(60 * Minute);
    PollWith({"230", "16.0", "8.0", "26.0"});
    NewCore(); // killed
    QSignalSpy figures(core_.get(), &ChargeControl::FigureShown);
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->ResumeSaved();
    QVERIFY(core_->LimitRunning());
    // Shown before any new reading, so the 6 kWh already counted must have been saved and not only
    // kept in memory.
    QCOMPARE(figures.last()[0].toString(), QStringLiteral("4.0"));
    QVERIFY(OpenCommands().isEmpty()); // no new Start: it was taken before
    PollWith({"230", "16.0", "8.0", firstReading});
    // How long the meter ran meanwhile is unknown: the next reading confirms
    // a rise or a fall.
    QCOMPARE(figures.last()[0].toString(), firstReading == "26.0" ? figure : "4.0");
    // Even 30.5, which is past the limit, sends no Stop on its first appearance after the restart.
    QVERIFY(OpenCommands().isEmpty());
    clock_.Advance(5000);
    // The same reading a second time counts as confirmed: 27.0 now brings the figure to 3.0, and
    // 30.5 brings the Stop.
    PollWith({"230", "16.0", "8.0", firstReading});
    QCOMPARE(figures.last()[0].toString(), figure);
    QCOMPARE(OpenCommands().size(), figure == "0.0" ? 1 : 0);
    if (figure != "0.0")
        QCOMPARE(tips.last()[0].toString().contains("closed"), missed);
}

void ChargeControlTest::stopTimeLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("minutesLeft"); // the clock reads 21:00 Berlin time
    QTest::addColumn<qint64>("asleepMs"); // then the machine sleeps past it
    QTest::addColumn<QString>("note");
    QTest::newRow("later today") << "21:30" << 30 << qint64(0)
                                 << "Charging stopped: Stop time 21:30 reached.";
    // From 21:00 to 6:30 the next day is 9.5 hours, or 570 minutes. The note writes the hour with
    // two digits, however it was typed.
    QTest::newRow("tomorrow morning")
        << "6:30" << 570 << qint64(0) << "Charging stopped: Stop time 06:30 reached.";
    QTest::newRow("asleep past it")
        << "21:30" << 30 << 42 * Minute
        << "Charging stopped: The stop time 21:30 passed while the computer slept; stopped at "
           "22:12.";
}

void ChargeControlTest::stopTimeLimit()
{
    QFETCH(QString, typed);
    QFETCH(int, minutesLeft);
    QFETCH(qint64, asleepMs);
    QFETCH(QString, note);
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(*ParseChargeLimit(typed), typed);
    AnswerCommand(true);
    QCOMPARE(core_->LimitCountdown().MinutesLeft(), minutesLeft);
    QVERIFY(tips.last()[0].toString().startsWith("Charging stops at "));
    if (asleepMs == 0) {
        // One minute before the stop time a tick must not stop yet; the tick at the stop time
        // itself must.
        clock_.Advance((minutesLeft - 1) * Minute);
        core_->PollTick();
        QVERIFY(OpenCommands().isEmpty());
        clock_.Advance(Minute);
    } else {
        // The clock jumps past the end with no tick in between, which is how a sleep looks to the
        // program. 21:30 plus 42 minutes gives the 22:12 in the note.
        clock_.Advance(minutesLeft * Minute + asleepMs);
    }
    core_->PollTick();
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    AnswerCommand(true);
    QCOMPARE(notes_.notes, QStringList{note});
}

void ChargeControlTest::startByHandEndsALimit()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(*ParseChargeLimit("45"), "45");
    AnswerCommand(true);
    core_->Start();
    // This answers the second Start, and would fail if Start had sent nothing because a charge was
    // already running.
    AnswerCommand(true);
    QVERIFY(!core_->LimitRunning());
    QVERIFY(!QFile::exists("countdown.txt"));
    // One minute past the old limit's 45: the dropped countdown must not stop the charge started
    // by hand.
    clock_.Advance(46 * Minute);
    core_->PollTick();
    QVERIFY(OpenCommands().isEmpty());
}

void ChargeControlTest::limitNeverCountsBlind_data()
{
    QTest::addColumn<bool>("startTaken"); // the Start's answer
    QTest::addColumn<QStringList>("energies"); // a poll a minute, current flowing
    QTest::addColumn<int>("stopsAfter"); // poll; 0: no Stop
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("tip"); // how the last tooltip begins
    QTest::addColumn<QStringList>("notes"); // before the Stop is answered
    const QString blind = "The energy limit cannot count: ";
    // 5.0 is the baseline although the Start was refused. 5.8 has added 0.8, and 6.1 makes 1.1
    // kWh, the first value past the limit of 1.
    QTest::newRow("Start failed, the charger started")
        << false << QStringList{"5.0", "5.2", "5.5", "5.8", "6.1"} << 5 << "0.0"
        << "" << QStringList{};
    QTest::newRow("Start failed, nothing flows yet")
        << false << QStringList{} << 0 << "1.0"
        << "Start not confirmed: HTTP 504." << QStringList{};
    // Polls 2 to 6 bring no energy. The note is due at the third of them, poll 4, and the Stop two
    // minutes later at poll 6.
    QTest::newRow("no energy reading: told, then stopped")
        << true << QStringList{"5.0", "", "", "", "", ""} << 6 << "?"
        << "" << QStringList{blind + "no energy reading came."};
    QTest::newRow("no number: told at the third poll")
        << true << QStringList{"5.0", "n/a", "n/a", "n/a"} << 0 << "?" << blind
        << QStringList{blind + "the energy reading is not a number."};
    // Three polls without a value raise the note, but 5.3 comes before the Stop is due. 5.3 - 5.0
    // leaves 0.7, and the tooltip returns to normal.
    QTest::newRow("counting resumes in time")
        << true << QStringList{"5.0", "", "", "", "5.3"} << 0 << "0.7"
        << "Charging stops after" << QStringList{blind + "no energy reading came."};
}

// A limit that cannot count says so, and stops what it cannot watch; one
// whose Start's answer failed counts once current flows.
void ChargeControlTest::limitNeverCountsBlind()
{
    QFETCH(bool, startTaken);
    QFETCH(QStringList, energies);
    QFETCH(int, stopsAfter);
    QFETCH(QString, figure);
    QFETCH(QString, tip);
    QFETCH(QStringList, notes);
    QSignalSpy figures(core_.get(), &ChargeControl::FigureShown);
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(*ParseChargeLimit("1 kWh"), "1 kWh");
    AnswerCommand(startTaken, "HTTP 504");
    for (int poll = 0; poll < energies.size(); ++poll) {
        clock_.Advance(Minute);
        // The 16.0 is the current. It shows that the charger is running, which lets the count
        // begin even when the Start's answer was a failure.
        PollWith({"230", "16.0", "8.0", energies[poll]});
        QCOMPARE(OpenCommands().size(), poll + 1 == stopsAfter ? 1 : 0);
        if (poll + 1 == stopsAfter)
            break;
    }
    QCOMPARE(figures.last()[0].toString(), figure);
    QVERIFY2(tip.isEmpty() || tips.last()[0].toString().startsWith(tip),
        qPrintable(tips.last()[0].toString()));
    // The Stop may be open by now, but its own note has to wait until the charger takes it.
    QCOMPARE(notes_.notes, notes);
    if (figure == "?")
        QCOMPARE(figures.last()[1].value<FigureTone>(), FigureTone::Red);
    if (figure == "?" && stopsAfter == 0) {
        // With the figure unknown, neither the tooltip nor the status may offer a remaining
        // amount.
        QVERIFY(!tips.last()[0].toString().contains("minutes left"));
        QCOMPARE(core_->Status().left, QStringLiteral("? kWh"));
    }
    if (stopsAfter == 0)
        return;
    AnswerCommand(true);
    QCOMPARE(notes_.notes.size(), notes.size() + 1);
    QVERIFY2(notes_.notes.last().startsWith(startTaken
                     ? "Charging stopped: The energy limit could not count for two minutes"
                     : "Charging stopped: 1.1 kWh added."),
        qPrintable(notes_.notes.last()));
}

void ChargeControlTest::unreadableSavedLimitStopsToBeSafe_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("stops"); // charger/pin of each Stop
    // The amount must be a number. "ten" leaves the limit unknown, so beta is stopped instead of
    // charging on without one.
    QTest::newRow("a limit edited by hand")
        << QByteArray("tolvane-charge 3\ncharger=beta\nlimit=ten%20kWh\n")
        << QStringList{"beta/pin-of-beta/stop"};
    // One file holds the work of two chargers. The damaged count makes beta's limit unusable, and
    // alpha has a Stop owed anyway. Alpha gets "pa" as the configured charger, beta the looked-up
    // PIN.
    QTest::newRow("a damaged count, two chargers")
        << QByteArray("tolvane-charge 3\ncharger=beta\nlimit=10%20kWh\nadded=x\ncharger=alpha\n"
                      "stop=button\n")
        << QStringList{"alpha/pa/stop", "beta/pin-of-beta/stop"};
    // The padded note line alone is as long as the size limit, so the whole file exceeds it. The
    // charger's name still has to be found, or alpha would be stopped in place of beta.
    QTest::newRow("too large to take up: the charger it names, not the configured one")
        << QByteArray("tolvane-charge 3\ncharger=beta\nlimit=10%20kWh\nnote=" +
               QByteArray(MaxCountdownFileSize, 'x') + '\n')
        << QStringList{"beta/pin-of-beta/stop"};
    QTest::newRow("the first format, garbled: the configured charger's")
        << QByteArray("tomorrow at six\n") << QStringList{"alpha/pa/stop"};
}

void ChargeControlTest::unreadableSavedLimitStopsToBeSafe()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, stops);
    {
        // The inner block ends the file's life, which closes it and writes out its content before
        // the core reads it.
        QFile out("countdown.txt");
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    core_->SetCharger({"alpha", "pa"});
    core_->ResumeSaved();
    QStringList sent = OpenCommands();
    // The order among chargers is not part of the promise, so the Stops are sorted. The rows must
    // list theirs in sorted order as well.
    sent.sort();
    QCOMPARE(sent, stops);
    // Kept aside for a look, never deleted.
    const QStringList aside = QDir().entryList({"countdown.damaged-*.txt"});
    QCOMPARE(aside.size(), 1);
    // The kept copy must match byte for byte, even for the file that was too large to take up.
    QCOMPARE(TestSupport::ReadBytes(aside[0]), file);
    QVERIFY(stops.size() == 1 || tips.last()[0].toString().contains("could not be read"));
    // Each Stop has to be taken, since its note comes with the confirmation and countdown.txt must
    // be gone after the last one.
    while (!OpenCommands().isEmpty())
        AnswerCommand(true);
    // Each note names its charger unless it is the shown one alone.
    QCOMPARE(notes_.notes.size(), stops.size());
    for (const QString& note : notes_.notes)
        QVERIFY2(QRegularExpression(stops == QStringList{"alpha/pa/stop"}
                         ? "^Charging stopped: The saved limit could not be read; charging was "
                           "stopped to be safe.$"
                         : "^(alpha|beta): Charging stopped: The saved limit could not be read; "
                           "charging was stopped to be safe.$")
                     .match(note)
                     .hasMatch(),
            qPrintable(note));
    QVERIFY(!QFile::exists("countdown.txt"));
}

void ChargeControlTest::energyTipSaysTheSessionsCostSoFar()
{
    ChargeHistory history("history.sqlite");
    core_->AttachHistory(&history);
    // The tariff holds from 1 December, before the test clock's date, so a price is known for the
    // whole session.
    QVERIFY(history.SetTariff(QDate(2026, 12, 1), *ParseTariff("EUR 0.30"), nullptr));
    QSignalSpy readings(core_.get(), &ChargeControl::ReadingShown);
    core_->SetCharger({"alpha", "pa"});
    core_->Start();
    AnswerCommand(true);
    for (int poll = 0; poll < 8; ++poll) {
        clock_.Advance(30000);
        // Energy rises by 0.1 kWh per poll from 10.0 to 10.7. That is 0.7 kWh at 0.30 EUR, about
        // 0.21 EUR, and the pattern below accepts any amount under one euro.
        PollWith({"230", "16", "11", QString::number(10.0 + poll * 0.1, 'f', 1)});
    }
    QString tip;
    // Every reading emits this signal. Index 3 is the energy, the fourth answer of a poll, and the
    // loop ends up with its latest tooltip.
    for (const QList<QVariant>& shown : readings)
        if (shown[0].toInt() == 3)
            tip = shown[2].toString();
    QVERIFY2(QRegularExpression("\\nThis session so far: 0\\.\\d\\d EUR$").match(tip).hasMatch(),
        qPrintable(tip));
    // The core was given a pointer to this local history and would otherwise live on until
    // TearDown, after the history is gone.
    core_.reset(); // before the history it feeds
}

TOLVANE_CORE_TEST_MAIN(ChargeControlTest)
#include "ChargeControlTest.moc"
