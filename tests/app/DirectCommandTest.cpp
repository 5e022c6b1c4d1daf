/*
 * Runs the built program as a process of its own and checks its exit code, both output streams and
 * the files it leaves behind. Each test writes settings into a temporary folder, or leaves them
 * out, and lets either the simulator program or a scripted service answer as the charger. Exit
 * code 0 means done, 1 that the command failed or a reading is missing, and 2 that the arguments
 * were bad. The PIN is stored once, in initTestCase(), and the tests that read it depend on that.
 */
#include "Programs.h"
#include "support/PinWait.h"
#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "config/PinStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Programs;

class DirectCommandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutRunningTolvane_data();
    void withoutRunningTolvane();
    void statusAsJson();
    void statusEscapesControlCharacters();
    void statusShowsWhatTheStripShows();
    void menuStartKeepsFilesInDataFolder();
    void shellStartKeepsWorkingFolder();
};

void DirectCommandTest::initTestCase()
{
    // Both programs are named by the environment. When either is missing, the whole run stops here
    // instead of failing row by row.
    QVERIFY(!qEnvironmentVariable("TOLVANE_BINARY").isEmpty());
    QVERIFY(!qEnvironmentVariable("TOLVANE_SIMULATOR").isEmpty());
    TestPins::Write(Charger, Pin);
}

// Patterns match anywhere in the stream unless tied with ^ and $, so a row without the final $
// allows more text after it.
void DirectCommandTest::withoutRunningTolvane_data()
{
    QTest::addColumn<QString>("service"); // simulator options; "none": nothing listens
    // "keyring", "file" (PIN on line 2), "no keyring" (none answers), "none"
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // regular expressions
    QTest::addColumn<QString>("err");

    const QStringList start{"--start"};
    const QStringList stop{"--stop"};
    const QStringList status{"--status"};
    // Tied at both ends: a stray line on a stream that should be quiet fails the row.
    const QString silent = QStringLiteral("^$");
    QTest::newRow("start accepted") << ""
                                    << "keyring" << start << 0 << silent << silent;
    QTest::newRow("start accepted, older file's PIN") << ""
                                                      << "file" << start << 0 << silent << silent;
    QTest::newRow("start refused")
        << "--refuse-start 1"
        << "keyring" << start << 1 << silent << "^tolvane: Start failed: HTTP 503\n$";
    // The service is not started at all, so the connection itself is refused. The row before has a
    // service that answers with an error.
    QTest::newRow("start unreachable")
        << "none"
        << "keyring" << start << 1 << silent << "^tolvane: Start failed: connection refused\n$";
    QTest::newRow("stop accepted") << ""
                                   << "keyring" << stop << 0 << silent << silent;
    QTest::newRow("stop refused") << "--refuse-stop 1"
                                  << "keyring" << stop << 1 << silent
                                  << "^tolvane: Stop failed: HTTP 500\n$";
    QTest::newRow("stop unreachable")
        << "none"
        << "keyring" << stop << 1 << silent << "^tolvane: Stop failed: connection refused\n$";
    // A keyring that can't be read is no reason to give up: the request still goes out, and the
    // simulator turns it down with 403 for lack of a PIN. Both facts must be reported, in this
    // order.
    QTest::newRow("no keyring: sent without a PIN")
        << ""
        << "no keyring" << stop << 1 << silent
        << "^tolvane: no PIN could be read from the keyring: .*; the request goes without "
           "one\ntolvane: Stop failed: HTTP 403\n$";
    // The simulator is running, so the failure can only come from the empty folder.
    QTest::newRow("no settings in the folder")
        << ""
        << "none" << stop << 1 << silent << "^tolvane: no settings in .*\n$";
    QTest::newRow("status") << ""
                            << "keyring" << status << 0
                            << "^Charger: Bay 1\nVoltage: \\d+ V\nCurrent: [\\d.]+ A\n"
                               "Power: [\\d.]+ kW\nEnergy: [\\d.]+ kWh\n$"
                            << silent;
    // Each reading fails on its own: one line for the voltage and three more make up the four. The
    // list is still printed, with question marks, though the exit code is 1.
    QTest::newRow("status unreachable")
        << "none"
        << "keyring" << status << 1
        << "^Charger: Bay 1\nVoltage: \\?\nCurrent: \\?\nPower: \\?\nEnergy: \\?\n$"
        << "^tolvane: no voltage: connection refused\n(tolvane: no \\w+: connection refused\n){3}$";
    // The limit is valid and the charger would answer; what is missing is a running Tolvane to
    // take the command. That makes it exit code 1, where a bad limit gives 2.
    QTest::newRow("charge needs a running Tolvane")
        << ""
        << "keyring" << QStringList{"--charge", "45"} << 1 << silent
        << "^tolvane: no Tolvane runs in .*\n$";
    QTest::newRow("bad argument") << ""
                                  << "keyring" << QStringList{"--stop", "--json"} << 2 << silent
                                  << "^tolvane: --json goes with --status only\n";
    QTest::newRow("bad limit: found before the missing strip")
        << ""
        << "keyring" << QStringList{"--charge", "banana"} << 2 << silent
        << "^tolvane: 'banana' is no limit: ";
    QTest::newRow("help") << ""
                          << "keyring" << QStringList{"--help"} << 0 << "^Usage: tolvane" << silent;
    QTest::newRow("version") << ""
                             << "keyring" << QStringList{"--version"} << 0 << "^Tolvane \\d+\\.\\d+"
                             << silent;
}

void DirectCommandTest::withoutRunningTolvane()
{
    QFETCH(QString, service);
    QFETCH(QString, settings);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir folder;
    // Only "file" puts the PIN into the settings. "keyring" and "no keyring" write the same
    // settings without one and differ in the environment set further down.
    if (settings != QLatin1String("none"))
        QVERIFY(WriteConfig(
            folder.path(), settings == QLatin1String("file") ? Pin.toUtf8() : QByteArray()));
    Simulator simulator;
    // SkipEmptyParts turns the empty text into no options at all; without it the simulator would
    // get one empty argument.
    if (service != QLatin1String("none"))
        QVERIFY(simulator.Start(service.split(u' ', Qt::SkipEmptyParts)));

    QProcessEnvironment environment;
    // Points the session bus at a socket that doesn't exist in the fresh folder, so the program
    // finds no keyring to ask.
    if (settings == QLatin1String("no keyring"))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
    const Run run = RunTolvane(arguments, folder.path(), environment);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch(), qPrintable(run.out));
    QVERIFY2(QRegularExpression(err).match(run.err).hasMatch(), qPrintable(run.err));
    // Holds for all rows, whether the command worked or failed: the PIN must not be printed on
    // either stream.
    QVERIFY(!run.out.contains(Pin) && !run.err.contains(Pin));
    // The lock belongs to the strip. A single command that left one behind would look like a
    // running Tolvane in that folder.
    QVERIFY(!QFile::exists(QDir(folder.path()).filePath(QStringLiteral("tolvane.lock"))));
    // Picks the two rows with an accepted start, one with the PIN from the keyring and one with it
    // from the file. The log may lag behind the program's exit, hence the wait.
    if (service.isEmpty() && exitCode == 0 && arguments == QStringList{"--start"}) {
        // Sent to the charger, PIN and all: the simulator checks both.
        QTRY_VERIFY_WITH_TIMEOUT(simulator.Log().contains("start -> OK"), 10'000);
    }
}

void DirectCommandTest::statusAsJson()
{
    QTemporaryDir folder;
    QVERIFY(WriteConfig(folder.path()));
    Simulator simulator;
    QVERIFY(simulator.Start({"--refuse-start", "0"}));
    const Run run = RunTolvane({"--status", "--json"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonObject status = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    // Text that is no JSON would parse to an empty object, so this check shows the raw output
    // before the values are compared.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
    QCOMPARE(status.value(QStringLiteral("charger")).toString(), Charger);
    QCOMPARE(status.value(QStringLiteral("source")).toString(), QStringLiteral("poll"));
    const QJsonObject readings = status.value(QStringLiteral("readings")).toObject();
    // The readings must be JSON numbers; a text such as "230 V" would fail here.
    for (const char* key : {"voltage", "current", "power", "energy"})
        QVERIFY2(readings.value(QLatin1String(key)).isDouble(), key);
    QVERIFY(status.value(QStringLiteral("problems")).toObject().isEmpty());
}

// An answer of ESC c would reset the terminal that shows it.
void DirectCommandTest::statusEscapesControlCharacters()
{
    // The scripted service is used because these tests need exact answers, which the simulator's
    // changing readings can't give.
    ScriptedService service;
    QVERIFY(service.Start());
    // The text is split because c is a hex digit: written in one piece, the escape would run on
    // and swallow it.
    service.Set(QStringLiteral("whatisvoltage"),
        QStringLiteral("\x1b"
                       "c"));
    service.Set(QStringLiteral("whatiscurrent"), QStringLiteral("1\x07"));
    // U+009B is the one-character form of ESC [, so it needs escaping as well. The tags around it
    // are dropped as markup, which leaves \x9b2J.
    service.Set(QStringLiteral("whatispower"), QStringLiteral("<b>\u009b2J</b>"));
    service.Set(QStringLiteral("whatisenergy"), QStringLiteral("12.5"));
    QTemporaryDir folder;
    QVERIFY(WriteConfig(folder.path()));
    const Run run = RunTolvane({"--status"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    // The doubled backslashes stand for single ones in the output: the ESC byte is printed as the
    // four characters \x1b, followed by the c that came after it.
    QCOMPARE(run.out,
        QStringLiteral("Charger: Bay 1\nVoltage: \\x1bc V\nCurrent: 1\\x07 A\n"
                       "Power: \\x9b2J kW\nEnergy: 12.5 kWh\n"));
    // JSON has its own escapes: the text stays as the charger gave it.
    const Run json = RunTolvane({"--status", "--json"}, folder.path());
    const QJsonObject readings = QJsonDocument::fromJson(json.out.toUtf8())
                                     .object()
                                     .value(QStringLiteral("readings"))
                                     .toObject();
    QCOMPARE(readings.value(QStringLiteral("voltage")).toString(),
        QStringLiteral("\x1b"
                       "c"));
    // Parsing gave the character back, yet the raw byte must not be in the output, which shows
    // that it was written as an escape.
    QVERIFY(!json.out.contains(QChar(0x1b)));
}

// Without a strip, the command line reads an answer as the strip does:
// markup becomes text, a number too long for the strip is still printed
// whole, and a long answer that is no reading is said on standard error as
// the strip's tooltip says it.
void DirectCommandTest::statusShowsWhatTheStripShows()
{
    ScriptedService service;
    QVERIFY(service.Start());
    service.Set(QStringLiteral("whatisvoltage"), QStringLiteral("<html><p><b>230</b></p></html>"));
    service.Set(QStringLiteral("whatiscurrent"), QStringLiteral("16"));
    service.Set(QStringLiteral("whatispower"), QStringLiteral("1237.3"));
    service.Set(QStringLiteral("whatisenergy"), QStringLiteral("Service unavailable"));
    QTemporaryDir folder;
    QVERIFY(WriteConfig(folder.path()));
    const Run run = RunTolvane({"--status"}, folder.path());
    // One answer that is no reading is enough for exit code 1, although the other three are
    // printed as usual.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out,
        QStringLiteral("Charger: Bay 1\nVoltage: 230 V\nCurrent: 16 A\nPower: 1237.3 kW\n"
                       "Energy: ?\n"));
    QVERIFY2(run.err.contains(QStringLiteral("no energy: the answer was \"Service unavailable\"")),
        qPrintable(run.err));
}

// A menu's launcher starts programs in the home folder, or anywhere.
void DirectCommandTest::menuStartKeepsFilesInDataFolder()
{
    QTemporaryDir root;
    const QString launcherFolder = root.filePath(QStringLiteral("home"));
    const QString data = root.filePath(QStringLiteral("data"));
    const QString files = data + QStringLiteral("/tolvane");
    QVERIFY(QDir().mkpath(launcherFolder));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // Must not be set for this part, since it would win over XDG_DATA_HOME; the last part of the
    // test sets it on purpose.
    environment.remove(QStringLiteral("TOLVANE_HOME"));

    // No settings there yet: the folder is made, and named.
    const Run run = RunTolvane({"--desktop", "--stop"}, launcherFolder, environment);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("no settings in ") + files), qPrintable(run.err));
    // The command failed for want of settings, but the folder named in the message exists
    // afterwards, ready to take them.
    QVERIFY(QFileInfo(files).isDir());

    // The strip itself: its lock goes there, not to the launcher's folder.
    QProcess strip;
    QProcessEnvironment stripEnvironment = QProcessEnvironment::systemEnvironment();
    stripEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // Lets the strip open its window without a display.
    stripEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    strip.setProcessEnvironment(stripEnvironment);
    strip.setWorkingDirectory(launcherFolder);
    strip.start(qEnvironmentVariable("TOLVANE_BINARY"), {"--desktop"});
    QVERIFY(strip.waitForStarted());
    // The lock is the sign that the strip is up and has changed folders. Only then does an empty
    // launcher folder prove anything.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(files + QStringLiteral("/tolvane.lock")), 30'000);
    QVERIFY(QDir(launcherFolder).isEmpty());
    strip.kill();
    // The process must be gone before root is deleted, since it works inside that folder.
    strip.waitForFinished();

    // TOLVANE_HOME still names another folder.
    environment.insert(QStringLiteral("TOLVANE_HOME"), root.filePath(QStringLiteral("own")));
    const Run own = RunTolvane({"--desktop", "--stop"}, launcherFolder, environment);
    // Both variables are set by now, so the message naming "own" shows which of them wins.
    QVERIFY2(own.err.contains(root.filePath(QStringLiteral("own"))), qPrintable(own.err));
}

// The counterpart to the menu start: without --desktop the program stays in the folder it was
// started in, even though XDG_DATA_HOME names another one.
void DirectCommandTest::shellStartKeepsWorkingFolder()
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const Run run = RunTolvane({"--stop"}, root.path(), environment);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(QStringLiteral("no settings in ") + root.path()), qPrintable(run.err));
    // The data folder must not even be created, as the menu start would have done.
    QVERIFY(!QFileInfo::exists(data));
}

TOLVANE_CORE_TEST_MAIN(DirectCommandTest)
#include "DirectCommandTest.moc"
