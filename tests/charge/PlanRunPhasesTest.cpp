/*
 * Checks Limit::NextRun as a plain function: each row gives a phase and four findings of a tick,
 * and expects the next phase and the order for the charger. No clock, charger or Limit object is
 * involved, so a row depends on nothing that ran before it.
 */
#include "support/TestMain.h"

#include "charge/Limit.h"

#include <QTest>

using Run = Limit::Run;
using Order = Limit::RunOrder;

// QFETCH and addColumn carry values in a QVariant, which needs these types declared, at global
// scope and ahead of their first use.
Q_DECLARE_METATYPE(Limit::Run)
Q_DECLARE_METATYPE(Limit::RunOrder)

// A planned run's phase from tick to tick, as a table: what the charger is
// told follows from the phase and what the tick finds, nothing else.
class PlanRunPhasesTest : public QObject {
    Q_OBJECT
private slots:
    void nextRun_data();
    void nextRun();
};

void PlanRunPhasesTest::nextRun_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<bool>("due");
    QTest::addColumn<bool>("pastDeadline");
    QTest::addColumn<bool>("amountLeft");
    QTest::addColumn<bool>("startQueued");
    QTest::addColumn<Run>("next");
    QTest::addColumn<Order>("order");

    QTest::newRow("nothing due") << Run::Waiting << false << false << true << false << Run::Waiting
                                 << Order::None;
    QTest::newRow("due run starts")
        << Run::Waiting << true << false << true << false << Run::Starting << Order::Start;
    QTest::newRow("refused Start goes out again")
        << Run::Starting << true << false << true << false << Run::Starting << Order::Start;
    // Differs from the row above only in startQueued: that alone decides whether a Start is sent
    // again.
    QTest::newRow("a Start under way is not doubled")
        << Run::Starting << true << false << true << true << Run::Starting << Order::None;
    QTest::newRow("charging run goes on")
        << Run::Charging << true << false << true << false << Run::Charging << Order::None;
    QTest::newRow("run end pauses")
        << Run::Charging << false << false << true << false << Run::Waiting << Order::Pause;
    QTest::newRow("run end before the Start was taken pauses")
        << Run::Starting << false << false << true << false << Run::Waiting << Order::Pause;
    QTest::newRow("taken up: no Start before a poll")
        << Run::Unknown << true << false << true << false << Run::Unknown << Order::None;
    // Finish leaves the phase as it was, here and in the other rows that expect it.
    QTest::newRow("no Start at the deadline")
        << Run::Waiting << true << true << true << false << Run::Waiting << Order::Finish;
    QTest::newRow("Start not taken by the deadline")
        << Run::Starting << true << true << true << false << Run::Starting << Order::Finish;
    QTest::newRow("charging at the deadline goes on late")
        << Run::Charging << true << true << true << false << Run::Late << Order::GoOnLate;
    // The same tick as in the row above but with no amount left, which turns going on late into
    // Finish.
    QTest::newRow("amount reached at the deadline stops")
        << Run::Charging << true << true << false << false << Run::Charging << Order::Finish;
    QTest::newRow("late charges on until the amount")
        << Run::Late << false << true << false << false << Run::Late << Order::None;
}

void PlanRunPhasesTest::nextRun()
{
    QFETCH(Run, run);
    QFETCH(bool, due);
    QFETCH(bool, pastDeadline);
    QFETCH(bool, amountLeft);
    QFETCH(bool, startQueued);
    QFETCH(Run, next);
    QFETCH(Order, order);
    // The four findings are all bool and go in by position, so two swapped ones would still
    // compile.
    const Limit::RunStep step = Limit::NextRun(run, {due, pastDeadline, amountLeft, startQueued});
    QCOMPARE(step.run, next);
    QCOMPARE(step.order, order);
}

TOLVANE_CORE_TEST_MAIN(PlanRunPhasesTest)
#include "PlanRunPhasesTest.moc"
