#include "CoreFixture.h"

#include "config/PinStore.h"
#include "support/PinWait.h"
#include "support/SecretServiceStub.h"

#include <QScopeGuard>

#include <optional>

// A charger not shown gets its PIN from the keyring, which may take its
// time: a locked one asks for its password first. Whatever reaches the
// core for that charger meanwhile (a bus call, a poll tick, a minute tick)
// finds the one charge that waits for the PIN, and nothing goes out before
// the keyring has answered.
class PinLookupTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }
    void callsWhileTheKeyringAnswersFindOneCharge_data();
    void callsWhileTheKeyringAnswersFindOneCharge();
};

namespace {
const QString Other = QStringLiteral("lookup-gamma");
const QString OtherPin = QStringLiteral("4711");
} // namespace

void PinLookupTest::callsWhileTheKeyringAnswersFindOneCharge_data()
{
    QTest::addColumn<QByteArray>("keyring");
    QTest::addColumn<bool>("stopLast"); // a Stop after the limit, or before it
    QTest::addColumn<QStringList>("sent"); // "charger/pin/action"
    QTest::addColumn<bool>("limitRuns");
    QTest::addColumn<QString>("problem"); // how it starts; empty: a PIN was found

    const QString start = Other + '/' + OtherPin + "/start";
    const QString stop = Other + '/' + OtherPin + "/stop";
    // Without a PIN the limit is never started, and a Stop goes without one.
    const QString bareStop = Other + "//stop";
    const QString none = QString::fromLatin1(PinStore::NoneStored);
    const QString broken = QStringLiteral("the keyring answered");
    const QString late = QStringLiteral("the keyring did not answer");
    QTest::newRow("stored, limit last")
        << QByteArray("stored") << false << QStringList{start} << true << QString();
    QTest::newRow("stored, Stop last")
        << QByteArray("stored") << true << QStringList{stop} << false << QString();
    QTest::newRow("none stored, limit last")
        << QByteArray("none") << false << QStringList{} << false << none;
    QTest::newRow("none stored, Stop last")
        << QByteArray("none") << true << QStringList{bareStop} << false << none;
    QTest::newRow("slow and failing, limit last")
        << QByteArray("slow") << false << QStringList{} << false << broken;
    QTest::newRow("slow and failing, Stop last")
        << QByteArray("slow") << true << QStringList{bareStop} << false << broken;
    QTest::newRow("hanging past its deadline, Stop last")
        << QByteArray("hanging") << true << QStringList{bareStop} << false << late;
}

void PinLookupTest::callsWhileTheKeyringAnswersFindOneCharge()
{
    QFETCH(QByteArray, keyring);
    QFETCH(bool, stopLast);
    QFETCH(QStringList, sent);
    QFETCH(bool, limitRuns);
    QFETCH(QString, problem);

    const QByteArray role = TestSupport::ChildRole();
    const bool child = keyring == "slow" || keyring == "hanging";
    if (child && role.isEmpty()) {
        // A keyring of its own on a private bus, in a child.
        QByteArray output;
        const QByteArray function =
            QByteArray("callsWhileTheKeyringAnswersFindOneCharge:") + QTest::currentDataTag();
        QVERIFY2(TestSupport::RunOnPrivateBus(function.constData(), keyring, &output) == 0,
            output.constData());
        QVERIFY2(output.contains("PASS   : PinLookupTest::callsWhileTheKeyringAnswersFind"),
            output.constData());
        return;
    }
    std::optional<SecretServiceStub> stub;
    if (child) {
        stub.emplace(
            keyring == "slow" ? SecretServiceStub::Mode::Slow : SecretServiceStub::Mode::Hang);
        QVERIFY(stub->Registered());
        PinStore::SetDeadline(std::chrono::seconds(keyring == "hanging" ? 2 : 20));
    } else {
        TestPins::Write(Other, keyring == "stored" ? OtherPin : QString());
    }
    const auto forget = qScopeGuard([&] {
        if (!child)
            TestPins::Write(Other, QString());
    });

    core_->SetPinLookup(PinStore::ReadPinLater);
    core_->SetCharger({"alpha", "pa"});
    QSignalSpy lookedUp(core_.get(), &ChargeControl::PinLookedUp);
    const ChargeLimit limit{ChargeLimit::Kind::Minutes, 30, 0, {}};
    // Each of these used to look the PIN up again while the first lookup
    // waited, and the first call's charge was then destroyed under it.
    if (stopLast) {
        core_->StartLimit(limit, "30", Other);
        core_->Stop(Other);
    } else {
        core_->Stop(Other);
        core_->StartLimit(limit, "30", Other);
    }
    core_->PollTick();
    core_->MinuteTick();
    core_->Start(Other);
    core_->StartLimit(limit, "30", Other);
    if (stopLast)
        core_->Stop(Other);
    QVERIFY(core_->PinPending(Other));
    QVERIFY(core_->HasCharge(Other));
    QCOMPARE(core_->Status(Other).charges.size(), std::size_t(2));
    QCOMPARE(OpenCommands(), QStringList());

    if (stub) {
        QTRY_VERIFY(stub->Calls() > 0);
        core_->PollTick();
        QCOMPARE(OpenCommands(), QStringList());
        if (keyring == "slow")
            stub->Answer();
    }
    QTRY_COMPARE_WITH_TIMEOUT(lookedUp.size(), 1, 10000);
    QVERIFY2(lookedUp[0][1].toString().startsWith(problem), qPrintable(lookedUp[0][1].toString()));
    // Nothing was dropped when a Stop came last: it had replaced the rest.
    QCOMPARE(lookedUp[0][2].toBool(), !problem.isEmpty() && !stopLast);
    QVERIFY(!core_->PinPending(Other));
    QCOMPARE(OpenCommands(), sent);
    QCOMPARE(core_->Status(Other).limit.isEmpty(), !limitRuns);
    // A charger that owes nothing any more is let go; one charge at most.
    QCOMPARE(core_->HasCharge(Other), !sent.isEmpty() || limitRuns);
    QVERIFY(core_->Status(Other).charges.size() <= 2);

    // Its next poll reads it with the PIN found.
    core_->PollTick();
    const bool polled = std::any_of(log_.begin(), log_.end(),
        [&](const Request& request) { return !request.command && request.charger == Other; });
    QCOMPARE(polled, core_->HasCharge(Other));
    for (const Request& request : log_)
        if (request.charger == Other)
            QCOMPARE(request.pin, problem.isEmpty() ? OtherPin : QString());
}

TOLVANE_CORE_TEST_MAIN(PinLookupTest)
#include "PinLookupTest.moc"
