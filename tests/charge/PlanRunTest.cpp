#include "CoreFixture.h"

#include "charge/history/ChargeHistory.h"
#include "config/CountdownFile.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

// An amount ready by a time, carried out by the core with the fake clock:
// Starts only when a run is due, a Stop at each run's end, a plan redrawn
// when the charger gives less, a deadline that passes, a run missed while
// the machine slept or the program was closed. The clock starts at 21:00
// local time (Europe/Berlin); a tariff is cheap from 01:00 to 05:00.
class PlanRunTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void waitsForTheCheapHoursAndStopsAtTheAmount();
    void learnsThePowerFromTheHistory();
    void eachRunEndsWithAStop();
    void lowerPowerRedrawsThePlan();
    void notReadyByTheDeadlineGoesOn();
    void missedRunStartsAtOnce_data();
    void missedRunStartsAtOnce();
    void marketPricesAskedOnlyWhenTheyCome();

private:
    void Plan(const QString& text) { core_->StartLimit(*ParseChargeLimit(text), text); }
    void SetTariff(const QString& text)
    {
        QString problem;
        QVERIFY2(history_->SetTariff(QDate(2000, 1, 1), *ParseTariff(text), &problem),
            qPrintable(problem));
    }
    // A minute later: a tick and a complete poll, the charger giving `kw`
    // while it has been started (and not stopped since).
    void Minutes(int minutes, double kw)
    {
        for (int i = 0; i < minutes; ++i) {
            clock_.Advance(Minute);
            core_->PollTick();
            const bool flowing = Flowing();
            if (flowing)
                meter_ += kw / 60;
            core_->Poll();
            AnswerReads("home",
                {"230", flowing ? "16" : "0", flowing ? QString::number(kw) : "0",
                    QString::number(meter_, 'f', 3)});
        }
    }
    // Answers the oldest open command; an accepted Start sets the car
    // charging, an accepted Stop ends it.
    void Answer(bool ok)
    {
        const QStringList open = OpenCommands();
        QVERIFY(!open.isEmpty());
        if (ok)
            flowing_ = open.first().endsWith("/start");
        AnswerCommand(ok, "HTTP 503");
    }
    bool Flowing() const { return flowing_; }
    // Minutes until a Stop is sent, at most `most`.
    int MinutesUntilStop(double kw, int most)
    {
        for (int minutes = 1; minutes <= most; ++minutes) {
            Minutes(1, kw);
            if (Commands().last().endsWith("/stop"))
                return minutes;
        }
        return -1;
    }
    QString Local() const { return LocalTime(clock_.NowUtc()); }
    // Minutes until the wall clock shows `hhmm` today or tomorrow.
    int MinutesUntil(const QString& hhmm) const { return ::MinutesUntil(clock_.NowUtc(), hhmm); }
    QString Tip() const { return core_->Status().limit; }

    std::unique_ptr<ChargeHistory> history_;
    double meter_ = 100;
    bool flowing_ = false;
};

void PlanRunTest::init()
{
    SetUp();
    history_ = std::make_unique<ChargeHistory>("history.sqlite");
    core_->AttachHistory(history_.get());
    core_->SetCharger({"home", "1234"});
    meter_ = 100;
    flowing_ = false;
}

void PlanRunTest::cleanup()
{
    core_.reset();
    history_.reset();
    TearDown();
}

void PlanRunTest::waitsForTheCheapHoursAndStopsAtTheAmount()
{
    SetTariff("EUR 0.10 01:00-05:00, 0.30");
    // 5 kWh at the 11 kW assumed without a session, less the margin: 30 minutes.
    const ChargeLimit limit = *ParseChargeLimit("5 kWh by 07:00");
    QCOMPARE(core_->PlanPreview(limit), "Charges 01:00–01:30, ready by 01:30, about 0.50 EUR");
    Plan("5 kWh by 07:00");
    QCOMPARE(Commands(), QStringList());
    QVERIFY2(Tip().contains("Charges 01:00–01:30"), qPrintable(Tip()));
    Minutes(MinutesUntil("00:59"), 0);
    QCOMPARE(Commands(), QStringList());
    QVERIFY(QFile::exists(CountdownFileName));

    Minutes(1, 0);
    QCOMPARE(Local(), "01:00");
    QCOMPARE(Commands(), QStringList{"home/start"});
    Answer(true);
    // 5 kWh at 11 kW take 27.3 minutes, counted from the first reading.
    const int minutes = MinutesUntilStop(11, 40);
    QVERIFY2(minutes >= 28 && minutes <= 29, qPrintable(QString::number(minutes)));
    QCOMPARE(Commands(), (QStringList{"home/start", "home/stop"}));
    Answer(true);
    QVERIFY2(
        notes_.notes.last().startsWith("Charging stopped: 5."), qPrintable(notes_.notes.last()));
    QVERIFY(core_->Status().limit.isEmpty());
}

// A session charged at 7 kW: the next plan counts on 7 kW, not 11.
void PlanRunTest::learnsThePowerFromTheHistory()
{
    SetTariff("EUR 0.10 01:00-05:00, 0.30");
    core_->Start();
    Answer(true);
    Minutes(20, 7);
    core_->Stop();
    Answer(true);
    Minutes(2, 0);
    QCOMPARE(history_->Sessions().size(), 1);
    // Energy over the time current flowed: a little under 7 kW, as the first
    // minute's reading is the baseline.
    const double kw = ExpectedPowerKw(history_->SessionPowersKw("home"));
    QVERIFY2(kw > 6.5 && kw <= 7.0, qPrintable(QString::number(kw)));
    // 5 kWh at that power less the margin: 48 to 51 minutes, not 11 kW's 30.
    const QString plan = core_->PlanPreview(*ParseChargeLimit("5 kWh by 07:00"));
    QVERIFY2(QRegularExpression("^Charges 01:00–01:(4[89]|5[01]), ready by").match(plan).hasMatch(),
        qPrintable(plan));
}

void PlanRunTest::eachRunEndsWithAStop()
{
    // Two cheap spells of 20 minutes: 30 minutes are planned in two runs of
    // 15, the shortest there may be.
    SetTariff("EUR 0.10 01:00-01:20, 0.10 03:00-03:20, 0.30");
    Plan("5 kWh by 07:00");
    QVERIFY2(Tip().contains("Charges 01:00–01:15 and 03:00–03:15"), qPrintable(Tip()));
    Minutes(MinutesUntil("01:00"), 0);
    QCOMPARE(OpenCommands(), QStringList{"home/1234/start"});
    Answer(true);
    Minutes(MinutesUntil("01:15") - 1, 11);
    QCOMPARE(OpenCommands(), QStringList());
    Minutes(1, 11);
    QCOMPARE(OpenCommands(), QStringList{"home/1234/stop"});
    Answer(true);
    QVERIFY(!core_->Status().limit.isEmpty());
    Minutes(MinutesUntil("03:00"), 11);
    QCOMPARE(OpenCommands(), QStringList{"home/1234/start"});
    // A Start that fails is sent again at the next tick.
    Answer(false);
    Minutes(1, 11);
    QCOMPARE(OpenCommands(), QStringList{"home/1234/start"});
    Answer(true);
    QVERIFY(MinutesUntilStop(11, 15) > 0);
    Answer(true);
    QVERIFY(core_->Status().limit.isEmpty());
    QVERIFY(meter_ - 100 >= 5);
    Minutes(1, 0); // the history closes a session on the reading after the Stop
    // The pause is the history's own reason, not the limit's end.
    const QList<SessionRecord> sessions = history_->Sessions();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions.last().endedBy, EndReason::PlanPause);
    QCOMPARE(sessions.first().endedBy, EndReason::EnergyLimit);
}

void PlanRunTest::lowerPowerRedrawsThePlan()
{
    SetTariff("EUR 0.10 01:00-05:00, 0.30");
    Plan("10 kWh by 07:00"); // 60 minutes at 11 kW: 01:00-02:00
    Minutes(MinutesUntil("01:00"), 0);
    Answer(true);
    Minutes(60, 5); // the charger gives 5 kW
    // Redrawn at 5 kW after ten minutes: the run goes on past 02:00.
    QCOMPARE(Commands(), QStringList{"home/start"});
    QVERIFY2(Tip().contains("ready by 03:"), qPrintable(Tip()));
    Minutes(MinutesUntil("03:30"), 5);
    QCOMPARE(Commands(), (QStringList{"home/start", "home/stop"}));
    QVERIFY(meter_ - 100 >= 10);
}

void PlanRunTest::notReadyByTheDeadlineGoesOn()
{
    // No tariff: at once; 10 kWh cannot be had by 21:30.
    Plan("10 kWh by 21:30");
    QCOMPARE(Commands(), QStringList{"home/start"});
    Answer(true);
    Minutes(30, 11);
    const QString note = notes_.notes.value(notes_.notes.size() - 1);
    QVERIFY2(note.startsWith("Ready by a time: Not ready by 21:30: 4.") &&
            note.endsWith(" kWh still to add; charging goes on."),
        qPrintable(note));
    QCOMPARE(Commands(), QStringList{"home/start"});
    QVERIFY(MinutesUntilStop(11, 30) > 0);
}

void PlanRunTest::missedRunStartsAtOnce_data()
{
    QTest::addColumn<bool>("restart"); // closed, else asleep
    QTest::addColumn<int>("wakeAfter"); // minutes after 01:00
    QTest::addColumn<bool>("missed");
    QTest::newRow("asleep through the run") << false << 45 << true;
    QTest::newRow("closed through the run") << true << 45 << true;
    QTest::newRow("closed in the run") << true << 10 << false;
}

// Asleep: the clock jumps; closed: the program is killed, the clock jumps,
// and a new one takes up countdown.txt.
void PlanRunTest::missedRunStartsAtOnce()
{
    QFETCH(bool, restart);
    QFETCH(int, wakeAfter);
    QFETCH(bool, missed);
    SetTariff("EUR 0.10 01:00-05:00, 0.30");
    Plan("5 kWh by 07:00");
    if (!missed) {
        Minutes(MinutesUntil("01:00"), 0);
        Answer(true);
    }
    Minutes(1, 11);
    notes_.Clear();
    // The run is due at 01:00 of the night after the fixture's start.
    const QDateTime due = QDateTime::fromString("2026-12-16T00:00:00Z", Qt::ISODate);
    const qint64 jump = clock_.NowUtc().msecsTo(due.addSecs(wakeAfter * 60));
    if (restart) {
        core_.reset();
        NewCore();
        core_->AttachHistory(history_.get());
        core_->SetCharger({"home", "1234"});
        clock_.Advance(jump);
        core_->ResumeSaved();
    } else {
        clock_.Advance(jump);
        core_->PollTick();
    }
    QCOMPARE(Local(), QTime(1, 0).addSecs(wakeAfter * 60).toString("HH:mm"));
    QCOMPARE(notes_.notes.join('|'),
        missed ? "Ready by a time: A planned charge was missed while the computer slept or "
                 "Tolvane was closed; it starts now."
               : "");
    // The first poll after it: a charger still charging gets no second Start.
    Minutes(1, 11);
    if (missed) {
        QVERIFY2(OpenCommands().value(0).endsWith("/start"), qPrintable(OpenCommands().join(' ')));
        Answer(true);
    } else {
        QCOMPARE(OpenCommands(), QStringList());
    }
    QVERIFY(MinutesUntilStop(11, 40) > 0);
    QCOMPARE(Commands().filter("/start").size(), missed ? 1 : 2 - int(restart));
}

// The core asks for market prices when it draws a plan and when new ones
// are said to have come, never at a tick; from an hour before, for the slot
// under way.
void PlanRunTest::marketPricesAskedOnlyWhenTheyCome()
{
    SetTariff("EUR 0.10 01:00-05:00, 0.30");
    QStringList asked;
    MarketPlanning planning;
    planning.prices = [&asked](
                          const QString& charger, const QDateTime& from, const QDateTime& before) {
        asked.append(charger + ' ' + LocalTime(from) + '-' + LocalTime(before));
        return QList<PriceSlot>();
    };
    core_->SetMarketPlanning(planning);
    Plan("5 kWh by 07:00");
    QCOMPARE(asked, QStringList{"home 20:00-07:00"});
    Minutes(60, 0);
    QCOMPARE(asked.size(), 1);
    core_->PricesArrived();
    QCOMPARE(asked, (QStringList{"home 20:00-07:00", "home 21:00-07:00"}));
    // Without a market tariff the prices change nothing.
    QVERIFY2(Tip().contains("Charges 01:00–01:30"), qPrintable(Tip()));
    QCOMPARE(Commands(), QStringList());
}

TOLVANE_CORE_TEST_MAIN(PlanRunTest)
#include "PlanRunTest.moc"
