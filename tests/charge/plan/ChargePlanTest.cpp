/*
 * Checks where a plan puts the charging before a deadline, using the tariff's cheap hours, and how
 * it is put into words. Each row gives the time now, the energy, the deadline and the power, and
 * compares the resulting runs as text in local time. The rows cover the order of choice: lowest
 * cost, then fewer runs, then the earliest start, with no run shorter than the floor. The zone
 * must be set first, since clock times and tariff hours are read in local time.
 */
#include "support/TestMain.h"

#include "PlanTexts.h"

#include <QCoreApplication>

#include <ctime>

// Europe/Berlin: in 2024 the clocks went from 02:00 to 03:00 on 31 March and
// from 03:00 back to 02:00 on 27 October.
class ChargePlanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plans_data();
    void plans();
    void expectedPower_data();
    void expectedPower();
    void described();
};

// The tariffs, deadlines and spans are local times, so the zone has to be fixed before the first
// row is built.
void ChargePlanTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void ChargePlanTest::plans_data()
{
    QTest::addColumn<QString>("now"); // local
    QTest::addColumn<double>("kwh");
    QTest::addColumn<QString>("by");
    QTest::addColumn<double>("kw");
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<QString>("spans");
    QTest::addColumn<bool>("attainable");
    QTest::addColumn<QString>("deadline"); // local

    // 10 kWh at 10 kW less the margin: 66 minutes.
    const char* night = "EUR 0.10 01:00-05:00, 0.30";
    QTest::newRow("cheap zone") << "2024-01-15T20:00:00" << 10.0 << "07:00" << 10.0 << night
                                << "01:00-02:06" << true << "2024-01-16T07:00:00";
    // Where no hour is cheaper, the earliest start is taken.
    QTest::newRow("equal prices: at once")
        << "2024-01-15T20:00:00" << 10.0 << "07:00" << 10.0 << "EUR 0.30"
        << "20:00-21:06" << true << "2024-01-16T07:00:00";
    QTest::newRow("no tariff: at once") << "2024-01-15T20:00:00" << 10.0 << "07:00" << 10.0 << ""
                                        << "20:00-21:06" << true << "2024-01-16T07:00:00";
    QTest::newRow("deadline just past: tomorrow")
        << "2024-01-15T07:01:00" << 10.0 << "07:00" << 10.0 << night << "01:00-02:06" << true
        << "2024-01-16T07:00:00";
    // 66 minutes are needed and 60 are left. The plan does not cut the charge short: it starts at
    // once, runs six minutes over and reports that the deadline cannot be kept.
    QTest::newRow("not attainable: at once, past the deadline")
        << "2024-01-15T06:00:00" << 10.0 << "07:00" << 10.0 << night << "06:00-07:06" << false
        << "2024-01-15T07:00:00";
    // The zone of 70 minutes holds all 66, so the change of date must not split the run.
    QTest::newRow("across midnight")
        << "2024-01-15T21:00:00" << 10.0 << "06:00" << 10.0 << "EUR 0.10 23:30-00:40, 0.30"
        << "23:30-00:36" << true << "2024-01-16T06:00:00";
    // Of two cheap hours equally cheap, one slot; 0.30 between them costs more.
    QTest::newRow("cheapest over two zones")
        << "2024-01-15T20:00:00" << 10.0 << "07:00" << 10.0
        << "EUR 0.10 01:00-01:40, 0.10 03:00-03:30, 0.30"
        << "01:00-01:40 03:00-03:26" << true << "2024-01-16T07:00:00";
    // 40 + 26 minutes over both zones would cost just as much as 66 minutes in the second; the
    // single run wins although it starts later.
    QTest::newRow("fewer pairs at equal cost") << "2024-01-15T20:00:00" << 10.0 << "07:00" << 10.0
                                               << "EUR 0.10 01:00-01:40, 0.10 01:50-03:00, 0.30"
                                               << "01:50-02:56" << true << "2024-01-16T07:00:00";
    // 1 kWh needs 7 minutes; a slot is never shorter than 15.
    QTest::newRow("15-minute floor") << "2024-01-15T20:00:00" << 1.0 << "07:00" << 10.0
                                     << "EUR 0.10 01:00-01:05, 0.20 02:00-02:15, 0.30"
                                     << "02:00-02:15" << true << "2024-01-16T07:00:00";
    // The first zone holds 60 of the 66 minutes. The other 6 would fit the second zone exactly,
    // but a run that short is not allowed, so they are taken at 0.30 right before the first.
    QTest::newRow("a 6-minute zone is no slot") << "2024-01-15T20:00:00" << 10.0 << "07:00" << 10.0
                                                << "EUR 0.10 01:00-02:00, 0.10 03:00-03:06, 0.30"
                                                << "00:54-02:00" << true << "2024-01-16T07:00:00";
    // 02:00-03:00 does not exist: 66 minutes from 01:30 end at 03:36.
    QTest::newRow("spring night") << "2024-03-30T20:00:00" << 10.0 << "07:00" << 10.0
                                  << "EUR 0.10 01:30-04:00, 0.30"
                                  << "01:30-03:36" << true << "2024-03-31T07:00:00";
    // The cheap hour 02:00-03:00 comes twice: 66 minutes fit from 02:00.
    QTest::newRow("autumn night") << "2024-10-26T20:00:00" << 10.0 << "07:00" << 10.0
                                  << "EUR 0.10 02:00-03:00, 0.30"
                                  << "02:00-02:06" << true << "2024-10-27T07:00:00";
    // 02:30 is skipped that night, so the deadline becomes 03:00 summer time. Only 60 real minutes
    // lie between 01:00 and then, so the run starts 6 minutes before the cheap zone.
    QTest::newRow("deadline in the spring gap")
        << "2024-03-30T20:00:00" << 10.0 << "02:30" << 10.0 << night << "00:54-03:00" << true
        << "2024-03-31T03:00:00";
}

void ChargePlanTest::plans()
{
    QFETCH(QString, now);
    QFETCH(double, kwh);
    QFETCH(QString, by);
    QFETCH(double, kw);
    QFETCH(QString, tariff);
    QFETCH(QString, spans);
    QFETCH(bool, attainable);
    QFETCH(QString, deadline);
    const ChargePlan plan =
        PlanCharge(kwh, QTime::fromString(by, u"HH:mm"), Local(now), kw, TariffOf(tariff));
    QCOMPARE(Spans(plan.runs), spans);
    QCOMPARE(plan.attainable, attainable);
    QCOMPARE(plan.deadline, Local(deadline));
    // Without a tariff there are no prices, so the plan must leave the cost empty and not give it
    // as zero.
    QCOMPARE(plan.cost.has_value(), !tariff.isEmpty());
    // secsTo counts real seconds, so the floor also holds for a run across a clock change.
    for (const PlanSlot& slot : plan.runs)
        QVERIFY(slot.from.secsTo(slot.to) >= PlanSlotFloorMinutes * 60);
}

void ChargePlanTest::expectedPower_data()
{
    QTest::addColumn<QList<double>>("powers");
    QTest::addColumn<double>("kw");
    QTest::newRow("none") << QList<double>{} << DefaultPlanPowerKw;
    // The median, and the list need not be sorted: 3.6, 7.0, 11.0 has 7.0 in the middle.
    QTest::newRow("odd") << QList<double>{7.0, 3.6, 11.0} << 7.0;
    // With an even number, the mean of the middle two: (7.0 + 7.2) / 2.
    QTest::newRow("even") << QList<double>{3.6, 7.2, 7.0, 11.0} << 7.1;
    // Zero is dropped before the median is taken; kept in, it would pull the result down to 1.8.
    QTest::newRow("no current is no session") << QList<double>{0.0, 3.6} << 3.6;
}

void ChargePlanTest::expectedPower()
{
    QFETCH(QList<double>, powers);
    QFETCH(double, kw);
    QCOMPARE(ExpectedPowerKw(powers), kw);
}

void ChargePlanTest::described()
{
    // The cost covers the 10 kWh asked for. The 66 minutes include the margin and would come to 11
    // kWh, or 1.10, at full power.
    ChargePlan plan = PlanCharge(10, QTime(7, 0), Local("2024-01-15T20:00:00"), 10,
        TariffOf("EUR 0.10 01:00-01:40, 0.10 03:00-03:30, 0.30"));
    // 40 + 26 minutes at 0.10: 10 kWh for 1.00.
    QCOMPARE(DescribePlan(plan),
        QStringLiteral("Charges 01:00–01:40 and 03:00–03:26, ready by 03:26, about 1.00 EUR"));
    // An empty tariff drops the cost from the text. "Ready by" names the end of the last run, not
    // the deadline at 07:00.
    plan = PlanCharge(10, QTime(7, 0), Local("2024-01-15T20:00:00"), 10, {});
    QCOMPARE(DescribePlan(plan), QStringLiteral("Charges 20:00–21:06, ready by 21:06"));
}

TOLVANE_CORE_TEST_MAIN(ChargePlanTest)
#include "ChargePlanTest.moc"
