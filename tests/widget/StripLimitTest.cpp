#include "support/NotificationService.h"
#include "support/ScriptedService.h"
#include "support/TestClock.h"
#include "support/TestMain.h"

#include "CloseQuestion.h"

#include "charge/ChargeControl.h"
#include "charge/Transport.h"
#include "config/CountdownFile.h"
#include "desktop/Notifier.h"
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
constexpr qint64 Minute = 60000;
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

QString LocalTime(const QDateTime& utc)
{
    // Converts to the zone of the machine, as the tool tip does, so the expected text holds
    // wherever the test runs.
    return utc.toLocalTime().toString("HH:mm");
}
} // namespace

class StripLimitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stripPaintsTheCountdown();
    void closeDuringCountdownAsks_data();
    void closeDuringCountdownAsks();
    void stopAndCloseWaitsForTheCharger();
    void crossDuringRetriesAsks_data();
    void crossDuringRetriesAsks();
    void timerStopsWithoutNotificationService();

private:
    void PollTick();
    // Clicks the cross with the strip shown, the close question answered
    // with the button of `role`; checks the window closed or stayed as
    // `closes` says. Returns what was asked (see AnswerCloseQuestion).
    QStringList ClickCross(QMessageBox::ButtonRole role, bool closes);
    QColor FigureColour() const;
    QStringList Summaries() const;
    // The commands the service received, readings left out.
    QStringList Commands() const;

    ScriptedService service_;
    std::unique_ptr<NotificationService> notifications_;
    std::unique_ptr<TestSupport::TempWorkDir> dir_;
    TestClock clock_;
    Notifier notifier_;
    // Borrowed from the transport that core_ owns: valid only as long as that core lives, and set
    // again in init.
    RunnerTransport* runners_ = nullptr; // the core's
    // Declared before form_, which is built on a reference to it, so that on destruction the form
    // goes first.
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> form_;
};

void StripLimitTest::initTestCase()
{
    QVERIFY(service_.Start());
}

void StripLimitTest::init()
{
    notifications_ = std::make_unique<NotificationService>();
    QVERIFY(notifications_->Registered());
    dir_ = std::make_unique<TestSupport::TempWorkDir>();
    service_.ClearScript();
    service_.ClearTargets();
    service_.Set("whatisvoltage", "230");
    service_.Set("whatiscurrent", "0");
    service_.Set("whatispower", "0");
    service_.Set("whatisenergy", "12.4");
    // The form refers to *core_, so none may be left when core_ is replaced below.
    form_.reset();
    auto transport = std::make_unique<RunnerTransport>();
    // The pointer has to be taken before the move, which leaves transport empty.
    runners_ = transport.get();
    core_ = std::make_unique<ChargeControl>(clock_, std::move(transport), &notifier_);
    form_ = std::make_unique<TForm4>(*core_);
    form_->SetCharger("c", "p");
    // Two seconds is less than the five a QTRY check waits by default.
    runners_->Commands().SetTimeLimit(std::chrono::seconds(2));
    // Drops what building the form and core may have reported, so that the check in cleanup
    // concerns the test alone.
    TestSupport::Reports().clear();
}

void StripLimitTest::cleanup()
{
    service_.Hold(false);
    // The form goes while the work directory and the notification service still exist. The reports
    // are checked last, so one made during this teardown fails the test too.
    form_.reset();
    dir_.reset();
    notifications_.reset();
    QVERIFY(TestSupport::Reports().isEmpty());
}

// A tick of the poll clock: it checks the countdown and resends a Stop.
void StripLimitTest::PollTick()
{
    TestSupport::FireTimeout(core_->PollClock());
    // Waits for the readings and for any command the tick set off, so callers can count commands
    // at once.
    QTRY_VERIFY(!core_->PollRunning() && !runners_->Commands().Busy());
}

QStringList StripLimitTest::Commands() const
{
    QStringList commands = service_.Actions();
    commands.removeIf([](const QString& action) { return action.startsWith("whatis"); });
    return commands;
}

QColor StripLimitTest::FigureColour() const
{
    // Reads the colour from the label's palette, so nothing has to be painted or shown for the
    // check.
    return form_->findChild<QLabel*>("Label10")->palette().color(QPalette::WindowText);
}

QStringList StripLimitTest::Summaries() const
{
    QStringList summaries;
    // Repeated summaries are kept, so a note sent twice makes the list longer and fails a
    // comparison.
    for (const NotificationService::Note& note : notifications_->Notes())
        summaries.append(note.summary);
    return summaries;
}

// The figure as the strip paints what the core reports: black from a Stop
// until the first tick, then green, red at 0; the desktop hears of the end.
void StripLimitTest::stripPaintsTheCountdown()
{
    QSignalSpy shown(form_.get(), &TForm4::MinutesLeftShown);
    QLabel* figure = form_->findChild<QLabel*>("Label10");
    form_->findChild<QPushButton*>("Button3")->click();
    QTRY_COMPARE(service_.Actions(), QStringList{"stop"});
    QTRY_VERIFY(!runners_->Commands().Busy());
    // Forgets the stop just sent, so that the next comparison can expect a lone "start".
    service_.ClearTargets();

    // The second argument is the text the figure shows until the first tick replaces it with a
    // computed number.
    form_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 2, 0, {}}, "2");
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    QCOMPARE(figure->text(), QStringLiteral("2"));
    QCOMPARE(FigureColour(), Black);
    QVERIFY(LoadCountdownEnd().has_value());
    QCOMPARE(figure->toolTip(), "Charging stops at " + LocalTime(*LoadCountdownEnd()));

    // The tick works from the clock, so the clock moves first: 2 minutes less 1 leaves 1, in
    // green. The next minute leaves 0, in red, and sends the stop.
    clock_.Advance(Minute);
    TestSupport::FireTimeout(core_->MinuteClock());
    QCOMPARE(figure->text(), QStringLiteral("1"));
    QCOMPARE(FigureColour(), Green);
    QCOMPARE(figure->accessibleName(), QStringLiteral("Minutes left 1"));
    QCOMPARE(shown.last()[0].toInt(), 1);

    clock_.Advance(Minute);
    TestSupport::FireTimeout(core_->MinuteClock());
    QCOMPARE(figure->text(), QStringLiteral("0"));
    QCOMPARE(FigureColour(), Red);
    QCOMPARE(figure->accessibleName(), QStringLiteral("Minutes left 0"));
    QCOMPARE(shown.last()[0].toInt(), 0);
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QTRY_COMPARE(Summaries(), QStringList{"Charging stopped"});
}

QStringList StripLimitTest::ClickCross(QMessageBox::ButtonRole role, bool closes)
{
    // The spy exists before the click, so an immediate close is not missed.
    QSignalSpy closed(form_.get(), &TForm4::Closed);
    form_->show();
    emit form_->findChild<ImageLabel*>("Image2")->clicked();
    // The click returns with the question still open, which is why it can be answered here, after
    // the signal.
    const QStringList asked = AnswerCloseQuestion(*form_, role);
    // The test macros contain a plain return on failure, which does not compile in a function that
    // returns a list, so each sits in a void lambda. A failure leaves only the lambda: the test is
    // marked failed and the list is still returned.
    if (closes)
        [&] { QTRY_COMPARE(closed.size(), 1); }();
    [&] { QCOMPARE(form_->isVisible(), !closes); }();
    return asked;
}

void StripLimitTest::closeDuringCountdownAsks_data()
{
    QTest::addColumn<QMessageBox::ButtonRole>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("sent");
    // Whether the end of the countdown is still saved afterwards. Only a stopped charge loses it;
    // after the other two answers it remains for resuming.
    QTest::addColumn<bool>("endKept");
    QTest::newRow("stop charging and close")
        << QMessageBox::AcceptRole << true << QStringList{"stop"} << false;
    QTest::newRow("close and keep charging")
        << QMessageBox::DestructiveRole << true << QStringList{} << true;
    QTest::newRow("cancel") << QMessageBox::RejectRole << false << QStringList{} << true;
}

void StripLimitTest::closeDuringCountdownAsks()
{
    QFETCH(QMessageBox::ButtonRole, answer);
    QFETCH(bool, closes);
    QFETCH(QStringList, sent);
    QFETCH(bool, endKept);
    form_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 45, 0, {}}, "45");
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    QTRY_VERIFY(!runners_->Commands().Busy());
    service_.ClearTargets();
    // No tick is fired after this, so the 42 in the question (45 less 3) is worked out from the
    // clock when the cross is clicked.
    clock_.Advance(3 * Minute);
    QCOMPARE(ClickCross(answer, closes),
        (QStringList{"A timed charge has 42 minutes left. If Tolvane closes now, the charger keeps "
                     "charging until Tolvane is started again.",
            "Stop charging and close", "Close and keep charging"}));
    // No waiting is needed: where a stop is sent, ClickCross has already waited for Closed, which
    // follows the charger's answer.
    QCOMPARE(service_.Actions(), sent);
    QCOMPARE(LoadCountdownEnd().has_value(), endKept);
    QCOMPARE(core_->MinuteClock()->isActive(), !closes);
}

void StripLimitTest::stopAndCloseWaitsForTheCharger()
{
    form_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 45, 0, {}}, "45");
    QTRY_VERIFY(!runners_->Commands().Busy());
    // Set only after the start has gone through, so that the Stop alone is refused.
    service_.Set("stop", ScriptedService::Answer{500, "no", 0});
    QSignalSpy closed(form_.get(), &TForm4::Closed);
    form_->show();
    emit form_->findChild<ImageLabel*>("Image2")->clicked();
    QVERIFY(!AnswerCloseQuestion(*form_, QMessageBox::AcceptRole).isEmpty());
    // Refused: the window stays, says so at once, and keeps sending.
    QTRY_COMPARE(Summaries(), QStringList{"Charging could not be stopped"});
    QCOMPARE(form_->findChild<QLabel*>("Label10")->toolTip(),
        QStringLiteral("Stop not confirmed: HTTP 500. Trying again every 5 seconds."));
    QVERIFY(form_->isVisible());
    // The owed Stop is saved under the same value as one from Button3, although this one came from
    // the close question.
    QCOMPARE(LoadCharge()->stopOwed, QStringLiteral("button"));
    PollTick();
    // One from the answer to the question, one from the poll tick.
    QCOMPARE(Commands().count("stop"), 2);
    emit form_->findChild<ImageLabel*>("Image2")->clicked(); // still waiting: no second question
    QVERIFY(form_->isVisible());
    service_.Set("stop", "OK");
    // The accepted Stop lets the waiting close go ahead, so the test waits for Closed instead of
    // using PollTick.
    TestSupport::FireTimeout(core_->PollClock());
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!QFile::exists("countdown.txt"));
}

void StripLimitTest::crossDuringRetriesAsks_data()
{
    QTest::addColumn<QMessageBox::ButtonRole>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("close now") << QMessageBox::DestructiveRole << true;
    QTest::newRow("cancel") << QMessageBox::RejectRole << false;
}

void StripLimitTest::crossDuringRetriesAsks()
{
    QFETCH(QMessageBox::ButtonRole, answer);
    QFETCH(bool, closes);
    service_.Set("stop", ScriptedService::Answer{503, "busy", 0});
    form_->findChild<QPushButton*>("Button3")->click();
    // The tool tip is filled once the refusal has arrived; a click before that would meet a Stop
    // still under way.
    QTRY_VERIFY(!form_->findChild<QLabel*>("Label10")->toolTip().isEmpty());
    QCOMPARE(ClickCross(answer, closes),
        (QStringList{"The charger has not confirmed the Stop: it answered \"HTTP 503\". If "
                     "Tolvane closes now, it sends the Stop again at its next start.",
            "Close when stopped", "Close now"}));
    // Either way the Stop is still owed, on disk, for the next start.
    QCOMPARE(LoadCharge()->stopOwed, QStringLiteral("button"));
}

void StripLimitTest::timerStopsWithoutNotificationService()
{
    // With nobody to take notifications, the charge must still be stopped at 0 and nothing may be
    // reported as an error.
    notifications_.reset();
    form_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 1, 0, {}}, "1");
    // The minute passes without waiting for the start to be answered; the service must still
    // receive start before stop.
    clock_.Advance(Minute);
    TestSupport::FireTimeout(core_->MinuteClock());
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QTRY_VERIFY(!runners_->Commands().Busy());
    QCOMPARE(form_->findChild<QLabel*>("Label10")->text(), QStringLiteral("0"));
    QVERIFY(TestSupport::Reports().isEmpty());
    notifications_ = std::make_unique<NotificationService>();
}

TOLVANE_TEST_MAIN(StripLimitTest)
#include "StripLimitTest.moc"
