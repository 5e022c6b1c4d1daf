#include "support/TestClock.h"
#include "support/TestMain.h"

#include "charge/Limit.h"
#include "charge/limits/StopTime.h"
#include "charge/plan/MarketPlan.h"
#include "config/CountdownFile.h"

#include <QTest>

#include <ctime>
#include <memory>

namespace {
constexpr qint64 Minute = 60'000;
}

// A planned run on market prices, followed minute by minute with the test's
// clock: drawn anew when prices come or the power the charger gives
// changes, never because time passed; a run under way is never cut short.
// The clock starts at 21:00 on 15 December (Europe/Berlin); 10 kWh at the
// 10 kW counted on take 66 minutes with the margin.
class MarketPlanRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void redrawnOnNewPricesAndPowerOnly();
    void waitsUntilTheLatestSafeMoment();
    void runUnderWayOutlastsNewPrices();
    void waitingPlanTakenUpIsDrawnAtItsFirstPoll();

private:
    // Quarter-hour EUR/MWh prices of a local day: 100, or `cheap` from the
    // local hour `from` to `to`.
    void Publish(const QDate& day, double cheap = 100, int from = 0, int to = 0)
    {
        for (QDateTime at(day, QTime(0, 0)); at.date() == day; at = at.addSecs(900)) {
            const int hour = at.time().hour();
            const double price = hour >= from && hour < to ? cheap : 100;
            feed_.append({at.toUTC(), at.addSecs(900).toUTC(), QString::number(price),
                QStringLiteral("EUR"), false, PriceUnit::PerMwh});
        }
    }
    MarketPrices Market() const { return MarketPricesOf(feed_, tariffs_); }
    Limit::Draw Draw()
    {
        return [this](const ChargeLimit& chosen) {
            const QDateTime now = clock_->NowUtc();
            return PlanCharge(chosen.kwh, StopTime(chosen.clock, now), now, 10, tariffs_, Market());
        };
    }
    Limit::Replan Replan()
    {
        return [this](double kwh, const QDateTime& deadline, const QDateTime& now, double kw,
                   const std::optional<PlanSlot>& underWay) {
            ++redraws_;
            ChargePlan previous;
            previous.deadline = deadline;
            return RedrawPlan(previous, underWay, kwh, now, kw, tariffs_, Market());
        };
    }
    // What the limit asks for, as the charge would carry it out: "01:00 start".
    void Carry(const Limit::Decision& decision)
    {
        using Do = Limit::Decision::Command;
        if (decision.command == Do::None)
            return;
        const char* word = decision.command == Do::Start ? "start"
            : decision.command == Do::Pause              ? "pause"
                                                         : "end";
        asked_.append(Local() + u' ' + QLatin1String(word));
        if (decision.command == Do::Start)
            limit_->StartAccepted();
        charging_ = decision.command == Do::Start;
    }
    // Minutes of ticks; while charging, a reading each minute at `kw`.
    void Minutes(int minutes, double kw = 10)
    {
        for (int i = 0; i < minutes && limit_->Running(); ++i) {
            clock_->Advance(Minute);
            Carry(limit_->PollTicked(0, false, Replan()));
            if (!charging_)
                continue;
            meter_ += kw / 60;
            limit_->Read(QString::number(meter_, 'f', 3), QString::number(kw));
            if (limit_->CheckReached()) {
                Limit::Decision end;
                end.command = Limit::Decision::Command::End;
                Carry(end);
            }
        }
    }
    int MinutesUntil(const QString& hhmm) const { return ::MinutesUntil(clock_->NowUtc(), hhmm); }
    QString Local() const { return clock_->NowUtc().toLocalTime().toString("HH:mm"); }
    void Begin(const char* limit)
    {
        limit_.emplace(*ParseChargeLimit(QString::fromLatin1(limit)), *clock_);
        limit_->Begin(Draw());
        Carry(limit_->FollowPlan(false, Replan()));
    }
    QString Tip() const { return limit_->Described(Wording::English); }

    std::unique_ptr<TestClock> clock_;
    QList<DatedTariff> tariffs_;
    QList<PriceSlot> feed_;
    std::optional<Limit> limit_;
    QStringList asked_;
    int redraws_ = 0;
    double meter_ = 100;
    bool charging_ = false;
};

void MarketPlanRunTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void MarketPlanRunTest::init()
{
    limit_.reset();
    clock_ = std::make_unique<TestClock>();
    tariffs_ = {DatedTariff{QDate(2000, 1, 1), *ParseTariff("EUR market")}};
    feed_.clear();
    Publish(QDate(2026, 12, 15));
    asked_.clear();
    redraws_ = 0;
    charging_ = false;
}

void MarketPlanRunTest::redrawnOnNewPricesAndPowerOnly()
{
    Begin("10 kWh by 07:00");
    QVERIFY2(Tip().startsWith("Waiting for tomorrow's prices"), qPrintable(Tip()));
    Minutes(60);
    QCOMPARE(redraws_, 0);
    // Tomorrow's prices come: drawn on them, once, and kept on disk.
    Publish(QDate(2026, 12, 16), 20, 1, 3);
    const Limit::Decision drawn = limit_->PricesArrived(false, Replan());
    QVERIFY(drawn.changed);
    Carry(drawn);
    QCOMPARE(redraws_, 1);
    QCOMPARE(Tip(), "Charges 01:00–02:15, ready by 02:15");
    Minutes(MinutesUntil("01:00"));
    QCOMPARE(asked_, QStringList{"01:00 start"});
    QCOMPARE(redraws_, 1);
    // The charger gives half the power: drawn anew once it can tell, then
    // no more while the power stays.
    Minutes(45, 5);
    QCOMPARE(redraws_, 2);
    QCOMPARE(asked_, QStringList{"01:00 start"});
    QVERIFY2(Tip().contains("ready by 03:"), qPrintable(Tip()));
}

void MarketPlanRunTest::waitsUntilTheLatestSafeMoment()
{
    Begin("10 kWh by 07:00");
    // 07:00 less 66 minutes: with no prices for tomorrow by then, at once.
    Minutes(MinutesUntil("05:53"));
    QCOMPARE(asked_, QStringList());
    QCOMPARE(redraws_, 0);
    Minutes(1);
    QCOMPARE(asked_, QStringList{"05:54 start"});
    QCOMPARE(redraws_, 1);
    QCOMPARE(Tip(), "Charges 05:54–07:00, ready by 07:00");
}

void MarketPlanRunTest::runUnderWayOutlastsNewPrices()
{
    Publish(QDate(2026, 12, 16), 20, 1, 2);
    Begin("10 kWh by 07:00");
    QCOMPARE(Tip(), "Charges 00:45–02:00, ready by 02:00");
    Minutes(MinutesUntil("01:10"));
    QCOMPARE(asked_, QStringList{"00:45 start"});
    // The night's prices are corrected: 01:00-02:00 is now the dearest
    // hour. The run under way goes on to its end all the same.
    feed_.clear();
    Publish(QDate(2026, 12, 15));
    Publish(QDate(2026, 12, 16), 20, 4, 6);
    for (PriceSlot& slot : feed_)
        if (slot.start.toLocalTime().time().hour() == 1)
            slot.value = QStringLiteral("900");
    Carry(limit_->PricesArrived(false, Replan()));
    QCOMPARE(redraws_, 1);
    QCOMPARE(Tip(), "Charges 01:10–02:00, ready by 02:00");
    Minutes(MinutesUntil("02:00"));
    QCOMPARE(asked_.size(), 2);
    QCOMPARE(asked_.first(), "00:45 start");
    QVERIFY2(asked_.last().endsWith(" end"), qPrintable(asked_.join(", ")));
}

// countdown.txt keeps no wait: a plan taken up after a restart is drawn on
// the prices there are once the first poll has told whether it charges.
void MarketPlanRunTest::waitingPlanTakenUpIsDrawnAtItsFirstPoll()
{
    Begin("10 kWh by 07:00");
    SavedCharge saved;
    limit_->Keep(saved);
    QCOMPARE(saved.runs.size(), 0);
    Minutes(30);
    limit_.emplace(*Limit::SavedChoice(saved), *clock_);
    QVERIFY(limit_->TakeUp(saved));
    Publish(QDate(2026, 12, 16), 20, 1, 3);
    Carry(limit_->PricesArrived(false, Replan()));
    QCOMPARE(redraws_, 0);
    Carry(limit_->FirstPoll(false, false, Replan()));
    QCOMPARE(redraws_, 1);
    QCOMPARE(Tip(), "Charges 01:00–02:15, ready by 02:15");
    QCOMPARE(asked_, QStringList());
}

TOLVANE_CORE_TEST_MAIN(MarketPlanRunTest)
#include "MarketPlanRunTest.moc"
