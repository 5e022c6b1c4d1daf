/*
 * Runs the real program against a simulated charger, with and without a strip running in the same
 * folder, and checks what a command prints, its exit code and what the charger was sent. Each test
 * gets a fresh folder with a config file and its own simulator; the strip is started only where a
 * test needs one. Commands go through RunTolvane and run to their end, while the logs of strip and
 * simulator are read as they grow. The PINs lie in the session's keyring, not in the folder, so
 * they outlast a single test.
 */
#include "Programs.h"
#include "support/PinWait.h"
#include "support/TestMain.h"

#include "config/PinStore.h"

#include <qt6keychain/keychain.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Programs;

namespace {

// The strip, running in a folder with its interface on the test session's
// bus and telling on stderr what the bus asked of it.
struct Strip {
    QProcess process;
    // All output so far. Reading drains the process, so the text is gathered here for checks that
    // look back at earlier lines.
    QByteArray log;

    bool Start(const QString& folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(
            QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tolvane.bus.info=true"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Without arguments the program comes up as the strip; with a command such as --status it
        // does its work and exits.
        process.start(qEnvironmentVariable("TOLVANE_BINARY"), QStringList());
        return process.waitForStarted();
    }

    const QByteArray& Log()
    {
        log += process.readAll();
        return log;
    }

    ~Strip()
    {
        // Killing does not wait, so the process is waited for before its QProcess goes away and
        // the folder it works in is removed.
        process.kill();
        process.waitForFinished();
    }
};

// Runs a whole --status process and takes exit code 0 as the sign that readings were there. It is
// meant to be repeated until it holds.
bool Polled(const QString& folder)
{
    return RunTolvane({"--status"}, folder).exitCode == 0;
}

// Points the session bus at a socket path in the test's folder where nothing listens. RunTolvane
// lays this one variable over the system environment, so the rest of the command's surroundings
// stay as they were.
QProcessEnvironment WithoutBus(const QString& folder)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + folder + QStringLiteral("/no-bus"));
    return environment;
}

// Stores a PIN the way every folder shared one before; empty removes it.
bool WriteLegacyPin(const QString& pin)
{
    const QString service = QString::fromLatin1(PinStore::ServiceName);
    std::unique_ptr<QKeychain::Job> job;
    if (pin.isEmpty()) {
        job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    } else {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(pin);
        job.reset(write);
    }
    // The unique_ptr owns the job. Left on, auto-delete would have the job delete itself after
    // finishing, and it would be freed twice.
    job->setAutoDelete(false);
    job->setKey(QString::fromLatin1(PinStore::LegacyEntryKey));
    // The spy is attached before the start so that the finished signal cannot be missed.
    QSignalSpy done(job.get(), &QKeychain::Job::finished);
    job->start();
    // Removing an entry that is not there counts as success, so clearing can be repeated. A
    // keyring that gives no answer within 20 seconds counts as failure.
    return done.wait(20000) &&
        (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
}

} // namespace

// The helpers that start the strip use QVERIFY, which on failure returns from the helper only. A
// test that calls them must therefore check QTest::currentTestFailed() and return by itself.
class HandOverTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void chargeThenStatus();
    void secondStartRaisesTheStrip();
    void pinPerCharger();
    void planWaitingIsTaken();

private:
    // A strip in a fresh folder, on the bus, its first poll done.
    void StartStrip(const QStringList& simulatorOptions);
    // The same with the simulator already running.
    void StartStripOnly();

    // Declared in the order things are built up. Members are destroyed in reverse, so the strip
    // goes first, then the simulator, then the folder.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<Simulator> simulator_;
    std::unique_ptr<Strip> strip_;
};

// Both programs are found through the environment; without the two variables no test can run. The
// charger's PIN is stored once here, so a test that changes it must put it back.
void HandOverTest::initTestCase()
{
    QVERIFY(!qEnvironmentVariable("TOLVANE_BINARY").isEmpty());
    QVERIFY(!qEnvironmentVariable("TOLVANE_SIMULATOR").isEmpty());
    TestPins::Write(Charger, Pin);
}

void HandOverTest::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(WriteConfig(folder_->path()));
    // Created but not started, because the tests differ in the options they start it with.
    simulator_ = std::make_unique<Simulator>();
}

void HandOverTest::cleanup()
{
    // The strip goes before the simulator it polls, and the folder last, when no strip works in it
    // any more.
    strip_.reset();
    simulator_.reset();
    folder_.reset();
}

void HandOverTest::StartStrip(const QStringList& simulatorOptions)
{
    QVERIFY(simulator_->Start(simulatorOptions));
    StartStripOnly();
}

void HandOverTest::StartStripOnly()
{
    strip_ = std::make_unique<Strip>();
    QVERIFY(strip_->Start(folder_->path()));
    // The bus name must be there first: a --status that finds no running strip polls the charger
    // itself and could succeed too early, proving nothing about the strip.
    QTRY_VERIFY_WITH_TIMEOUT(strip_->Log().contains("on the session bus as"), 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(Polled(folder_->path()), 30'000);
}

// Each row gives the simulator's options, the situation, the command, and what is expected of the
// exit code, both output streams and the charger's log. An empty charger column means the log is
// not checked.
void HandOverTest::commandLine_data()
{
    QTest::addColumn<QString>("service"); // simulator options
    // "running", "none" (no Tolvane in the folder), "unreachable" (the
    // simulator stopped), "no bus" (the command reaches no session bus)
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // regular expressions
    QTest::addColumn<QString>("err");
    // What the charger saw afterwards; "!" before it: what it must not
    // have seen.
    QTest::addColumn<QString>("charger");

    const QString silent = QStringLiteral("^$");
    const QString at = QStringLiteral("at \\d\\d:\\d\\d:\\d\\d");
    QTest::newRow("start accepted")
        << ""
        << "running" << QStringList{"--start"} << 0 << silent << silent << "start -> OK";
    QTest::newRow("stop accepted")
        << ""
        << "running" << QStringList{"--stop"} << 0 << silent << silent << "stop -> OK";
    QTest::newRow("start refused") << "--refuse-start 1"
                                   << "running" << QStringList{"--start"} << 1 << silent
                                   << "^tolvane: Start failed " + at + ": HTTP 503\n$"
                                   << "start -> 503";
    QTest::newRow("stop refused") << "--refuse-stop 1"
                                  << "running" << QStringList{"--stop"} << 1 << silent
                                  << "^tolvane: Stop failed " + at + ": HTTP 500\n$"
                                  << "stop -> 500";
    // The simulator is stopped only after the strip's first poll, so the strip is up and the
    // failure comes from the command's own request.
    QTest::newRow("start unreachable") << ""
                                       << "unreachable" << QStringList{"--start"} << 1 << silent
                                       << "^tolvane: Start failed " + at + ": connection refused\n$"
                                       << "";
    // A limit that cannot be read gives exit code 2, apart from the 1 of a command that was
    // understood but failed.
    QTest::newRow("bad limit") << ""
                               << "running" << QStringList{"--charge", "12 parsecs"} << 2 << silent
                               << "^tolvane: '12 parsecs' is no limit: .+\nTry 'tolvane --help'.\n$"
                               << "!start";
    QTest::newRow("status")
        << ""
        << "running" << QStringList{"--status"} << 0
        << "^Charger: Bay 1\nVoltage: \\d+ V\nCurrent: [\\d.]+ A\nPower: [\\d.]+ kW\n"
           "Energy: [\\d.]+ kWh\nLimit: none\nLast command: none yet\n$"
        << silent << "";
    QTest::newRow("stop, no session bus")
        << ""
        << "no bus" << QStringList{"--stop"} << 1 << silent
        << "^tolvane: the Tolvane running in .* cannot be reached: no session bus.*; nothing "
           "was sent\n$"
        << "!stop";
    QTest::newRow("charge, no session bus") << ""
                                            << "no bus" << QStringList{"--charge", "45"} << 1
                                            << silent << "cannot be reached: no session bus"
                                            << "!start";
    // The readings still come, polled by the command itself, but the exit code is 1 because the
    // running strip could not be asked.
    QTest::newRow("status, no session bus: a poll of its own")
        << ""
        << "no bus" << QStringList{"--status"} << 1 << "^Charger: Bay 1\nVoltage: "
        << "^tolvane: the Tolvane running in .* cannot be asked: no session bus.*; polling the "
           "charger directly\n"
        << "";
    // A stop needs no strip: the command sends it to the charger itself. A charge with a limit, in
    // the next row, is refused without one.
    QTest::newRow("stop, none running")
        << ""
        << "none" << QStringList{"--stop"} << 0 << silent << silent << "stop -> OK";
    QTest::newRow("charge, none running") << ""
                                          << "none" << QStringList{"--charge", "45"} << 1 << silent
                                          << "^tolvane: no Tolvane runs in .*\n$"
                                          << "";
}

void HandOverTest::commandLine()
{
    QFETCH(QString, service);
    QFETCH(QString, situation);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, charger);

    // Skipping empty parts turns "" into no options at all instead of one empty argument;
    // "--refuse-start 1" becomes two.
    const QStringList options = service.split(u' ', Qt::SkipEmptyParts);
    // Without a strip only the simulator is started, and strip_ stays null.
    if (situation == QLatin1String("none"))
        QVERIFY(simulator_->Start(options));
    else
        StartStrip(options);
    if (QTest::currentTestFailed())
        return;
    if (situation == QLatin1String("unreachable"))
        simulator_->Stop();

    // Marks the end of the log before the command runs, so that a later search finds only newer
    // polls.
    const qsizetype logged = simulator_->Log().size();
    const Run run = RunTolvane(arguments, folder_->path(),
        situation == QLatin1String("no bus") ? WithoutBus(folder_->path()) : QProcessEnvironment());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch(), qPrintable(run.out));
    QVERIFY2(QRegularExpression(err).match(run.err).hasMatch(), qPrintable(run.err));
    // Whatever the outcome, the PIN must not show up in the output.
    QVERIFY(!run.out.contains(Pin) && !run.err.contains(Pin));

    if (charger.startsWith(u'!')) {
        // The strip's next poll comes after anything the command sent; it
        // polls every five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(simulator_->Log().indexOf("whatisenergy", logged) >= 0, 15000);
        // For "!start" this looks for "start ->" in the whole log, whatever the answer was, so a
        // refused request counts as sent too.
        QVERIFY2(!simulator_->Log().contains(charger.mid(1).toUtf8() + " ->"),
            simulator_->Log().constData());
    } else if (!charger.isEmpty()) {
        // The log arrives through a pipe and may lag behind the command's exit, hence the retry.
        QTRY_VERIFY2(simulator_->Log().contains(charger.toUtf8()), simulator_->Log().constData());
    }
    // No command, failed ones included, may bring the running strip down.
    if (strip_)
        QCOMPARE(strip_->process.state(), QProcess::Running);
}

void HandOverTest::chargeThenStatus()
{
    StartStrip({});
    if (QTest::currentTestFailed())
        return;
    const Run charge = RunTolvane({"--charge", "45"}, folder_->path());
    QCOMPARE(charge.exitCode, 0);
    QVERIFY2(charge.err.isEmpty(), qPrintable(charge.err));
    QTRY_VERIFY(simulator_->Log().contains("start -> OK"));

    const Run status = RunTolvane({"--status"}, folder_->path());
    QCOMPARE(status.exitCode, 0);
    // Of the 45 minutes asked for, 45 or 44 are left by the time the status is printed, depending
    // on how long the commands took.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("\nLimit: Charging stops at \\d\\d:\\d\\d\nLeft: 4[45] minutes\n"
                                "Last command: Start accepted at \\d\\d:\\d\\d:\\d\\d\n$"))
                 .match(status.out)
                 .hasMatch(),
        qPrintable(status.out));

    const Run json = RunTolvane({"--status", "--json"}, folder_->path());
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    // Output that does not parse leaves the object empty, so this check comes before its values
    // are read.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.out));
    QCOMPARE(object.value(QStringLiteral("source")).toString(), QStringLiteral("tolvane"));
    QCOMPARE(object.value(QStringLiteral("charger")).toString(), Charger);
    QVERIFY(object.value(QStringLiteral("limit"))
                .toString()
                .startsWith(QStringLiteral("Charging stops at ")));
    QVERIFY(object.value(QStringLiteral("left")).toDouble() >= 44);
    QVERIFY(object.value(QStringLiteral("lastOutcome"))
                .toString()
                .startsWith(QStringLiteral("Start accepted at ")));
    QCOMPARE(object.value(QStringLiteral("stopUnconfirmed")).toBool(), false);
    const QJsonArray charges = object.value(QStringLiteral("charges")).toArray();
    QCOMPARE(charges.size(), 1);
    QCOMPARE(charges[0].toObject().value(QStringLiteral("charger")).toString(), Charger);
    const QJsonObject readings = object.value(QStringLiteral("readings")).toObject();
    // The readings must be JSON numbers; a number written as a string would fail here.
    for (const char* key : {"voltage", "current", "power", "energy"})
        QVERIFY2(readings.value(QLatin1String(key)).isDouble(), key);

    // Stopped from outside, the timed charge is over.
    QCOMPARE(RunTolvane({"--stop"}, folder_->path()).exitCode, 0);
    QVERIFY(
        RunTolvane({"--status"}, folder_->path()).out.contains(QStringLiteral("\nLimit: none\n")));
}

// No box that says so: the strip that runs comes to the front.
void HandOverTest::secondStartRaisesTheStrip()
{
    StartStrip({});
    if (QTest::currentTestFailed())
        return;
    // RunTolvane takes QT_QPA_PLATFORM out of the environment. A start without arguments needs a
    // platform even so, and this puts one back that requires no display.
    QProcessEnvironment offscreen;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Run second = RunTolvane({}, folder_->path(), offscreen);
    // A second instance that stayed open would be killed after a minute and give -1 here.
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.err.isEmpty(), qPrintable(second.err));
    // The line is visible because Strip::Start switches on the info messages of the tolvane.bus
    // category.
    QTRY_VERIFY(strip_->Log().contains("tolvane.bus: Raise\n"));
    QCOMPARE(strip_->process.state(), QProcess::Running);
}

// The PIN stored the old way is the configured charger's and no other's: a
// charger without an entry of its own is sent nothing, with or without a
// strip; with one, it is asked with its own PIN. The simulator logs each
// request a PIN it does not know as "wrong PIN".
void HandOverTest::pinPerCharger()
{
    const QString work = QStringLiteral("work");
    // With the charger's own entry blanked, only the old shared entry can supply its PIN.
    TestPins::Write(Charger, QString());
    QVERIFY(WriteLegacyPin(Pin));
    // Runs on each way out from here, also when a check fails and returns early. Later tests count
    // on the PIN that initTestCase stored once.
    const auto restore = qScopeGuard([&] {
        WriteLegacyPin(QString());
        TestPins::Write(Charger, Pin);
        TestPins::Write(work, QString());
    });
    // A second charger with its own PIN is added. The simulator is started by hand because the
    // first half runs without a strip.
    QVERIFY(simulator_->Start({"--charger", "work:2222"}));
    const auto workAsked = [&] { return simulator_->Log().contains("[work] "); };

    // No strip: the configured charger polls with the old entry's PIN.
    QCOMPARE(RunTolvane({"--status"}, folder_->path()).exitCode, 0);
    // A --charge is left out here, since without a strip it is refused for that reason alone.
    for (const QStringList& arguments :
        {QStringList{"--status", "--charger", work}, QStringList{"--start", "--charger", work}}) {
        const Run run = RunTolvane(arguments, folder_->path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("tolvane: no PIN for work can be read from the "
                                                   "keyring: none is stored; nothing was sent")),
            qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }
    QVERIFY2(!workAsked(), simulator_->Log().constData());

    StartStripOnly();
    if (QTest::currentTestFailed())
        return;
    // The same refusals with the strip running, and now --charge as well.
    for (const QStringList& arguments :
        {QStringList{"--status", "--charger", work}, QStringList{"--start", "--charger", work},
            QStringList{"--charge", "30", "--charger", work}}) {
        const Run run = RunTolvane(arguments, folder_->path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("tolvane: no PIN for work can be read")),
            qPrintable(run.err));
    }
    QVERIFY2(!workAsked(), simulator_->Log().constData());

    // With a PIN of its own, work is read once while the strip runs: it has
    // no charge there.
    TestPins::Write(work, QStringLiteral("2222"));
    // A charger the strip does not watch can still be read, and the reading appears in the log
    // under its own name.
    const Run status = RunTolvane({"--status", "--charger", work}, folder_->path());
    QCOMPARE(status.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^Charger: work\nVoltage: \\d+ V\nCurrent: [\\d.]+ "
                                               "A\nPower: [\\d.]+ kW\nEnergy: [\\d.]+ kWh\n"))
                 .match(status.out)
                 .hasMatch(),
        qPrintable(status.out + status.err));
    QVERIFY(status.err.isEmpty());
    QTRY_VERIFY(simulator_->Log().contains("[work] whatisenergy -> "));

    const Run start = RunTolvane({"--start", "--charger", work}, folder_->path());
    QCOMPARE(start.exitCode, 0);
    QTRY_VERIFY(simulator_->Log().contains("[work] start -> OK"));
    // Now work has a charge: the plain status of the shown one names it.
    QTRY_VERIFY(RunTolvane({"--status"}, folder_->path())
                    .out.contains(QStringLiteral("\nAlso watched: work, no limit\n")));
    // Holds for the whole log: neither charger was ever asked with the other's PIN.
    QVERIFY2(!simulator_->Log().contains("wrong PIN"), simulator_->Log().constData());
    QVERIFY(simulator_->Log().contains("[Bay 1] whatisvoltage -> "));
}

// An amount ready by a time whose cheap hours are ahead is taken, and waits:
// the command line prints the plan.
void HandOverTest::planWaitingIsTaken()
{
    // At 10:00 the cheap hour is 12:00 to 13:00 and the charge is to be ready by 14:00. The times
    // carry no date, so late in the evening they fall on the next day.
    const QDateTime now = QDateTime::currentDateTime();
    const QString cheap = QStringLiteral("EUR 0.10 %1-%2, 0.30")
                              .arg(now.addSecs(2 * 3600).toString(QStringLiteral("HH:mm")),
                                  now.addSecs(3 * 3600).toString(QStringLiteral("HH:mm")));
    // Set before the strip starts, so the tariff is in the folder when the strip comes up.
    QCOMPARE(RunTolvane({"--tariff", cheap}, folder_->path()).exitCode, 0);
    StartStrip({});
    if (QTest::currentTestFailed())
        return;
    const QString by = now.addSecs(4 * 3600).toString(QStringLiteral("HH:mm"));
    const Run charge = RunTolvane({"--charge", "5 kWh by " + by}, folder_->path());
    QCOMPARE(charge.exitCode, 0);
    QVERIFY2(charge.out.startsWith(QStringLiteral("Charges ")), qPrintable(charge.out));
    QVERIFY2(charge.out.contains(QStringLiteral(", ready by ")), qPrintable(charge.out));
    QVERIFY2(charge.err.isEmpty(), qPrintable(charge.err));
    // Accepted but not begun: with the cheap hour two hours off, the charger must not have been
    // told to start.
    QVERIFY(!simulator_->Log().contains("start ->"));
    QVERIFY(RunTolvane({"--status"}, folder_->path()).out.contains("\nLimit: Charges "));
}

TOLVANE_CORE_TEST_MAIN(HandOverTest)
#include "HandOverTest.moc"
