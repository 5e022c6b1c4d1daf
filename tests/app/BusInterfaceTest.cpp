/*
 * Sends method calls over the session bus and compares each reply, error and signal with what a
 * scripted charger service was told to answer; a last test checks the service name against a shell
 * recipe. The folder, the charge core and the interface are made anew by init() for each test,
 * while the scripted service runs throughout and is only reset. The interface and its caller live
 * in the same thread, so a test has to wait with the QTRY macros: blocking on a reply would keep
 * the interface from giving it.
 */
#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "app/BusInterface.h"
#include "charge/ChargeControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The charge core talks to the scripted service; the interface answers on
// a connection of its own, so that the calls really travel over the bus.
constexpr auto ServerConnection = "bus-interface-test";

} // namespace

class BusInterfaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandAnswers_data();
    void commandAnswers();
    void replacedCommandIsTold();
    void closingTellsWhoWaits();
    void statusAndRaise();
    void nameAsTheRecipeGivesIt_data();
    void nameAsTheRecipeGivesIt();

private:
    QDBusPendingCall Call(const QString& method, const QVariantList& arguments = {});

    // Started once for the whole run. Whatever a test scripts or holds must be undone by init() or
    // cleanup(), or it would reach the next row.
    ScriptedService service_;
    // The members are declared in the order they depend on each other, so even plain destruction
    // ends bus_ first, then core_, then the folder.
    std::unique_ptr<TestSupport::TempWorkDir> dir_;
    std::unique_ptr<ChargeControl> core_;
    // Built from *core_, so it has to go before the core does. closingTellsWhoWaits() resets it
    // early; the reset in cleanup() then finds an empty pointer and does nothing.
    std::unique_ptr<BusInterface> bus_;
};

void BusInterfaceTest::initTestCase()
{
    QVERIFY(service_.Start());
    // If this fails, Qt Test runs none of the tests, which beats having each call fail on its own
    // for want of a bus.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void BusInterfaceTest::init()
{
    // The folder comes first because the service name depends on the folder the process is in, and
    // Register() below claims that name.
    dir_ = std::make_unique<TestSupport::TempWorkDir>();
    service_.ClearScript();
    service_.ClearTargets();
    service_.Hold(false);
    core_ = std::make_unique<ChargeControl>();
    bus_ = std::make_unique<BusInterface>(*core_,
        QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QString::fromLatin1(ServerConnection)));
    QString problem;
    QVERIFY2(bus_->Register(&problem), qPrintable(problem));
    // Drops what was reported during the setup, so that the check at the end of cleanup() speaks
    // for the test alone.
    TestSupport::Reports().clear();
}

// Takes things down in the reverse order of init(). The reports are checked last, so one made
// while the interface or the core is being destroyed fails the test too.
void BusInterfaceTest::cleanup()
{
    service_.Hold(false);
    bus_.reset();
    core_.reset();
    dir_.reset();
    QVERIFY(TestSupport::Reports().isEmpty());
}

// Returns at once with the call pending; the test waits for it. The charger is appended last, so
// Charge with " 45 " travels as (" 45 ", "") and Stop as ("").
QDBusPendingCall BusInterfaceTest::Call(const QString& method, const QVariantList& arguments)
{
    // The name is worked out anew for each call, so a test must still be in the folder where
    // init() registered the interface.
    QDBusMessage call = QDBusMessage::createMethodCall(Bus::ServiceNameHere(),
        QString::fromLatin1(Bus::Path), QString::fromLatin1(Bus::Interface), method);
    // Every method but Raise takes the charger; empty is the one shown.
    call.setArguments(
        method == QLatin1String("Raise") ? arguments : arguments + QVariantList{QString()});
    return QDBusConnection::sessionBus().asyncCall(call);
}

void BusInterfaceTest::commandAnswers_data()
{
    QTest::addColumn<QString>("charger"); // empty: none set
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("argument"); // Charge's limit
    QTest::addColumn<int>("status"); // the service's answer to the command
    QTest::addColumn<QString>("error"); // empty: a reply
    QTest::addColumn<QString>("text"); // the reply's text, or the error's, from its start
    QTest::addColumn<QString>("sent"); // the command's action at the service

    const QString refused = QStringLiteral("org.tolvane.Tolvane1.Error.Refused");
    QTest::newRow("start accepted") << "alpha"
                                    << "Start"
                                    << "" << 200 << ""
                                    << "Start accepted at "
                                    << "start";
    QTest::newRow("start refused") << "alpha"
                                   << "Start"
                                   << "" << 503 << refused << "Start failed at "
                                   << "start";
    QTest::newRow("stop accepted") << "alpha"
                                   << "Stop"
                                   << "" << 200 << ""
                                   << "Stop accepted at "
                                   << "stop";
    QTest::newRow("stop refused") << "alpha"
                                  << "Stop"
                                  << "" << 500 << refused << "Stop failed at "
                                  << "stop";
    // The blanks around 45 are accepted, and what reaches the service is a plain start: the limit
    // itself stays in the core.
    QTest::newRow("charge accepted") << "alpha"
                                     << "Charge"
                                     << " 45 " << 200 << ""
                                     << "Start accepted at "
                                     << "start";
    // The status of 200 is never used here: the limit is refused before anything is sent, so the
    // list of actions stays empty. The rows without a charger work the same way.
    QTest::newRow("charge, bad limit")
        << "alpha"
        << "Charge"
        << "45 parsecs" << 200 << "org.tolvane.Tolvane1.Error.BadLimit"
        << "'45 parsecs' is no limit: "
        << "";
    QTest::newRow("start, no charger") << ""
                                       << "Start"
                                       << "" << 200 << "org.tolvane.Tolvane1.Error.NoCharger"
                                       << "no charger is set"
                                       << "";
    QTest::newRow("stop, no charger") << ""
                                      << "Stop"
                                      << "" << 200 << "org.tolvane.Tolvane1.Error.NoCharger"
                                      << "no charger is set"
                                      << "";
}

void BusInterfaceTest::commandAnswers()
{
    QFETCH(QString, charger);
    QFETCH(QString, method);
    QFETCH(QString, argument);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, text);
    QFETCH(QString, sent);

    // The core is new for each row, so leaving this out is enough to have no charger set.
    if (!charger.isEmpty())
        core_->SetCharger({charger, QStringLiteral("pin")});
    // Both actions get the same answer, so sending the wrong one would still yield a reply; the
    // comparison of the actions further down is what tells them apart.
    for (const char* action : {"start", "stop"})
        service_.Set(QLatin1String(action), ScriptedService::Answer{status, "OK", 0});
    QDBusPendingCall call =
        Call(method, method == QLatin1String("Charge") ? QVariantList{argument} : QVariantList{});
    QTRY_VERIFY_WITH_TIMEOUT(call.isFinished(), 30'000);
    const QDBusMessage reply = call.reply();
    if (error.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY2(reply.arguments().value(0).toString().startsWith(text),
            qPrintable(reply.arguments().value(0).toString()));
    } else {
        QCOMPARE(reply.errorName(), error);
        QVERIFY2(reply.errorMessage().startsWith(text), qPrintable(reply.errorMessage()));
        // The PIN set above is the word "pin" itself, so an error that quoted it would be caught
        // here.
        QVERIFY(!reply.errorMessage().contains(QStringLiteral("pin")));
    }
    // Answered only after the service had answered it.
    QCOMPARE(service_.Actions().filter(QRegularExpression("^(start|stop)$")),
        sent.isEmpty() ? QStringList() : QStringList{sent});
    // Only an accepted Charge has a limit to count down, hence the condition.
    if (method == QLatin1String("Charge") && error.isEmpty())
        QVERIFY(core_->LimitCountdown().Running());
}

// A Stop waiting behind a Start under way is replaced by a later Start and
// never sent: its caller hears so instead of waiting for nothing.
void BusInterfaceTest::replacedCommandIsTold()
{
    core_->SetCharger({QStringLiteral("alpha"), QStringLiteral("pin")});
    // Keeps the first Start unanswered, so that the next commands find one under way.
    service_.HoldAction(QStringLiteral("start"), true);
    QDBusPendingCall first = Call(QStringLiteral("Start"));
    // The Stop may go out only once the Start has reached the service; otherwise it would not be
    // waiting behind a command already sent.
    QTRY_COMPARE(service_.Actions().count(QStringLiteral("start")), 1);
    QDBusPendingCall stop = Call(QStringLiteral("Stop"));
    // The flag shows that the core has taken the Stop, and its falling again below shows the same
    // for the second Start. Without these waits the hold could end before the Stop was replaced.
    QTRY_VERIFY(core_->Status().stopUnconfirmed);
    // Starting again ends the Stop guard's hold over the charger.
    QDBusPendingCall second = Call(QStringLiteral("Start"));
    QTRY_VERIFY(!core_->Status().stopUnconfirmed);
    service_.HoldAction(QStringLiteral("start"), false);

    for (QDBusPendingCall* call : {&first, &second, &stop})
        QTRY_VERIFY_WITH_TIMEOUT(call->isFinished(), 30'000);
    QCOMPARE(first.reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(second.reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(stop.reply().errorName(), QStringLiteral("org.tolvane.Tolvane1.Error.NotSent"));
    QCOMPARE(stop.reply().errorMessage(),
        QStringLiteral("a later command replaced it before it was sent"));
    QVERIFY(!service_.Actions().contains(QStringLiteral("stop")));
}

// Here the Stop did reach the service and only its answer is held back, unlike in the test before.
// The error name is the same, so the message is what tells the two cases apart.
void BusInterfaceTest::closingTellsWhoWaits()
{
    core_->SetCharger({QStringLiteral("alpha"), QStringLiteral("pin")});
    service_.HoldAction(QStringLiteral("stop"), true);
    QDBusPendingCall stop = Call(QStringLiteral("Stop"));
    QTRY_COMPARE(service_.Actions().count(QStringLiteral("stop")), 1);
    // The core stays alive until cleanup(), so it is the end of the interface alone that must
    // answer the waiting caller.
    bus_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(stop.isFinished(), 30'000);
    QCOMPARE(stop.reply().errorName(), QStringLiteral("org.tolvane.Tolvane1.Error.NotSent"));
    QCOMPARE(
        stop.reply().errorMessage(), QStringLiteral("Tolvane closed before the charger answered"));
    // The name is given up with it.
    QVERIFY(
        !QDBusConnection::sessionBus().interface()->isServiceRegistered(Bus::ServiceNameHere()));
}

void BusInterfaceTest::statusAndRaise()
{
    core_->SetCharger({QStringLiteral("alpha"), QStringLiteral("pin")});
    service_.Set(QStringLiteral("whatisvoltage"), QStringLiteral("230"));
    service_.Set(QStringLiteral("whatiscurrent"), QStringLiteral("16"));
    service_.Set(QStringLiteral("whatispower"), QStringLiteral("3.7"));
    service_.Set(QStringLiteral("whatisenergy"), QStringLiteral("12.3"));
    // Set up before Poll(), so that the signal can't come unnoticed. The readings must be in
    // before Status is asked for them.
    QSignalSpy polled(core_.get(), &ChargeControl::PollCompleted);
    core_->Poll();
    QVERIFY(polled.wait());
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 30, 0, {}}, QStringLiteral("30"));

    QDBusPendingReply<QVariantMap> status = Call(QStringLiteral("Status"));
    QTRY_VERIFY_WITH_TIMEOUT(status.isFinished(), 30'000);
    QVERIFY2(status.isValid(), qPrintable(status.error().message()));
    const QVariantMap map = status.value();
    QCOMPARE(map.value("charger").toString(), QStringLiteral("alpha"));
    QCOMPARE(map.value("voltage").toString(), QStringLiteral("230"));
    QCOMPARE(map.value("current").toString(), QStringLiteral("16"));
    QCOMPARE(map.value("power").toString(), QStringLiteral("3.7"));
    QCOMPARE(map.value("energy").toString(), QStringLiteral("12.3"));
    QVERIFY(map.value("limit").toString().startsWith(QStringLiteral("Charging stops at ")));
    QCOMPARE(map.value("left").toString(), QStringLiteral("30 minutes"));
    // The type is compared because a missing key would also read as false with toBool().
    QCOMPARE(map.value("stopUnconfirmed").userType(), QMetaType::Bool);
    QVERIFY(!map.contains("pin"));
    // Every charger with a charge, as a list of the same maps.
    const QVariantList charges = qdbus_cast<QVariantList>(map.value("charges"));
    QCOMPARE(charges.size(), 1);
    // Containers nested in a reply arrive still packed, so the list and each map in it need
    // qdbus_cast to be read.
    QCOMPARE(
        qdbus_cast<QVariantMap>(charges[0]).value("left").toString(), QStringLiteral("30 minutes"));

    QSignalSpy raised(bus_.get(), &BusInterface::RaiseRequested);
    QDBusPendingCall raise = Call(QStringLiteral("Raise"));
    QTRY_VERIFY_WITH_TIMEOUT(raise.isFinished(), 30'000);
    QCOMPARE(raise.reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(raised.count(), 1);
}

void BusInterfaceTest::nameAsTheRecipeGivesIt_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("plain") << QByteArray("garage");
    // The shell must never see these characters as part of its command; the recipe asks for the
    // path itself instead of being given it.
    QTest::newRow("spaces and quotes") << QByteArray("my \"car's\" $HOME");
    // A lone E9 byte is no valid UTF-8, so the name has to be hashed as bytes. A round trip
    // through QString could change it.
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9");
    // $(...) strips line breaks at the end of a path. The recipe avoids that: realpath -z ends the
    // path with a NUL, and head -c -1 cuts off just that byte.
    QTest::newRow("ends with a line break") << QByteArray("two\n");
}

// The shell recipe of docs/command-line.md and the program name the same
// service in every folder, whatever bytes its name holds; a link to it counts
// as the folder.
void BusInterfaceTest::nameAsTheRecipeGivesIt()
{
    QFETCH(QByteArray, folder);
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    QCOMPARE(::symlink(folder.constData(), "link"), 0);
    QCOMPARE(::chdir("link"), 0);
    // Taken while the process is inside the link. The shell started next inherits the same folder,
    // so both work from one place.
    const QString name = Bus::ServiceNameHere();
    QProcess shell;
    shell.start(QStringLiteral("bash"),
        {QStringLiteral("-c"),
            QStringLiteral("echo org.tolvane.Tolvane.f$(realpath -z . | head -c -1 | sha256sum | "
                           "cut -c1-16)")});
    QVERIFY(shell.waitForFinished(30000));
    // Back to the test's folder before the comparisons, so that a mismatch doesn't leave the
    // process in the subfolder when cleanup() removes everything.
    QCOMPARE(::chdir(QFile::encodeName(dir_->path()).constData()), 0);
    QCOMPARE(name, QString::fromLatin1(shell.readAllStandardOutput().trimmed()));
    QVERIFY(name.startsWith(QStringLiteral("org.tolvane.Tolvane.f")));
}

TOLVANE_CORE_TEST_MAIN(BusInterfaceTest)
#include "BusInterfaceTest.moc"
