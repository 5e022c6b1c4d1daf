/*
 * Runs timed charges through the strip form against a scripted charger service, from the typed
 * minutes to the Stop and the desktop note that follows it. It also covers resuming from the saved
 * end, resending a refused Stop, noticing a charger that still delivers current, and the close
 * question. The countdown clock drives the figure, while the poll clock takes readings, resends an
 * owed Stop and catches an end that passed unseen. Both are fired by hand after TestClock has been
 * advanced, so hours pass at once. Each test gets a new form and work directory, but service_ and
 * clock_ are shared by all of them.
 */
#include "support/NotificationService.h"
#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "charge/Countdown.h"
#include "config/CountdownFile.h"
#include "service/RequestRunner.h"
#include "widget/ImageLabel.h"
#include "widget/Unit4.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {
// Minutes pass, and the machine sleeps, when the test says so.
class TestClock : public Clock {
public:
    qint64 SinceBootMs() const override { return bootMs_; }
    QDateTime NowUtc() const override { return utc_; }
    // Moves the time since boot and the wall clock by the same amount, so the two cannot drift
    // apart. A sleep is simulated by one large step with no timer fired in between.
    void Advance(qint64 ms)
    {
        bootMs_ += ms;
        utc_ = utc_.addMSecs(ms);
    }

private:
    qint64 bootMs_ = 5'000'000;
    QDateTime utc_ = QDateTime::fromString("2026-12-15T20:00:00Z", Qt::ISODate);
};

constexpr qint64 Minute = 60000;
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

QString LocalTime(const QDateTime& utc)
{
    // The form shows local time, so the expected text is converted in the same way and does not
    // depend on the zone of the machine.
    return utc.toLocalTime().toString("HH:mm");
}
} // namespace

class TimedChargeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countsDownAndStopsCharging_data();
    void countsDownAndStopsCharging();
    void sleepDoesNotStretchTheCharge();
    void resumesAtStartUp_data();
    void resumesAtStartUp();
    void refusedStopIsSentUntilAccepted();
    void startEndsTheResending();
    void stillChargingAfterStopSendsOneMoreStop();
    void onlyNumbersCountAsCharging_data();
    void onlyNumbersCountAsCharging();
    void closeDuringCountdownAsks_data();
    void closeDuringCountdownAsks();
    void stopAndCloseWaitsForTheCharger();
    void crossDuringRetriesAsks_data();
    void crossDuringRetriesAsks();
    void unreachableChargerIsToldOnce();
    void timerStopsWithoutNotificationService();

private:
    void Poll();
    void PollTick();
    QColor FigureColour() const;
    QStringList Summaries() const;
    // The commands the service received, readings left out.
    QStringList Commands() const;
    void WriteConfig();

    ScriptedService service_;
    std::unique_ptr<NotificationService> notifications_;
    std::unique_ptr<TestSupport::TempWorkDir> dir_;
    // Declared before form_, which is built on it, so it outlives the form. It is not set back
    // between tests: they may rely on differences in time, not on a fixed hour.
    TestClock clock_;
    std::unique_ptr<TForm4> form_;
};

void TimedChargeTest::initTestCase()
{
    QVERIFY(service_.Start());
}

void TimedChargeTest::init()
{
    notifications_ = std::make_unique<NotificationService>();
    QVERIFY(notifications_->Registered());
    // Comes before the form, because config.txt and countdown.txt are opened by bare name and must
    // land in a fresh directory, not in one holding another test's countdown.
    dir_ = std::make_unique<TestSupport::TempWorkDir>();
    service_.ClearScript();
    service_.ClearTargets();
    service_.Set("whatisvoltage", "230");
    service_.Set("whatiscurrent", "0");
    service_.Set("whatispower", "0");
    service_.Set("whatisenergy", "12.4");
    form_ = std::make_unique<TForm4>(clock_);
    form_->SetCharger("c", "p");
    form_->CommandsRunner().SetTimeLimit(std::chrono::seconds(2));
    // Cancel keeps the window open. Tests of the close question put their own answer in its place.
    form_->SetCloseQuestion([](const QString&) { return TForm4::CloseAnswer::Cancel; });
    // Cleared last, so that cleanup finds only what the test itself caused.
    TestSupport::Reports().clear();
}

void TimedChargeTest::cleanup()
{
    service_.Hold(false);
    // Destroys the form before the directory and the notification service it works with; the
    // reports are checked after all three are gone.
    form_.reset();
    dir_.reset();
    notifications_.reset();
    QVERIFY(TestSupport::Reports().isEmpty());
}

void TimedChargeTest::Poll()
{
    form_->PollButton()->click();
    // Waits for the readings only. PollTick also waits for the commands, since its tick may send a
    // Stop.
    QTRY_VERIFY(!form_->PollRunning());
}

// A tick of the poll clock: it checks the countdown and resends a Stop.
void TimedChargeTest::PollTick()
{
    TestSupport::FireTimeout(form_->PollClock());
    QTRY_VERIFY(!form_->PollRunning() && !form_->CommandsRunner().Busy());
}

QStringList TimedChargeTest::Commands() const
{
    QStringList commands = service_.Actions();
    // The polls fill the record with readings, so tests that poll compare this filtered list and
    // not Actions().
    commands.removeIf([](const QString& action) { return action.startsWith("whatis"); });
    return commands;
}

QColor TimedChargeTest::FigureColour() const
{
    return form_->CountdownFigure()->palette().color(QPalette::WindowText);
}

QStringList TimedChargeTest::Summaries() const
{
    QStringList summaries;
    for (const NotificationService::Note& note : notifications_->Notes())
        summaries.append(note.summary);
    return summaries;
}

void TimedChargeTest::WriteConfig()
{
    QFile config("config.txt");
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The first two lines repeat the pair given to SetCharger in init.
    config.write("c\r\np\r\n255\r\n0\r\n300");
}

void TimedChargeTest::countsDownAndStopsCharging_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("figures"); // after each tick; the last one stops
    QTest::newRow("2") << 2 << "2" << QStringList{"1", "0"};
    // Rows of 60 minutes tick only once and so end at 59, still charging. They check that the
    // typed text, blank included, stays on show until that tick.
    QTest::newRow("blank before") << 60 << " 60" << QStringList{"59"};
    // $3C is 3 * 16 + 12 = 60. The figure shows "$3C" at first and 59 after one tick.
    QTest::newRow("hex") << 60 << "$3C" << QStringList{"59"};
    QTest::newRow("0 stops at the first tick") << 0 << "0" << QStringList{"0"};
    // Two ticks are needed here: the first shows a red 0 while the clock keeps running, and only
    // the second sends the stop.
    QTest::newRow("negative: red 0, then stop") << -3 << "-3" << QStringList{"0", "0"};
}

void TimedChargeTest::countsDownAndStopsCharging()
{
    QFETCH(int, minutes);
    QFETCH(QString, typed);
    QFETCH(QStringList, figures);
    QSignalSpy shown(form_.get(), &TForm4::MinutesLeftShown);
    // Tells the rows apart, nothing more: those with 60 minutes are never ticked to their end.
    const bool stopsAtLast = minutes < 60;
    form_->StopButton()->click(); // a black figure to start from
    QTRY_COMPARE(service_.Actions(), QStringList{"stop"});
    // One round of readings, so that the energy of 12.4 is known when the final note is written.
    Poll();
    service_.ClearTargets();

    form_->StartCountdown(minutes, typed);
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    QVERIFY(form_->CountdownClock()->isActive());
    QCOMPARE(form_->CountdownFigure()->text(), typed);
    QCOMPARE(FigureColour(), Black); // the previous colour until the first tick
    QVERIFY(LoadCountdownEnd().has_value());
    // Kept now, because the file is gone once the Stop is accepted and the note at the end still
    // has to name this time.
    const QDateTime end = *LoadCountdownEnd();
    QVERIFY2(form_->CountdownFigure()->toolTip() == "Charging stops at " + LocalTime(end),
        qPrintable(form_->CountdownFigure()->toolTip()));

    for (int tick = 0; tick < figures.size(); ++tick) {
        const bool last = tick + 1 == figures.size();
        clock_.Advance(Minute);
        TestSupport::FireTimeout(form_->CountdownClock());
        QCOMPARE(form_->CountdownFigure()->text(), figures[tick]);
        QCOMPARE(shown.last()[0].toInt(), figures[tick].toInt());
        // For the row "2", tick 0 shows 1 and leaves the clock running, and tick 1 shows 0 and
        // stops. The colour goes by the figure alone, so the negative row is red one tick before
        // its stop.
        const bool stops = last && stopsAtLast;
        QCOMPARE(FigureColour(), figures[tick] == "0" ? Red : Green);
        QCOMPARE(form_->CountdownClock()->isActive(), !stops);
        QTRY_COMPARE(
            service_.Actions(), stops ? (QStringList{"start", "stop"}) : QStringList{"start"});
    }
    if (!stopsAtLast)
        return;
    QCOMPARE(form_->CountdownFigure()->accessibleName(), QStringLiteral("Minutes left 0"));
    QTRY_VERIFY(!QFile::exists("countdown.txt"));
    // Once the charger has taken the Stop, the desktop is told, with the
    // energy of the last reading.
    QTRY_COMPARE(Summaries(), QStringList{"Charging stopped"});
    QCOMPARE(notifications_->Notes().first().body,
        QStringLiteral("The timer ran out at %1. Energy: 12.4 kWh.").arg(LocalTime(end)));
    PollTick();
    QCOMPARE(Summaries(), QStringList{"Charging stopped"}); // once, not per poll
}

void TimedChargeTest::sleepDoesNotStretchTheCharge()
{
    form_->StartCountdown(60, "60");
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    // A late minute tick, after a sleep of half an hour: the real minutes left.
    clock_.Advance(30 * Minute + 30000);
    TestSupport::FireTimeout(form_->CountdownClock());
    // 60 minutes less 30.5 leaves 29.5, shown as 30. Counting ticks would have given 59.
    QCOMPARE(form_->CountdownFigure()->text(), QStringLiteral("30"));
    // Asleep past the end: the first poll tick after waking stops charging.
    clock_.Advance(31 * Minute);
    // 61.5 minutes have now passed, 1.5 beyond the end. Only the poll clock is fired, so the poll
    // itself has to notice the end.
    PollTick();
    QCOMPARE(Commands(), (QStringList{"start", "stop"}));
    QCOMPARE(form_->CountdownFigure()->text(), QStringLiteral("0"));
    QCOMPARE(FigureColour(), Red);
    QVERIFY(!form_->CountdownClock()->isActive());
}

void TimedChargeTest::resumesAtStartUp_data()
{
    QTest::addColumn<QByteArray>("saved"); // the file's content; "+N" / "-N": minutes from now
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("end ahead") << QByteArray("+42") << "42" << QStringList{};
    QTest::newRow("end passed") << QByteArray("-5") << "0" << QStringList{"stop"};
    // A missing file and an unreadable one give the same result: no countdown, and no command to
    // the charger.
    QTest::newRow("no file") << QByteArray() << "0" << QStringList{};
    QTest::newRow("corrupt file") << QByteArray("tomorrow") << "0" << QStringList{};
}

void TimedChargeTest::resumesAtStartUp()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, figure);
    QFETCH(QStringList, sent);
    WriteConfig();
    QDateTime end;
    if (saved.startsWith('+') || saved.startsWith('-')) {
        // toInt takes the sign as well, so "-5" gives an end five minutes before the present of
        // the test clock.
        end = clock_.NowUtc().addMSecs(saved.toInt() * Minute);
        SaveCountdownEnd(end);
    } else if (!saved.isEmpty()) {
        QFile file("countdown.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(saved);
    }
    QSignalSpy shown(form_.get(), &TForm4::MinutesLeftShown);
    // Loading the configuration is what resumes a saved charge, so both files must be written by
    // now.
    form_->LoadConfig();
    QTRY_COMPARE(Commands(), sent);
    QCOMPARE(form_->CountdownFigure()->text(), figure);
    const bool ahead = saved.startsWith('+');
    QCOMPARE(form_->CountdownClock()->isActive(), ahead);
    QCOMPARE(form_->TimedCharge().Running(), ahead);
    if (ahead) {
        QCOMPARE(FigureColour(), Green);
        QCOMPARE(shown.last()[0].toInt(), 42);
        clock_.Advance(42 * Minute);
        PollTick();
        // Resuming sends no second start: the stop at the end is the only command.
        QCOMPARE(Commands(), QStringList{"stop"});
    } else if (!sent.isEmpty()) {
        QCOMPARE(FigureColour(), Red);
        QTRY_VERIFY(!QFile::exists("countdown.txt"));
        QTRY_COMPARE(Summaries(), QStringList{"Charging stopped"});
        // An end that passed while the program was closed gets a text of its own, without the
        // energy.
        QCOMPARE(notifications_->Notes().first().body,
            QStringLiteral("The timer ran out at %1, while Tolvane was closed.")
                .arg(LocalTime(end)));
    }
}

void TimedChargeTest::refusedStopIsSentUntilAccepted()
{
    service_.Set("stop", ScriptedService::Answer{500, "no", 0});
    form_->StopButton()->click();
    QTRY_VERIFY(form_->CountdownFigure()->toolTip().startsWith("Stop not confirmed"));
    QCOMPARE(form_->CountdownFigure()->toolTip(),
        QStringLiteral("Stop not confirmed: HTTP 500. Trying again every 5 seconds."));
    // The tick resends the Stop, but the test clock has not moved, so no note is due yet.
    PollTick();
    QCOMPARE(Commands().count("stop"), 2);
    QVERIFY(Summaries().isEmpty()); // not yet half a minute
    // 31 seconds take the refusal past the half minute after which the desktop is told.
    clock_.Advance(31000);
    PollTick();
    QCOMPARE(Commands().count("stop"), 3);
    QTRY_COMPARE(Summaries(), QStringList{"Charging could not be stopped"});
    QCOMPARE(notifications_->Notes().first().body,
        QStringLiteral("Stop failed: HTTP 500. Tolvane keeps trying."));
    PollTick();
    QCOMPARE(Summaries().size(), 1); // once, not per poll

    service_.Set("stop", "OK");
    PollTick();
    // The click and four poll ticks make five; the fifth was the first one accepted.
    QCOMPARE(Commands().count("stop"), 5);
    QCOMPARE(form_->CountdownFigure()->toolTip(), QString());
    QTRY_COMPARE(Summaries(), (QStringList{"Charging could not be stopped", "Charging stopped"}));
    // The good news takes the place of the warning on the desktop, so the two do not stand side by
    // side.
    QCOMPARE(notifications_->Notes().last().replaces, notifications_->Notes().first().id);
    PollTick();
    QCOMPARE(Commands().count("stop"), 5); // confirmed: no more
}

void TimedChargeTest::startEndsTheResending()
{
    service_.Set("stop", ScriptedService::Answer{503, "busy", 0});
    form_->StopButton()->click();
    QTRY_VERIFY(!form_->CountdownFigure()->toolTip().isEmpty());
    // A new Start cancels the owed Stop. Otherwise the next poll would end the charge just begun.
    form_->StartButton()->click();
    QTRY_COMPARE(Commands().last(), QStringLiteral("start"));
    QCOMPARE(form_->CountdownFigure()->toolTip(), QString());
    PollTick();
    PollTick();
    // The service still refuses a stop but would record it, so a count of 1 proves that neither
    // tick sent one.
    QCOMPARE(Commands().count("stop"), 1);
}

void TimedChargeTest::stillChargingAfterStopSendsOneMoreStop()
{
    // The Stop is accepted here, yet the readings go on showing a charge.
    service_.Set("whatiscurrent", "16.0");
    service_.Set("whatispower", "3.7");
    form_->StopButton()->click();
    QTRY_VERIFY(!form_->CommandsRunner().Busy());
    PollTick();
    // One such poll is not enough, as the first reading after a Stop does not set off another. The
    // second poll does.
    QCOMPARE(Commands().count("stop"), 1);
    PollTick();
    QCOMPARE(Commands().count("stop"), 2);
    QCOMPARE(form_->CountdownFigure()->toolTip(), QStringLiteral("Still charging after Stop"));
    QTRY_COMPARE(Summaries(), QStringList{"Still charging after Stop"});
    QCOMPARE(notifications_->Notes().first().body, QStringLiteral("Current 16.0 A."));
    PollTick();
    PollTick();
    QCOMPARE(Commands().count("stop"), 2); // once only
    QCOMPARE(Summaries().size(), 1);
    // The mark goes when the readings drop to zero.
    service_.Set("whatiscurrent", "0.0");
    service_.Set("whatispower", "0");
    PollTick();
    QCOMPARE(form_->CountdownFigure()->toolTip(), QString());
}

void TimedChargeTest::onlyNumbersCountAsCharging_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("power");
    // 2 means the button's Stop and one more, because the readings counted as charging. 1 means
    // they did not.
    QTest::addColumn<int>("stops"); // Stops sent in all
    QTest::newRow("current above 0") << "0.5"
                                     << "0" << 2;
    // A leading plus is accepted, and either reading above 0 is enough on its own.
    QTest::newRow("power above 0") << "0"
                                   << "+1" << 2;
    QTest::newRow("both 0") << "0.0"
                            << "0" << 1;
    QTest::newRow("a unit") << "16 A"
                            << "0" << 1;
    // A usual conversion to a floating-point number would read 1e3 as 1000, so the form's check is
    // stricter than that.
    QTest::newRow("an exponent") << "1e3"
                                 << "0" << 1;
    // Digits are required on both sides of the point, so neither "5." nor ".5" counts.
    QTest::newRow("a bare point") << "5."
                                  << ".5" << 1;
    QTest::newRow("negative") << "-2"
                              << "0" << 1;
}

void TimedChargeTest::onlyNumbersCountAsCharging()
{
    QFETCH(QString, current);
    QFETCH(QString, power);
    QFETCH(int, stops);
    service_.Set("whatiscurrent", current);
    service_.Set("whatispower", power);
    form_->StopButton()->click();
    QTRY_VERIFY(!form_->CommandsRunner().Busy());
    PollTick();
    PollTick();
    // The extra Stop is due at the second tick; the third shows that no further one follows.
    PollTick();
    QCOMPARE(Commands().count("stop"), stops);
}

void TimedChargeTest::closeDuringCountdownAsks_data()
{
    QTest::addColumn<TForm4::CloseAnswer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("endKept");
    QTest::newRow("stop charging and close")
        << TForm4::CloseAnswer::StopAndClose << true << QStringList{"stop"} << false;
    QTest::newRow("close and keep charging")
        << TForm4::CloseAnswer::KeepCharging << true << QStringList{} << true;
    QTest::newRow("cancel") << TForm4::CloseAnswer::Cancel << false << QStringList{} << true;
}

void TimedChargeTest::closeDuringCountdownAsks()
{
    QFETCH(TForm4::CloseAnswer, answer);
    QFETCH(bool, closes);
    QFETCH(QStringList, sent);
    QFETCH(bool, endKept);
    form_->StartCountdown(45, "45");
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    QTRY_VERIFY(!form_->CommandsRunner().Busy());
    service_.ClearTargets();
    // The clock moves without a tick, so the question has to work out 45 - 3 = 42 minutes by
    // itself.
    clock_.Advance(3 * Minute);
    QStringList asked;
    // The function stands in for the dialog and is called within the click, so the text can be
    // compared right after the signal.
    form_->SetCloseQuestion([&](const QString& text) {
        asked.append(text);
        return answer;
    });
    QSignalSpy closed(form_.get(), &TForm4::Closed);
    form_->show();
    emit form_->ClosePicture()->clicked();
    QCOMPARE(asked,
        QStringList{"A timed charge has 42 minutes left. If Tolvane closes now, the charger keeps "
                    "charging until Tolvane is started again."});
    if (closes)
        QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(form_->isVisible(), !closes);
    // By now a closing window has emitted Closed, and with it the Stop has been answered, so a
    // direct comparison will do.
    QCOMPARE(service_.Actions(), sent);
    QCOMPARE(LoadCountdownEnd().has_value(), endKept);
    QCOMPARE(form_->CountdownClock()->isActive(), !closes);
}

void TimedChargeTest::stopAndCloseWaitsForTheCharger()
{
    form_->StartCountdown(45, "45");
    QTRY_VERIFY(!form_->CommandsRunner().Busy());
    // Changed after the start has finished, so only the Stop meets the refusal.
    service_.Set("stop", ScriptedService::Answer{500, "no", 0});
    form_->SetCloseQuestion([](const QString&) { return TForm4::CloseAnswer::StopAndClose; });
    QSignalSpy closed(form_.get(), &TForm4::Closed);
    form_->show();
    emit form_->ClosePicture()->clicked();
    // Refused: the window stays, says so at once, and keeps sending.
    QTRY_COMPARE(Summaries(), QStringList{"Charging could not be stopped"});
    QCOMPARE(form_->CountdownFigure()->toolTip(),
        QStringLiteral("Stop not confirmed: HTTP 500. Trying again every 5 seconds."));
    QVERIFY(form_->isVisible());
    QCOMPARE(LoadCharge()->stopOwed, QStringLiteral("button"));
    PollTick();
    QCOMPARE(Commands().count("stop"), 2);
    emit form_->ClosePicture()->clicked(); // still waiting: no second question
    QVERIFY(form_->isVisible());
    service_.Set("stop", "OK");
    // Fired directly, because what matters now is Closed: the accepted Stop completes the close
    // asked for earlier.
    TestSupport::FireTimeout(form_->PollClock());
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!QFile::exists("countdown.txt"));
}

void TimedChargeTest::crossDuringRetriesAsks_data()
{
    QTest::addColumn<TForm4::CloseAnswer>("answer");
    QTest::addColumn<bool>("closes");
    // The answer KeepCharging serves here as "close now": the window goes without waiting for the
    // charger.
    QTest::newRow("close now") << TForm4::CloseAnswer::KeepCharging << true;
    QTest::newRow("cancel") << TForm4::CloseAnswer::Cancel << false;
}

void TimedChargeTest::crossDuringRetriesAsks()
{
    QFETCH(TForm4::CloseAnswer, answer);
    QFETCH(bool, closes);
    service_.Set("stop", ScriptedService::Answer{503, "busy", 0});
    form_->StopButton()->click();
    // The text appears with the refusal, so from here on the cross meets a failed Stop and not one
    // under way.
    QTRY_VERIFY(!form_->CountdownFigure()->toolTip().isEmpty());
    QStringList asked;
    form_->SetCloseQuestion([&](const QString& text) {
        asked.append(text);
        return answer;
    });
    QSignalSpy closed(form_.get(), &TForm4::Closed);
    form_->show();
    emit form_->ClosePicture()->clicked();
    QCOMPARE(asked,
        QStringList{"The charger has not confirmed the Stop: it answered \"HTTP 503\". If Tolvane "
                    "closes now, it sends the Stop again at its next start."});
    if (closes)
        QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(form_->isVisible(), !closes);
    // Either way the Stop is still owed, on disk, for the next start.
    QCOMPARE(LoadCharge()->stopOwed, QStringLiteral("button"));
}

void TimedChargeTest::unreachableChargerIsToldOnce()
{
    form_->StartCountdown(30, "30");
    // All four readings have to fail, since a single answer is enough to count the charger as
    // reachable.
    for (const char* reading : {"whatisvoltage", "whatiscurrent", "whatispower", "whatisenergy"})
        service_.Set(reading, ScriptedService::Answer{502, "gateway", 0});
    PollTick();
    // At 30 seconds after the first failed poll nothing is said. The next step makes it 61 and
    // brings the note, which the poll after it does not repeat.
    clock_.Advance(30000);
    PollTick();
    QVERIFY(Summaries().isEmpty());
    clock_.Advance(31000);
    PollTick();
    PollTick();
    QTRY_COMPARE(Summaries(), QStringList{"Charger unreachable"});
    QCOMPARE(notifications_->Notes().first().body,
        QStringLiteral("The timed charge cannot be watched: HTTP 502."));
    // Only the voltage answers again while the other three still fail, and that is enough for the
    // all-clear.
    service_.Set("whatisvoltage", "230");
    PollTick();
    PollTick();
    QTRY_COMPARE(Summaries(), (QStringList{"Charger unreachable", "Charger reachable again"}));
    QCOMPARE(notifications_->Notes().last().replaces, notifications_->Notes().first().id);
}

void TimedChargeTest::timerStopsWithoutNotificationService()
{
    notifications_.reset();
    form_->StartCountdown(1, "1");
    // The start may still be under way when the minute passes, but the stop must come after it in
    // the service's record.
    clock_.Advance(Minute);
    TestSupport::FireTimeout(form_->CountdownClock());
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QTRY_VERIFY(!form_->CommandsRunner().Busy());
    QCOMPARE(form_->CountdownFigure()->text(), QStringLiteral("0"));
    QVERIFY(TestSupport::Reports().isEmpty());
    notifications_ = std::make_unique<NotificationService>();
}

TOLVANE_TEST_MAIN(TimedChargeTest)
#include "TimedChargeTest.moc"
