#include "CoreFixture.h"

#include "charge/history/ChargeHistory.h"
#include "config/CountdownFile.h"
#include "widget/CloseFlow.h"

#include <QFile>

// Two chargers in one program: the strip switched from alpha to beta while
// alpha still has something running or owed. Nothing of alpha's may reach
// beta, and nothing of beta's may end alpha's.
class TwoChargersTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }
    void limitOfTheOtherChargerKeepsCounting_data();
    void limitOfTheOtherChargerKeepsCounting();
    void commandsOfTwoChargersNeverReplaceEachOther();
    void closingStopsEveryLimitAndNamesTheChargers();
    void closeQuestionNamesARefusedStopAndARunningLimit_data();
    void closeQuestionNamesARefusedStopAndARunningLimit();
    void restartFindsBothCharges();
    void historySessionOfTheOtherChargerStaysOpen();

private:
    // Answers the oldest open command of `charger`.
    void AnswerCommandOf(const QString& charger, bool ok)
    {
        for (Request& request : log_)
            if (request.command && !request.answered && request.charger == charger) {
                request.answered = true;
                const Transport::Callback done = request.done;
                done(ok ? ServiceAnswer{true, "OK", {}} : Refused("HTTP 503"));
                return;
            }
        QFAIL(qPrintable("no command to answer for " + charger));
    }
};

void TwoChargersTest::limitOfTheOtherChargerKeepsCounting_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("restart"); // killed and started again after the switch
    QTest::newRow("energy") << "1 kWh" << false;
    QTest::newRow("energy, after a restart") << "1 kWh" << true;
    // Without a tariff an amount by a time charges at once until the amount.
    QTest::newRow("ready by") << "1 kWh by 07:00" << false;
    QTest::newRow("ready by, after a restart") << "1 kWh by 07:00" << true;
    QTest::newRow("minutes") << "1" << false;
    QTest::newRow("minutes, after a restart") << "1" << true;
}

// Alpha's readings are still asked for while the strip shows beta, and its
// limit ends with a Stop for alpha with alpha's PIN.
void TwoChargersTest::limitOfTheOtherChargerKeepsCounting()
{
    QFETCH(QString, limit);
    QFETCH(bool, restart);
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(*ParseChargeLimit(limit), limit);
    AnswerCommandOf("alpha", true);
    core_->Poll();
    AnswerReads("alpha", {"230", "16", "3.7", "10.0"});
    core_->SetCharger({"beta", "pb"});
    QCOMPARE(core_->OtherCharges(), QStringList{"alpha"});
    QString pin = "pa";
    if (restart) {
        NewCore();
        core_->SetCharger({"beta", "pb"});
        core_->ResumeSaved();
        pin = "pin-of-alpha";
    }
    // Every tick polls alpha too; the strip's own poll asks beta.
    for (const QString energy : {"10.4", "10.8", "11.1"}) {
        clock_.Advance(30000);
        core_->PollTick();
        core_->Poll();
        AnswerReads("beta", {"230", "0", "0", "3.0"});
        AnswerReads("alpha", {"230", "16", "50", energy});
    }
    clock_.Advance(Minute);
    core_->PollTick();
    QCOMPARE(OpenCommands(), QStringList{"alpha/" + pin + "/stop"});
    QCOMPARE(core_->Status().charger, QStringLiteral("beta"));
    QCOMPARE(core_->Status().charges.size(), std::size_t(2));
    AnswerCommandOf("alpha", true);
    // Nothing owed any more: alpha is let go once a poll shows it stopped.
    core_->PollTick();
    AnswerReads("alpha", {"230", "0", "0", "11.1"});
    core_->PollTick();
    QCOMPARE(core_->OtherCharges(), QStringList{});
    QVERIFY(!QFile::exists("countdown.txt"));
}

// A Stop for beta leaves alpha's refused Stop owed; alpha's Stop never
// waits behind beta's Start, and a second Start for beta replaces nothing
// of alpha's.
void TwoChargersTest::commandsOfTwoChargersNeverReplaceEachOther()
{
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommandOf("alpha", false);
    core_->SetCharger({"beta", "pb"});
    core_->Start();
    core_->Start(); // waits behind the first, for beta alone
    core_->PollTick(); // alpha's Stop goes again, beside beta's Start
    QCOMPARE(OpenCommands(), (QStringList{"beta/pb/start", "alpha/pa/stop"}));
    core_->Stop();
    AnswerCommandOf("beta", true);
    AnswerCommandOf("beta", true);
    QVERIFY(!core_->StopUnconfirmed());
    QCOMPARE(core_->Summary("alpha"), QStringLiteral("Stop not confirmed"));
    QVERIFY(LoadCharges().size() == 1 && LoadCharge()->charger == "alpha");
    AnswerCommandOf("alpha", false);
    core_->PollTick();
    QVERIFY(OpenCommands().contains("alpha/pa/stop"));
    AnswerCommandOf("alpha", true);
    QCOMPARE(core_->Summary("alpha"), QString());
    QVERIFY(!QFile::exists("countdown.txt"));
}

void TwoChargersTest::closingStopsEveryLimitAndNamesTheChargers()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 30, 0, {}}, "30");
    AnswerCommandOf("alpha", true);
    core_->SetCharger({"beta", "pb"});
    core_->StartLimit(*ParseChargeLimit("5 kWh"), "5 kWh");
    AnswerCommandOf("beta", true);
    const ChargeControl::CloseConcern concern = core_->WhatClosingLeaves();
    QVERIFY(!concern.StopOwed());
    QVERIFY(!concern.onlyShown);
    const QString question = CloseFlow::Worded(concern);
    QVERIFY2(question.startsWith("Timed charges run on alpha (30 minutes left) and beta "
                                 "(5.0 kWh left)."),
        qPrintable(question));
    core_->StopEveryLimit();
    QCOMPARE(OpenCommands(), (QStringList{"alpha/pa/stop", "beta/pb/stop"}));
    AnswerCommandOf("alpha", true);
    QVERIFY(core_->WhatClosingLeaves().answerPending);
    AnswerCommandOf("beta", false);
    const ChargeControl::CloseConcern refused = core_->WhatClosingLeaves();
    QCOMPARE(refused.refused, QStringList{"beta"});
    QVERIFY(refused.onlyShown);
    const QString refusedQuestion = CloseFlow::Worded(refused);
    QVERIFY2(
        refusedQuestion.startsWith("The charger has not confirmed"), qPrintable(refusedQuestion));
}

void TwoChargersTest::closeQuestionNamesARefusedStopAndARunningLimit_data()
{
    QTest::addColumn<QString>("refusing");
    QTest::addColumn<QString>("limited");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("question");
    const QString alphaLimit = "A timed charge runs on alpha (30 minutes left). If Tolvane closes "
                               "now, that charger keeps charging until Tolvane is started again.";
    QTest::newRow("the other's Stop refused, the shown one's limit runs")
        << "beta"
        << "alpha"
        << "alpha"
        << "beta has not confirmed the Stop: the last answer was \"HTTP 503\". If Tolvane "
           "closes now, it sends the Stop again at its next start. " +
            alphaLimit;
    QTest::newRow("the shown one's Stop refused, the other's limit runs")
        << "beta"
        << "alpha"
        << "beta"
        << "beta has not confirmed the Stop: the last answer was \"HTTP 503\". If Tolvane "
           "closes now, it sends the Stop again at its next start. " +
            alphaLimit;
    QTest::newRow("the shown one alone needs no name")
        << ""
        << "alpha"
        << "alpha"
        << "A timed charge has 30 minutes left. If Tolvane closes now, the charger keeps "
           "charging until Tolvane is started again.";
}

void TwoChargersTest::closeQuestionNamesARefusedStopAndARunningLimit()
{
    QFETCH(QString, refusing);
    QFETCH(QString, limited);
    QFETCH(QString, shown);
    QFETCH(QString, question);
    const auto pin = [](const QString& id) { return "p" + id.left(1); };
    if (!refusing.isEmpty()) {
        core_->SetCharger({refusing, pin(refusing)});
        core_->Stop();
        AnswerCommandOf(refusing, false);
    }
    core_->SetCharger({limited, pin(limited)});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 30, 0, {}}, "30");
    AnswerCommandOf(limited, true);
    core_->SetCharger({shown, pin(shown)});
    const ChargeControl::CloseConcern concern = core_->WhatClosingLeaves();
    QCOMPARE(CloseFlow::Worded(concern), question);
    QCOMPARE(concern.refused, refusing.isEmpty() ? QStringList() : QStringList{refusing});
    QCOMPARE(concern.limits.size(), 1);
    QCOMPARE(concern.limits.constFirst().charger, limited);
    QCOMPARE(concern.limits.constFirst().left, QStringLiteral("30 minutes"));
    QCOMPARE(concern.onlyShown, refusing.isEmpty());
}

// countdown.txt holds each charger's charge, and a restart takes up both.
void TwoChargersTest::restartFindsBothCharges()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 5, 0, {}}, "5");
    AnswerCommandOf("alpha", true);
    core_->SetCharger({"beta", "pb"});
    core_->Stop();
    AnswerCommandOf("beta", false);
    QCOMPARE(LoadCharges().size(), std::size_t(2));
    NewCore();
    core_->SetCharger({"gamma", "pg"});
    core_->ResumeSaved();
    QCOMPARE(OpenCommands(), QStringList{"beta/pin-of-beta/stop"});
    QCOMPARE(core_->OtherCharges(), (QStringList{"alpha", "beta"}));
    clock_.Advance(5 * Minute);
    core_->PollTick();
    QVERIFY(OpenCommands().contains("alpha/pin-of-alpha/stop"));
}

// Alpha's session is not closed when the strip shows beta.
void TwoChargersTest::historySessionOfTheOtherChargerStaysOpen()
{
    ChargeHistory history("history.sqlite");
    core_->AttachHistory(&history);
    core_->SetCharger({"alpha", "pa"});
    core_->Start();
    AnswerCommandOf("alpha", true);
    core_->Poll();
    AnswerReads("alpha", {"230", "16", "3.7", "10.0"});
    core_->SetCharger({"beta", "pb"});
    core_->Poll();
    AnswerReads("beta", {"230", "0", "0", "3.0"});
    clock_.Advance(5000);
    core_->PollTick();
    AnswerReads("alpha", {"230", "16", "3.7", "10.1"});
    QVERIFY(history.SessionOpen("alpha"));
    QVERIFY(!history.SessionOpen("beta"));
    QCOMPARE(core_->OtherCharges(), QStringList{"alpha"});
    // Alpha stops by itself behind the strip's back: the note names it.
    for (int tick = 0; tick < 14 && history.SessionOpen("alpha"); ++tick) {
        clock_.Advance(50000);
        core_->PollTick();
        AnswerReads("alpha", {"230", "0", "0", "10.1"});
    }
    QVERIFY(!history.SessionOpen("alpha"));
    QVERIFY2(notes_.notes.size() == 1 && notes_.notes[0].startsWith("alpha: Charging ended: "),
        qPrintable(notes_.notes.join('|')));
    core_.reset(); // before the history it feeds
}

TOLVANE_CORE_TEST_MAIN(TwoChargersTest)
#include "TwoChargersTest.moc"
