/*
 * Drives the settings dialog through its own widgets, then checks what reached config.txt, the PIN
 * store, the list of error reports and the Confirmed signal. One dialog object is shared by the
 * test functions, so reports are cleared before each run and the dialog is hidden after it. File
 * checks use the relative name config.txt, which ties each saving case to the current working
 * folder. Two cases start this executable again as a child process, one under another user and one
 * on a private bus, and the parent then judges the child by its exit code and its printed PASS
 * line.
 */
#include "support/PinWait.h"
#include "support/SecretServiceStub.h"
#include "support/TestMain.h"

#include "config/PinStore.h"
#include "dialogs/Unit5.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <unistd.h>

using TestSupport::ReadBytes;

namespace {
// Root writes into any folder: the read-only case runs again as nobody.
bool AsNobody()
{
    // RunAsNobody sets this variable for its child. When it is unset, qgetenv gives an empty array
    // and the process counts as the parent.
    return qgetenv("TOLVANE_NOBODY_CHILD") == "1";
}

// Runs one test function of this same executable under user and group 65534, with the given folder
// as working folder. Returns the exit code, or -1 when the child crashed or was killed; output
// receives stdout and stderr merged, so a failed check in the parent can print what the child
// said.
int RunAsNobody(const QString& function, const QString& folder, QByteArray* output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLVANE_NOBODY_CHILD", "1");
    child.setProcessEnvironment(env);
    // The child makes no folder of its own: config.txt is a relative name, so this decides where
    // its save is attempted.
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Supplementary groups are dropped as well, or a group kept from root could still grant
    // access. The bare "--" ends setpriv's own options, and the function name limits Qt Test to
    // that one function.
    child.start("setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
            QCoreApplication::applicationFilePath(), function});
    // A child still running after 60 seconds is killed, which Qt reports as a crash exit and this
    // function as -1.
    if (!child.waitForFinished(60000))
        child.kill();
    // After a kill the process must have ended before its output and exit status are read; after a
    // normal end this returns at once.
    child.waitForFinished();
    *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}
} // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each data row.
// A slot ending in _data only fills the table for its namesake.
class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Also runs when a failed check has returned early, so an open dialog does not carry over into
    // the next function.
    void cleanup() { dialog_.hide(); }
    void showsCurrentValues();
    void okSavesAndReportsWhatWasConfirmed();
    void okFailureKeepsDialogOpen_data();
    void okFailureKeepsDialogOpen();
    void readOnlyFolderKeepsWhatWasTyped();
    void titleBarCloseDiscards();
    void pasteTakesOneLine_data();
    void pasteTakesOneLine();
    void typingReplacesWhatTheFieldHeld();
    void keyringThatCannotKeepThePin_data();
    void keyringThatCannotKeepThePin();

private:
    // Lives as long as the test object, so ShowModal() has to replace whatever an earlier function
    // left in the fields.
    TForm5 dialog_;
};

void SettingsDialogTest::init()
{
    // Several tests compare the exact number of reports, so one left from an earlier row would
    // make them fail.
    TestSupport::Reports().clear();
}

void SettingsDialogTest::showsCurrentValues()
{
    dialog_.ShowModal(ConfigRecord{QString(), QString(), 128, 0, 300});
    QCOMPARE(dialog_.OpacitySlider()->value(), 128); // the widget's opacity, not the slider's 255
    QCOMPARE(dialog_.ChargerField()->text(), QString());
    dialog_.hide();

    // A second opening with other values shows that the fields are refilled, not just filled once.
    dialog_.ShowModal(ConfigRecord{"garage", "4711", 77, 0, 300});
    QVERIFY(dialog_.isVisible());
    QVERIFY(dialog_.isModal());
    QCOMPARE(dialog_.ChargerField()->text(), QStringLiteral("garage"));
    QCOMPARE(dialog_.PinField()->text(), QStringLiteral("4711"));
    // Password mode masks only the display; text() still returns the real characters, as the
    // comparison above needs.
    QCOMPARE(dialog_.PinField()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog_.OpacitySlider()->value(), 77);
}

void SettingsDialogTest::okSavesAndReportsWhatWasConfirmed()
{
    TestSupport::TempWorkDir dir;
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{"old", "1", 128, 30, 40});
    dialog_.ChargerField()->setText("bay 2");
    dialog_.PinField()->setText("s3cret");
    dialog_.OpacitySlider()->setValue(0);
    dialog_.OkButton()->click();

    // Saving may end after click() has returned, so this polls until the dialog closes before
    // looking at the results.
    QTRY_VERIFY(!dialog_.isVisible());
    QVERIFY(TestSupport::Reports().isEmpty());
    // The file starts with a UTF-8 byte order mark and separates its lines with CRLF, with none
    // after the last. The second line stays empty: the PIN is not written there. The literal is
    // split after \xBF because "ba" of "bay" are hex digits and would be read as part of the
    // escape.
    QCOMPARE(ReadBytes("config.txt"),
        QByteArray("\xEF\xBB\xBF"
                   "bay 2\r\n\r\n0\r\n30\r\n40"));
    // The PIN is filed under the charger name just typed, "bay 2", not under the "old" the dialog
    // opened with.
    QCOMPARE(TestPins::Read("bay 2"), QStringLiteral("s3cret"));
    const auto* scratch = dialog_.findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(!scratch->toPlainText().contains("s3cret"));
    QCOMPARE(confirmed.size(), 1);
    // The list mirrors the five lines of the file, with the PIN's place empty; the PIN travels
    // apart, as the second argument. 30 and 40 pass through unchanged from the record.
    QCOMPARE(confirmed[0][0].toStringList(), (QStringList{"bay 2", "", "0", "30", "40"}));
    QCOMPARE(confirmed[0][1].toString(), QStringLiteral("s3cret"));
}

void SettingsDialogTest::okFailureKeepsDialogOpen_data()
{
    // "where" selects the obstacle the test builds. The expected report stops after the colon, so
    // the system's reason is not compared; %1 is filled in at run time.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reportStart");
    QTest::newRow("a folder where the file must go")
        << "folder"
        << "The settings cannot be saved in the folder \"%1\": ";
    QTest::newRow("the working folder is gone")
        << "gone"
        << "The settings cannot be saved in the folder \"%1\": ";
}

void SettingsDialogTest::okFailureKeepsDialogOpen()
{
    QFETCH(QString, where);
    QFETCH(QString, reportStart);
    TestSupport::TempWorkDir dir;
    if (where == "folder") {
        // A directory that already bears the file's name cannot be opened for writing.
        QVERIFY(QDir().mkdir("config.txt"));
    } else {
        QVERIFY(QDir().mkdir("gone"));
        QVERIFY(QDir::setCurrent("gone"));
        // The process stands inside "gone" by now, so it is removed through the path of its
        // parent.
        QVERIFY(QDir(dir.path()).rmdir("gone"));
    }
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{});
    dialog_.ChargerField()->setText("typed");
    dialog_.OkButton()->click();

    // No polling here: the report must already be there when click() returns.
    QCOMPARE(TestSupport::Reports().size(), 1);
    const QString expected = "Test_settings_dialog: " + reportStart.arg(QDir::currentPath());
    QVERIFY2(TestSupport::Reports().first().startsWith(expected),
        qPrintable(TestSupport::Reports().first()));
    QVERIFY(dialog_.isVisible());
    QCOMPARE(dialog_.ChargerField()->text(), QStringLiteral("typed"));
    QVERIFY(confirmed.isEmpty());
    if (where == "folder")
        QVERIFY(QFileInfo("config.txt").isDir());
}

void SettingsDialogTest::readOnlyFolderKeepsWhatWasTyped()
{
    // Root writes into any folder: as root, a child runs this again as
    // nobody, in the read-only folder made here.
    std::optional<TestSupport::TempWorkDir> dir;
    // In the child dir stays empty, because the parent has already made the folder and will
    // restore its permissions. Later tests of dir rely on this.
    if (!AsNobody()) {
        dir.emplace();
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(dir->path(),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                QFile::ReadOther | QFile::ExeOther));
    }
    // Only root needs the detour. Any other user goes on below and tries the save in this process.
    if (dir && geteuid() == 0) {
        QByteArray output;
        const int exitCode = RunAsNobody("readOnlyFolderKeepsWhatWasTyped", dir->path(), &output);
        // Write permission comes back before the checks, since a failed check returns from the
        // function at once.
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(exitCode == 0, output.constData());
        // An exit code of 0 alone does not show that the function ran and passed; a skipped one
        // gives 0 too.
        QVERIFY2(output.contains("PASS   : SettingsDialogTest::readOnlyFolderKeepsWhatWasTyped"),
            output.constData());
        QVERIFY(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        return;
    }
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{"old", "", 128, 0, 0});
    dialog_.ChargerField()->setText("typed");
    dialog_.PinField()->setText("4321");
    dialog_.OkButton()->click();
    if (dir)
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Comparing the whole list also proves that there was exactly one report.
    QCOMPARE(TestSupport::Reports(),
        QStringList{QStringLiteral("%1: The settings cannot be saved in the folder \"%2\": "
                                   "Permission denied.")
                        .arg(ErrorReport::ApplicationTitle(), QDir::currentPath())});
    QVERIFY(dialog_.isVisible());
    QCOMPARE(dialog_.ChargerField()->text(), QStringLiteral("typed"));
    QCOMPARE(dialog_.PinField()->text(), QStringLiteral("4321"));
    // Fields are disabled while a save is under way, so a failed one must enable them again.
    QVERIFY(dialog_.ChargerField()->isEnabled());
    QVERIFY(confirmed.isEmpty());
}

void SettingsDialogTest::titleBarCloseDiscards()
{
    TestSupport::TempWorkDir dir;
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{});
    dialog_.ChargerField()->setText("never saved");
    dialog_.close();
    QVERIFY(!dialog_.isVisible());
    QVERIFY(confirmed.isEmpty());
    QVERIFY(!QFile::exists("config.txt"));
    dialog_.ShowModal(ConfigRecord{}); // reopened: the settings in force, not what was typed
    QCOMPARE(dialog_.ChargerField()->text(), QString());
}

void SettingsDialogTest::pasteTakesOneLine_data()
{
    // The field, its text, where the cursor stands (-1: all selected), what
    // is pasted, and the field's text after.
    QTest::addColumn<bool>("pinField");
    // Results follow from the first line that is not blank: "7\n8" at position 3 of "bay" adds
    // only the 7, "y\n7" at position 2 gives "ba" + "y" + "y", and "\n \nbay7\n" skips an empty
    // line and one holding a space. U+2028 ends a line as well.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QString>("after");
    QTest::newRow("triple-click copy") << false << "" << 0 << "bay7\n"
                                       << "bay7";
    QTest::newRow("over the selection") << false << "demo" << -1 << "bay7\r\n"
                                        << "bay7";
    QTest::newRow("at the end") << false << "bay" << 3 << "7\n8"
                                << "bay7";
    QTest::newRow("in the middle") << false << "bay" << 2 << "y\n7"
                                   << "bayy";
    QTest::newRow("blank lines first") << false << "" << 0 << "\n \nbay7\n"
                                       << "bay7";
    QTest::newRow("line separator")
        << false << "" << 0 << QString::fromUtf16(u"bay7\u2028x") << "bay7";
    QTest::newRow("pin") << true << "" << 0 << "1234\n"
                         << "1234";
    QTest::newRow("pin before the text") << true << "56" << 0 << "12\r\n34"
                                         << "1256";
}

void SettingsDialogTest::pasteTakesOneLine()
{
    QFETCH(bool, pinField);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, paste);
    QFETCH(QString, after);
    dialog_.ShowModal(ConfigRecord{});
    QLineEdit* field = pinField ? dialog_.PinField() : dialog_.ChargerField();
    // setText() moves the cursor to the end and drops any selection, so the cursor or selection is
    // set afterwards.
    field->setText(before);
    if (cursor < 0)
        field->selectAll();
    else
        field->setCursorPosition(cursor);
    QGuiApplication::clipboard()->setText(paste);
    QTest::keySequence(field, QKeySequence::Paste);
    QCOMPARE(field->text(), after);
}

void SettingsDialogTest::typingReplacesWhatTheFieldHeld()
{
    // The field that has the focus as the dialog opens is selected: what
    // is typed replaces it, at the first opening and at every later one.
    for (const QString& typed : {QStringLiteral("bay5"), QStringLiteral("x")}) {
        dialog_.ShowModal(ConfigRecord{"demo", "1234", 128, 0, 0});
        QVERIFY(QTest::qWaitForWindowActive(&dialog_));
        // Offscreen, a window shown again is not activated again: the keys
        // go to the widget that holds the dialog's focus.
        QCOMPARE(dialog_.focusWidget(), dialog_.ChargerField());
        // Without the selection the second round would give "demox" instead of "x".
        QTest::keyClicks(dialog_.focusWidget(), typed);
        QCOMPARE(dialog_.ChargerField()->text(), typed);
        dialog_.hide();
    }
}

void SettingsDialogTest::keyringThatCannotKeepThePin_data()
{
    QTest::addColumn<QByteArray>("role");
    // The row name is passed to the child as part of the function name, so parent and child work
    // on the same row.
    QTest::newRow("failing") << QByteArray("failing");
    QTest::newRow("hanging") << QByteArray("hanging");
}

void SettingsDialogTest::keyringThatCannotKeepThePin()
{
    QFETCH(QByteArray, role);
    const QString pin = QStringLiteral("SECRET-PIN");
    // An empty role means this is the parent: it runs the same row in a child on a private bus and
    // returns. What follows the block runs in the child only.
    if (TestSupport::ChildRole().isEmpty()) {
        TestSupport::TempWorkDir dir;
        QByteArray output;
        const QByteArray function =
            QByteArray("keyringThatCannotKeepThePin:") + QTest::currentDataTag();
        QVERIFY2(TestSupport::RunOnPrivateBus(function.constData(), role, &output) == 0,
            output.constData());
        QVERIFY2(output.contains("PASS   : SettingsDialogTest::keyringThatCannotKeepThePin"),
            output.constData());
        // The child's whole output is searched, so the PIN must not show up in log lines either.
        QVERIFY(!output.contains(pin.toUtf8()));
        return;
    }
    const bool hanging = role == "hanging";
    SecretServiceStub stub(hanging ? SecretServiceStub::Mode::Hang : SecretServiceStub::Mode::Fail);
    QVERIFY(stub.Registered());
    // Hanging uses a short deadline because the test waits it out; failing gets a long one, so
    // that its outcome comes from the refusal and not from the time limit.
    PinStore::SetDeadline(std::chrono::seconds(hanging ? 3 : 20));
    TestSupport::TempWorkDir dir;
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{"old", "", 128, 30, 40});
    dialog_.ChargerField()->setText("bay 3");
    dialog_.PinField()->setText(pin);
    dialog_.OpacitySlider()->setValue(99);

    dialog_.OkButton()->click();

    // While the keyring keeps OK waiting: what the dialog shows, and that
    // neither a second OK nor closing starts anything.
    if (hanging) {
        QVERIFY(dialog_.Saving());
        QVERIFY(!dialog_.OkButton()->isEnabled() && !dialog_.ChargerField()->isEnabled() &&
            !dialog_.PinField()->isEnabled() && !dialog_.OpacitySlider()->isEnabled());
        QCOMPARE(dialog_.cursor().shape(), Qt::WaitCursor);
        // Called directly, since a click on the disabled button would not reach it. close() and
        // reject() try the other ways out.
        dialog_.Button1Click();
        dialog_.close();
        dialog_.reject();
        QVERIFY(dialog_.isVisible());
        QCOMPARE(confirmed.size(), 0);
    }
    // The limit of 30 seconds lies above both deadlines, 3 and 20.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_.isVisible(), 30000);
    // Saved all the same, and the PIN holds for this run.
    QVERIFY(!dialog_.isVisible());
    QCOMPARE(ReadBytes("config.txt"), EncodeConfigLines({"bay 3", "", "99", "30", "40"}));
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed[0][1].toString(), pin);
    QVERIFY(!dialog_.Saving());
    QVERIFY(dialog_.OkButton()->isEnabled());
    QCOMPARE(dialog_.cursor().shape(), Qt::ArrowCursor);
    // The user is told, in words and without the PIN.
    QCOMPARE(TestSupport::Reports().size(), 1);
    const QString told = TestSupport::Reports().first();
    QVERIFY2(told.contains("the keyring could not keep the PIN") &&
            told.contains("at the next start you will be asked for it again"),
        qPrintable(told));
    // Works in both directions: the time limit must be named when the keyring hangs and must be
    // absent when it fails.
    QVERIFY2(told.contains("did not answer within 3 seconds") == hanging, qPrintable(told));
    QVERIFY(!told.contains(pin));
}

TOLVANE_TEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
