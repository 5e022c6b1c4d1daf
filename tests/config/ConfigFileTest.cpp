/*
 * Checks the three places where settings and state are kept: config.txt with its five lines, the
 * keyring with a PIN for each charger, and countdown.txt with the charges under way. The file
 * functions work in the current folder, so tests that use files first enter a temporary one.
 * Saving is asynchronous and goes through SaveConfig here, which waits for the end and turns a
 * failure back into an exception. Two tests start this program again as a child process to see a
 * save without a working keyring, and then check the files it left.
 */
#include "support/PinWait.h"
#include "support/SecretServiceStub.h"
#include "support/TestMain.h"

#include "config/ConfigFile.h"
#include "config/CountdownFile.h"
#include "config/PinStore.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

namespace {
void WriteBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using TestSupport::ReadBytes;

// Stores a PIN the way every folder shared one before.
void WriteLegacyPin(const QString& pin)
{
    // The jobs live on the stack, so they must not delete themselves when they finish.
    QKeychain::WritePasswordJob job(QString::fromLatin1(PinStore::ServiceName));
    job.setAutoDelete(false);
    job.setKey(QString::fromLatin1(PinStore::LegacyEntryKey));
    job.setTextData(pin);
    // Attached before the start, so a job that finishes at once is not missed.
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    QVERIFY(done.wait(20000));
    QCOMPARE(job.error(), QKeychain::NoError);
}

// Only the end of the job is checked, not its error: the entry may already be gone, and that is
// fine here.
void EraseLegacyPin()
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(PinStore::ServiceName));
    job.setAutoDelete(false);
    job.setKey(QString::fromLatin1(PinStore::LegacyEntryKey));
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    QVERIFY(done.wait(20000));
}

// True in a process that RunWithoutKeyring or RunOnPrivateBus has started. A test that reruns
// itself asks this first: the child makes the save, the parent prepares the folder and checks the
// result.
bool InChild()
{
    return TestSupport::WithoutKeyring() || !TestSupport::ChildRole().isEmpty();
}

// The save as the settings dialog makes it, waited for: what cannot be
// saved is thrown, the keyring's problem returned.
QString SaveConfig(const QString& charger, const QString& pin, int opacity, int top, int left)
{
    QObject context;
    // Empty until the callback has run. A null exception with an empty text is a valid outcome,
    // the one of full success, so the pair alone could not tell "done" from "not yet".
    std::optional<std::pair<std::exception_ptr, QString>> outcome;
    SaveConfigLater(charger, pin, opacity, top, left, &context,
        [&outcome](std::exception_ptr failed, const QString& keyring) {
            outcome.emplace(failed, keyring);
        });
    // Keeps the event loop running, which the save needs in order to report back. The limit lies
    // well above the keyring deadlines used in these tests.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 120000))
        throw std::runtime_error("the save never ended");
    // Thrown again with its own type, so the tests can catch EFCreateError or EWriteError as if
    // the save had been a plain call.
    if (outcome->first)
        std::rethrow_exception(outcome->first);
    return outcome->second;
}
} // namespace

// Qt Test runs the slots in the order declared here. The tests share one keyring, so those that
// store a PIN for a charger mostly clear it again, by writing an empty one, before they end.
class ConfigFileTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void invalidUtf8AfterMarkFails();
    void existence();
    void sizeLimits_data();
    void sizeLimits();
    void missingFileNamesFullPath();
    void savesFiveLinesAndKeepsPinOutOfFile();
    void saveWritesOneLine_data();
    void saveWritesOneLine();
    void saveThroughSymlinkKeepsLink();
    void saveOverFolderFails();
    void keyringFailureStillSavesFile_data();
    void keyringFailureStillSavesFile();
    void twoChargersKeepTheirPins();
    void oldPinCountsForItsChargerAndMoves();
    void pinLookup_data();
    void pinLookup();
    void pinOnLineTwoMovesBeforeASwitch();
    void fullDiskLeavesOldFileAndPin();
    void savePositionChangesOnlyTopAndLeft_data();
    void savePositionChangesOnlyTopAndLeft();
    void savePositionOnFullDiskLeavesFile();
    void savePositionLeavesUnreadableFile();
    void countdownEndRoundTrips();
    void unusableCountdownFileIsIgnored_data();
    void unusableCountdownFileIsIgnored();
    void savedChargeRoundTrips();
    void manyChargersWithLongNamesAndPlansRoundTrip();
    void countdownFileThatIsNoFileIsNotOpened();
};

void ConfigFileTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // No bytes give no lines at all, not a single empty one.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n128") << QStringList{"a", "b", "128"};
    QTest::newRow("lf and cr") << QByteArray("a\nb\rc") << QStringList{"a", "b", "c"};
    // A break at the very end closes the last line and does not open another. Breaks further up do
    // count, so the empty lines in the next row stay.
    QTest::newRow("final break ignored") << QByteArray("a\r\n") << QStringList{"a"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\n255") << QStringList{"", "", "255"};
    QTest::newRow("utf8 mark") << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n1")
                               << QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "1"};
    // The length is given because the text holds zero bytes, at which it would otherwise end. The
    // literal is split because the letter a would be read as another hexadecimal digit of \xFE.
    QTest::newRow("utf16le mark") << QByteArray("\xFF\xFE"
                                                "a\0\r\0\n\0b\0",
                                         10)
                                  << QStringList{"a", "b"};
    QTest::newRow("utf16be mark") << QByteArray("\xFE\xFF\0a\0\n\0b", 8) << QStringList{"a", "b"};
    // Without a mark the bytes are read in the encoding of the locale, so this row expects a UTF-8
    // one.
    QTest::newRow("no mark is locale")
        << QByteArray("x\xC3\xA9") << QStringList{QString::fromUtf8("x\xC3\xA9")};
}

void ConfigFileTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(DecodeConfigLines(bytes), lines);
}

void ConfigFileTest::invalidUtf8AfterMarkFails()
{
    // After a UTF-8 mark, bad bytes are an error and are not replaced: a charger name with
    // replacement characters would be a different name.
    QVERIFY_THROWS_EXCEPTION(EEncodingError,
        DecodeConfigLines("\xEF\xBB\xBF"
                          "a\xFF\xFE"
                          "b"));
}

void ConfigFileTest::existence()
{
    TestSupport::TempWorkDir dir;
    // Only something that leads to a regular file counts. A folder of that name and a link to
    // nothing do not; the same link does as soon as its target exists.
    QVERIFY(!ConfigFileExists());
    QVERIFY(QDir().mkdir("config.txt"));
    QVERIFY(!ConfigFileExists());
    QVERIFY(QDir().rmdir("config.txt"));
    QVERIFY(QFile::link("nowhere.txt", "config.txt"));
    QVERIFY(!ConfigFileExists());
    WriteBytes("nowhere.txt", "x");
    QVERIFY(ConfigFileExists());
}

void ConfigFileTest::sizeLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("usable");
    const QByteArray longest(MaxConfigLineLength, 'k');
    // Exactly the longest line allowed; the next row adds one character to it.
    QTest::newRow("longest line") << longest + "\r\npin\r\n1\r\n2\r\n3" << true;
    QTest::newRow("line too long") << longest + "k\r\npin\r\n1\r\n2\r\n3" << false;
    // The five lines before the padding take 13 bytes: 2 for id, 8 for the four breaks and 3 for
    // the digits. With the padding the file is exactly as large as allowed.
    QTest::newRow("largest file") << "id\r\n\r\n1\r\n2\r\n3" +
            QByteArray(MaxConfigFileSize - 13, '\n')
                                  << true;
    // Its lines are all short, so the limit on the file's size has to catch it, before ten million
    // empty lines are built.
    QTest::newRow("10 MB of line breaks") << QByteArray(10 * 1000 * 1000, '\n') << false;
}

void ConfigFileTest::sizeLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, usable);
    TestSupport::TempWorkDir dir;
    WriteBytes("config.txt", bytes);
    try {
        const QStringList lines = ReadConfigLines();
        // Reached only if the read did not throw, as the catch below is only if it did. Between
        // them a row fails whichever way it goes wrong.
        QVERIFY(usable);
        QCOMPARE(lines[0], QString::fromLatin1(bytes.left(bytes.indexOf('\r'))));
        // In the "largest file" row thousands of breaks may follow, and the fifth line must still
        // be just 3.
        QCOMPARE(lines[4], QStringLiteral("3"));
    } catch (const EConfigTooLarge& e) {
        QVERIFY2(!usable, qPrintable(e.message()));
    }
}

void ConfigFileTest::missingFileNamesFullPath()
{
    TestSupport::TempWorkDir dir;
    try {
        ReadConfigLines();
        QFAIL("no exception");
    } catch (const EFOpenError& e) {
        // The file is opened by its bare name, but the message gives the whole path, so the user
        // learns which folder was meant.
        QCOMPARE(e.message(),
            QStringLiteral("Cannot open file \"%1/config.txt\". No such file or directory")
                .arg(QDir::currentPath()));
    }
}

void ConfigFileTest::savesFiveLinesAndKeepsPinOutOfFile()
{
    TestSupport::TempWorkDir dir;
    const QString garage = QString::fromUtf8("Gar\xC3\xA4ge 1");
    QCOMPARE(SaveConfig(garage, "9876", 200, -5, 1700), QString());
    QCOMPARE(ReadBytes("config.txt"),
        QByteArray("\xEF\xBB\xBFGar\xC3\xA4ge 1\r\n\r\n200\r\n-5\r\n1700"));
    QCOMPARE(TestPins::Read(garage), QStringLiteral("9876"));

    // An empty PIN clears the stored one; it does not mean "leave it as it is".
    QCOMPARE(SaveConfig(garage, QString(), 0, 0, 0), QString());
    QCOMPARE(ReadBytes("config.txt"), QByteArray("\xEF\xBB\xBFGar\xC3\xA4ge 1\r\n\r\n0\r\n0\r\n0"));
    QCOMPARE(TestPins::Read(garage), QString());
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::saveWritesOneLine_data()
{
    QTest::addColumn<QString>("charger");
    QTest::addColumn<QByteArray>("line");
    // The rule behind the rows: breaks at the start are skipped, then the name runs to the next
    // break. So a break before bay7 gives bay7, and "bay", a break and "7" give bay.
    QTest::newRow("triple-click copy") << "bay7\n" << QByteArray("bay7");
    QTest::newRow("break inside") << "bay\n7" << QByteArray("bay");
    QTest::newRow("cr lf first") << "\r\nbay7" << QByteArray("bay7");
    QTest::newRow("lone cr") << "bay7\r" << QByteArray("bay7");
    QTest::newRow("line separator") << QString::fromUtf16(u"bay7\u2028") << QByteArray("bay7");
    QTest::newRow("paragraph separator") << QString::fromUtf16(u"bay\u20297") << QByteArray("bay");
    QTest::newRow("next line") << QString::fromUtf16(u"bay7\u0085") << QByteArray("bay7");
    QTest::newRow("vertical tab") << "bay7\v" << QByteArray("bay7");
}

void ConfigFileTest::saveWritesOneLine()
{
    // Whatever reaches it, the file keeps its five lines: the opacity and
    // the position are still read from lines 3-5 at the next start.
    QFETCH(QString, charger);
    QFETCH(QByteArray, line);
    TestSupport::TempWorkDir dir;
    const QString saved = QString::fromUtf8(line);
    // The PIN is cut in the same way: a 1 with a break after it is stored as 1.
    QCOMPARE(SaveConfig(charger, "1\n", 9, 8, 7), QString());
    QCOMPARE(ReadBytes("config.txt"), "\xEF\xBB\xBF" + line + "\r\n\r\n9\r\n8\r\n7");
    QCOMPARE(ReadConfigLines(), (QStringList{saved, "", "9", "8", "7"}));
    // Stored under the cleaned name, the one the file holds; under the name as typed it would not
    // be found at the next start.
    QCOMPARE(TestPins::Read(saved), QStringLiteral("1"));
    // Clears the PIN, because most rows end up with the same charger name.
    QCOMPARE(SaveConfig(saved, QString(), 9, 8, 7), QString());
}

void ConfigFileTest::saveThroughSymlinkKeepsLink()
{
    TestSupport::TempWorkDir dir;
    WriteBytes("real.txt", "old");
    QVERIFY(QFile::link("real.txt", "config.txt"));
    QCOMPARE(SaveConfig("c", "", 1, 2, 3), QString());
    // Putting a new file in the link's place would cut the link and leave real.txt with its old
    // content, so the write has to go to the target.
    QVERIFY(QFileInfo("config.txt").isSymLink());
    QCOMPARE(ReadBytes("real.txt"),
        QByteArray("\xEF\xBB\xBF"
                   "c\r\n\r\n1\r\n2\r\n3"));
}

void ConfigFileTest::saveOverFolderFails()
{
    TestSupport::TempWorkDir dir;
    QVERIFY(QDir().mkdir("config.txt"));
    try {
        static_cast<void>(SaveConfig("c", "p", 1, 2, 3));
        QFAIL("no exception");
    } catch (const EFCreateError& e) {
        const QString start =
            QStringLiteral("Cannot create file \"%1/config.txt\". ").arg(QDir::currentPath());
        // What follows comes from the system and can differ, so only the start is compared, and
        // that the text does not end in a full stop.
        QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
        QVERIFY(!e.message().endsWith(u'.'));
    }
    QVERIFY(QFileInfo("config.txt").isDir());
}

void ConfigFileTest::keyringFailureStillSavesFile_data()
{
    // "none": no session bus at all; "missing": a bus where nothing owns
    // the Secret Service; "failing" and "hanging": one that answers every
    // call with an error, or never.
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<QString>("pin");
    for (const char* role : {"none", "missing", "failing", "hanging"}) {
        QTest::addRow("%s, a PIN", role) << QByteArray(role) << "SECRET-PIN";
        QTest::addRow("%s, no PIN", role) << QByteArray(role) << "";
    }
}

void ConfigFileTest::keyringFailureStillSavesFile()
{
    QFETCH(QByteArray, role);
    QFETCH(QString, pin);
    // The same bytes are expected by the child after its save and by the parent after the child
    // has ended.
    const QByteArray newFile = EncodeConfigLines({"new", "", "4", "5", "6"});
    if (InChild()) {
        // Lives to the end of the child's run, so the service is there for as long as the save may
        // call it.
        std::optional<SecretServiceStub> stub;
        if (role == "failing" || role == "hanging") {
            stub.emplace(
                role == "failing" ? SecretServiceStub::Mode::Fail : SecretServiceStub::Mode::Hang);
            QVERIFY(stub->Registered());
        }
        // A service that never answers uses up the whole deadline, so it is short for that role.
        // The others get plenty of time, so that a slow machine does not look like a hanging
        // service.
        PinStore::SetDeadline(std::chrono::seconds(role == "hanging" ? 3 : 20));
        const QString problem = SaveConfig("new", pin, 4, 5, 6);
        QCOMPARE(ReadBytes("config.txt"), newFile);
        // With no PIN to keep, an absent keyring is nothing to tell the user about.
        if (pin.isEmpty()) {
            QCOMPARE(problem, QString());
            return;
        }
        // The problem is shown to the user, so the PIN must not be part of it.
        QVERIFY(!problem.contains(pin));
        // This wording belongs to the hanging service alone; the other roles must report something
        // else.
        QVERIFY2(problem.contains("did not answer") == (role == "hanging"), qPrintable(problem));
        // Shows that the save really reached the stub and did not fail earlier for another reason.
        if (stub)
            QVERIFY(stub->Calls() > 0);
        return;
    }
    TestSupport::TempWorkDir dir;
    WriteBytes("config.txt", "old\r\n\r\n1\r\n2\r\n3");
    // Names the function together with the current row, so the child runs this one row and not all
    // of them.
    const QByteArray function =
        QByteArray("keyringFailureStillSavesFile:") + QTest::currentDataTag();
    QByteArray output;
    const int exitCode = role == "none"
        ? TestSupport::RunWithoutKeyring(function.constData(), &output)
        : TestSupport::RunOnPrivateBus(function.constData(), role, &output);
    QVERIFY2(exitCode == 0, output.constData());
    // An exit code of 0 alone would not prove that the child ran this function and passed it.
    QVERIFY2(output.contains("PASS   : ConfigFileTest::keyringFailureStillSavesFile"),
        output.constData());
    // An empty PIN is contained in any output, so the rows without one are let through.
    QVERIFY(!output.contains(pin.toUtf8()) || pin.isEmpty());
    QCOMPARE(ReadBytes("config.txt"), newFile);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::twoChargersKeepTheirPins()
{
    // Two folders, two chargers: saving the second keeps the first's PIN.
    TestSupport::TempWorkDir first;
    QCOMPARE(SaveConfig("two-pins-a", "1111", 1, 2, 3), QString());
    {
        // The inner folder has no config.txt yet, so this is the first save there and knows
        // nothing of the other charger.
        TestSupport::TempWorkDir second;
        QCOMPARE(SaveConfig("two-pins-b", "2222", 1, 2, 3), QString());
    }
    QCOMPARE(TestPins::Read("two-pins-a"), QStringLiteral("1111"));
    QCOMPARE(TestPins::Read("two-pins-b"), QStringLiteral("2222"));
    TestPins::Write("two-pins-a", QString());
    TestPins::Write("two-pins-b", QString());
}

// A file of the first format is the only place its charger's PIN lives: a
// switch to another charger moves it to that charger's keyring entry first,
// and one the keyring cannot take leaves the file as it was.
void ConfigFileTest::pinOnLineTwoMovesBeforeASwitch()
{
    const QByteArray oldFile = "line-two-a\r\n5678\r\n1\r\n2\r\n3";
    if (InChild()) {
        QVERIFY_THROWS_EXCEPTION(
            ErrorReport::Error, (void)SaveConfig("line-two-b", "2222", 1, 2, 3));
        QCOMPARE(ReadBytes("config.txt"), oldFile);
        return;
    }
    TestSupport::TempWorkDir dir;
    WriteBytes("config.txt", oldFile);
    QByteArray output;
    // The child goes first and must leave the file untouched, because the save below starts from
    // the same file, now with a keyring.
    QVERIFY2(TestSupport::RunWithoutKeyring("pinOnLineTwoMovesBeforeASwitch", &output) == 0,
        output.constData());
    QVERIFY(!output.contains("5678"));
    QCOMPARE(SaveConfig("line-two-b", "2222", 1, 2, 3), QString());
    QCOMPARE(TestPins::Read("line-two-a"), QStringLiteral("5678"));
    QCOMPARE(ConfigLine(ReadConfigLines(), 1), QString());
    TestPins::Write("line-two-a", QString());
    TestPins::Write("line-two-b", QString());
}

void ConfigFileTest::oldPinCountsForItsChargerAndMoves()
{
    TestSupport::TempWorkDir dir;
    WriteBytes("config.txt", "old-way-a\r\n\r\n1\r\n2\r\n3");
    // The old entry holds a PIN without saying whose it is. The charger named in config.txt, here
    // old-way-a, is the one it counts for.
    WriteLegacyPin("4711");
    QCOMPARE(TestPins::ReadConfigured("old-way-a"), QStringLiteral("4711"));

    // Another charger: the old PIN goes to the charger it was saved with.
    QCOMPARE(SaveConfig("old-way-b", "2222", 1, 2, 3), QString());
    QCOMPARE(TestPins::Read("old-way-a"), QStringLiteral("4711"));
    QCOMPARE(TestPins::Read("old-way-b"), QStringLiteral("2222"));
    QString problem;
    // A charger that was never configured must not be given the old PIN.
    QCOMPARE(TestPins::Read("old-way-c", &problem), QString());
    QCOMPARE(problem, QStringLiteral("none is stored"));

    // The same charger: the PIN saved now replaces the old one, even empty.
    WriteLegacyPin("4711");
    // An entry of the charger's own goes before the old shared one.
    QCOMPARE(TestPins::Read("old-way-b"), QStringLiteral("2222"));
    QCOMPARE(SaveConfig("old-way-b", "", 1, 2, 3), QString());
    QCOMPARE(TestPins::Read("old-way-b", &problem), QString());
    QCOMPARE(problem, QStringLiteral("none is stored"));
    TestPins::Write("old-way-a", QString());
}

void ConfigFileTest::pinLookup_data()
{
    QTest::addColumn<bool>("own"); // the charger has an entry of its own
    QTest::addColumn<bool>("configured"); // config.txt names it
    QTest::addColumn<QString>("pin");
    QTest::newRow("own entry") << true << false << "own-1";
    QTest::newRow("own entry, configured charger") << true << true << "own-1";
    QTest::newRow("old entry, configured charger") << false << true << "4711";
    QTest::newRow("old entry, another charger") << false << false << "";
}

// The entry of the first format is the configured charger's PIN, and no
// other charger's.
void ConfigFileTest::pinLookup()
{
    QFETCH(bool, own);
    QFETCH(bool, configured);
    QFETCH(QString, pin);
    // Present in all rows, so that only the charger's own entry and its being configured make the
    // difference.
    WriteLegacyPin("4711");
    if (own)
        TestPins::Write("lookup", "own-1");
    QString problem;
    const QString read = configured ? TestPins::ReadConfigured("lookup", &problem)
                                    : TestPins::Read("lookup", &problem);
    // Cleared before the comparisons: a failed one ends the function and would leave both entries
    // for the next row.
    TestPins::Write("lookup", QString());
    EraseLegacyPin();
    QCOMPARE(read, pin);
    QCOMPARE(problem, pin.isEmpty() ? QStringLiteral("none is stored") : QString());
}

void ConfigFileTest::fullDiskLeavesOldFileAndPin()
{
    // A file size limit below the new file's size fails the write as a full
    // disk would, and works for root too.
    TestSupport::TempWorkDir dir;
    QCOMPARE(SaveConfig("old", "1111", 1, 2, 3), QString());
    const QByteArray old = ReadBytes("config.txt");
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers only the soft limit; the hard one stays as it was, which is what allows the old value
    // to be set again below.
    small.rlim_cur = 8;
    // The signal sent at the limit would end the process by default. Ignored, it lets the write
    // fail with an error, as a full disk does.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    try {
        static_cast<void>(SaveConfig("a-much-longer-charger-name", "2222", 200, 300, 400));
    } catch (const EWriteError& e) {
        error = e.message();
    }
    // Limit and signal handler are put back before anything is compared, because a failed
    // comparison returns at once and the later tests write larger files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(error, QStringLiteral("Stream write error"));
    QCOMPARE(ReadBytes("config.txt"), old);
    // The file still names the old charger, so its PIN has to be intact as well.
    QCOMPARE(TestPins::Read("old"), QStringLiteral("1111"));
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::savePositionChangesOnlyTopAndLeft_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("utf8 mark, CR LF")
        << QByteArray("\xEF\xBB\xBFGar\xC3\xA4ge\r\n\r\n128\r\n0\r\n300") << 25 << -40
        << QByteArray("\xEF\xBB\xBFGar\xC3\xA4ge\r\n\r\n128\r\n25\r\n-40");
    // An old file's PIN stays on line 2, byte for byte; no mark is added,
    // and the final line break stays.
    QTest::newRow("old file with its PIN")
        << QByteArray("c1\r\n12#4&5\r\n200\r\n10\r\n20\r\n") << 765 << 1200
        << QByteArray("c1\r\n12#4&5\r\n200\r\n765\r\n1200\r\n");
    QTest::newRow("utf16 le") << QByteArray("\xFF\xFE"
                                            "c\0\r\0\n\0p\0\r\0\n\0"
                                            "9\0\r\0\n\0"
                                            "1\0\r\0\n\0"
                                            "2\0",
                                     26)
                              << 34 << 56
                              << QByteArray("\xFF\xFE"
                                            "c\0\r\0\n\0p\0\r\0\n\0"
                                            "9\0\r\0\n\0"
                                            "3\0"
                                            "4\0\r\0\n\0"
                                            "5\0"
                                            "6\0",
                                     32);
    // Two bytes make one character, the zero first. The literal is split after \0 because \01
    // would be read as a single octal escape.
    QTest::newRow("utf16 be, LF") << QByteArray("\xFE\xFF\0c\0\n\0\n\0"
                                                "9\0\n\0"
                                                "1\0\n\0"
                                                "2",
                                         18)
                                  << 3 << 4
                                  << QByteArray("\xFE\xFF\0c\0\n\0\n\0"
                                                "9\0\n\0"
                                                "3\0\n\0"
                                                "4",
                                         18);
    QTest::newRow("mixed line ends and a sixth line")
        << QByteArray("c\n\r128\r\n1\r2\nmore") << 7 << 8 << QByteArray("c\n\r128\r\n7\r8\nmore");
    // $A is 10 and " 20" is 20, the very values to be saved, so the bytes stay as they were typed.
    QTest::newRow("same values, other spelling") << QByteArray("c\r\n\r\n1\r\n$A\r\n 20") << 10
                                                 << 20 << QByteArray("c\r\n\r\n1\r\n$A\r\n 20");
    QTest::newRow("short file gains lines")
        << QByteArray("c\r\np") << 5 << 6 << QByteArray("c\r\np\r\n\r\n5\r\n6");
}

void ConfigFileTest::savePositionChangesOnlyTopAndLeft()
{
    QFETCH(QByteArray, before);
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(QByteArray, after);
    TestSupport::TempWorkDir dir;
    WriteBytes("config.txt", before);
    SavePosition(top, left);
    QCOMPARE(ReadBytes("config.txt"), after);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::savePositionOnFullDiskLeavesFile()
{
    TestSupport::TempWorkDir dir;
    const QByteArray old("c1\r\nold-pin\r\n200\r\n10\r\n20");
    WriteBytes("config.txt", old);
    QVERIFY_THROWS_EXCEPTION(EWriteError,
        TestSupport::WithFileSizeLimit(old.size() - 1, [] { SavePosition(1000, 2000); }));
    QCOMPARE(ReadBytes("config.txt"), old);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::savePositionLeavesUnreadableFile()
{
    // What is no settings file is not written into.
    TestSupport::TempWorkDir dir;
    const QByteArray bad("\xEF\xBB\xBF"
                         "c\xFF\r\n\r\n1\r\n2\r\n3");
    WriteBytes("config.txt", bad);
    // The file has to be decoded before its lines can be found. If that fails, saving stops before
    // anything is written.
    QVERIFY_THROWS_EXCEPTION(EEncodingError, SavePosition(4, 5));
    QCOMPARE(ReadBytes("config.txt"), bad);
    // One byte over the limit, so it is refused for its size.
    WriteBytes("config.txt", QByteArray(MaxConfigFileSize + 1, 'x'));
    QVERIFY_THROWS_EXCEPTION(EConfigTooLarge, SavePosition(4, 5));
    QCOMPARE(ReadBytes("config.txt").size(), MaxConfigFileSize + 1);
}

void ConfigFileTest::countdownEndRoundTrips()
{
    TestSupport::TempWorkDir dir;
    // No file simply means that no countdown was running.
    QVERIFY(!LoadCountdownEnd());
    // The quarter of a second is there to show that milliseconds survive the file.
    const QDateTime end = QDateTime::fromString("2026-12-15T22:40:00.250Z", Qt::ISODateWithMs);
    SaveCountdownEnd(end);
    QCOMPARE(LoadCountdownEnd(), std::optional<QDateTime>(end));
    // Written whole through a temporary file: nothing else is left behind.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"countdown.txt"});
    QVERIFY(ClearCountdownEnd());
    QVERIFY(!LoadCountdownEnd());
    QVERIFY(ClearCountdownEnd()); // already gone
}

void ConfigFileTest::unusableCountdownFileIsIgnored_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("words") << QByteArray("soon\n");
    // A time without a zone would mean another moment once the zone of the machine changes, so it
    // is not used.
    QTest::newRow("local time") << QByteArray("2026-12-15T22:40:00\n");
    QTest::newRow("cut short") << QByteArray("2026-12-15T22:4");
    QTest::newRow("binary") << QByteArray("\xFF\xFE\x00\x01", 4);
}

void ConfigFileTest::unusableCountdownFileIsIgnored()
{
    QFETCH(QByteArray, bytes);
    TestSupport::TempWorkDir dir;
    WriteBytes("countdown.txt", bytes);
    QVERIFY(!LoadCountdownEnd());
    bool corrupt = false;
    QVERIFY(!LoadCharge(&corrupt));
    // Tells a file that cannot be used from one that is not there; the returned value is empty in
    // both cases.
    QVERIFY(corrupt);
}

void ConfigFileTest::savedChargeRoundTrips()
{
    TestSupport::TempWorkDir dir;
    SavedCharge saved;
    // Blank, equals sign and percent sign are the characters that could upset a file made of
    // key=value lines with percent escapes.
    saved.charger = "bay 7=a%b";
    saved.end = QDateTime::fromString("2026-12-15T22:40:00Z", Qt::ISODate);
    saved.bootId = "f00-ba4";
    saved.bootEndMs = 123456789;
    saved.stopOwed = "limit";
    saved.endText = "22:40";
    SaveCharge(saved);
    QCOMPARE(LoadCharge(), std::optional<SavedCharge>(saved));
    // Every charger keeps its own.
    SavedCharge other;
    other.charger = "alpha";
    other.limit = "10 kWh by 07:00";
    other.baseline = 1.25;
    other.added = 0.1;
    const auto at = [](const char* utc) { return QDateTime::fromString(utc, Qt::ISODate); };
    other.runs = {{at("2026-12-16T00:00:00Z"), at("2026-12-16T00:20:00Z")},
        {at("2026-12-16T02:00:00Z"), at("2026-12-16T02:45:00Z")}};
    other.deadline = at("2026-12-16T06:00:00Z");
    other.planPowerKw = 7.4;
    other.late = true;
    SaveCharges({saved, other});
    // The order of the chargers is compared too, and must be the one they were saved in.
    QCOMPARE(LoadCharges(), (std::vector<SavedCharge>{saved, other}));
    // A plan's run edited into nonsense is no plan to follow.
    for (const QByteArray plan : {"plan=2026-12-16T00:20:00Z/2026-12-16T00:00:00Z",
             "plan=2026-12-16T00:00:00Z", "plan-power=-3", "deadline=soon"}) {
        QFile file("countdown.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tolvane-charge 3\ncharger=a\nlimit=1%20kWh%20by%2007%3A00\n" + plan + '\n');
        // Closed before the load, since the bytes may still sit in the buffer of the QFile.
        // Further down the end of the block does the same.
        file.close();
        bool corrupt = false;
        // One bad line is enough: the charge is dropped whole, because a limit without its plan
        // would charge at other times than intended.
        QVERIFY(LoadCharges(&corrupt).empty());
        QVERIFY2(corrupt, plan.constData());
    }
    // The second format kept a Stop owed to another charger beside the
    // limit: read back as that charger's own.
    {
        QFile file("countdown.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tolvane-charge 2\ncharger=beta\nlimit=10%20kWh\nstop=button\n"
                   "stop-charger=alpha\n");
    }
    const std::vector<SavedCharge> split = LoadCharges();
    // Ends the test if the number is wrong, before the elements are used.
    QCOMPARE(split.size(), std::size_t(2));
    QCOMPARE(split[0].charger, QStringLiteral("beta"));
    // The button's Stop was owed to alpha, so beta keeps its limit of 10 kWh and owes nothing.
    QCOMPARE(split[0].stopOwed, QString());
    QCOMPARE(split[1].charger, QStringLiteral("alpha"));
    QCOMPARE(split[1].stopOwed, QStringLiteral("button"));
    // Nothing left to stop: the file goes.
    SaveCharge(SavedCharge{});
    QVERIFY(!QFile::exists("countdown.txt"));
    // Saving a charge with nothing in it removes the file, and loading then finds none.
    QVERIFY(!LoadCharge());
}

void ConfigFileTest::manyChargersWithLongNamesAndPlansRoundTrip()
{
    TestSupport::TempWorkDir dir;
    const QDateTime midnight = QDateTime::fromString("2026-12-16T00:00:00Z", Qt::ISODate);
    std::vector<SavedCharge> charges;
    for (int n = 0; n < 20; ++n) {
        SavedCharge saved;
        // The number keeps the 20 names apart, and the é takes more than one byte in UTF-8, so
        // size in characters and size in bytes differ.
        saved.charger = QStringLiteral("Garage Nord %1 ").arg(n) + QString(3000, QChar(0x00e9));
        saved.limit = "40 kWh by 07:00";
        saved.baseline = 100.0 + n;
        saved.stopOwed = "limit";
        saved.note = saved.charger;
        // Every other quarter of an hour of a whole day: 48 runs.
        for (int run = 0; run < 48; ++run)
            saved.runs.append({midnight.addSecs(run * 1800), midnight.addSecs(run * 1800 + 900)});
        // The last run begins 47 * 1800 s after midnight, at 23:30, and ends at 23:45, still
        // before this deadline.
        saved.deadline = midnight.addDays(1);
        saved.planPowerKw = 11;
        charges.push_back(saved);
    }
    SaveCharges(charges);
    // Makes sure that the data really is large; the round trip below would prove little with a
    // small file.
    QVERIFY(QFileInfo("countdown.txt").size() > 512 * 1024);
    // Starts as true, so loading has to set it to false itself.
    bool corrupt = true;
    QCOMPARE(LoadCharges(&corrupt), charges);
    QVERIFY(!corrupt);

    // What is too large to write is refused whole, the file before it kept.
    charges.front().note = QString(MaxCountdownFileSize / 3, QChar(0x00e9));
    QVERIFY_THROWS_EXCEPTION(EWriteError, SaveCharges(charges));
    // Puts back the value that was saved first, so the vector again equals what the untouched file
    // must hold.
    charges.front().note = charges.front().charger;
    QCOMPARE(LoadCharges(), charges);
}

void ConfigFileTest::countdownFileThatIsNoFileIsNotOpened()
{
    // A named pipe would hold the start in open() until someone writes.
    TestSupport::TempWorkDir dir;
    QCOMPARE(mkfifo("countdown.txt", 0600), 0);
    bool corrupt = false;
    // The check for a regular file has to come before the file is opened. The pipe is then
    // reported like a damaged file and not like a missing one.
    QVERIFY(!LoadCharge(&corrupt));
    QVERIFY(corrupt);
}

TOLVANE_CORE_TEST_MAIN(ConfigFileTest)
#include "ConfigFileTest.moc"
