/*
 * Checks the desktop entry that starts the program at login: where it lies, how names are escaped
 * in it, for which folder it counts as enabled, and that a refused or failed write leaves no file.
 * The tests hand Autostart explicit paths inside temporary folders instead of the user's own
 * entry. The longest one writes an entry, compares its lines byte for byte, has the desktop's
 * validator read it and then launches it for real. A test with a _data partner runs once for each
 * row that partner adds.
 */
#include "support/TestMain.h"

#include "config/Autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the text after "key=" on the first line that starts with it, so "Exec" does not match a
// TryExec line. A missing key and an empty value both come back empty. Splitting at raw line
// breaks works because a break inside a name is written as backslash and n.
QByteArray EntryLine(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

// The desktop's own tools, which scripts/setup.sh installs. Without one the
// test fails; TOLVANE_SKIP_DESKTOP_TOOLS=1 lets it skip, saying so.
#define FIND_DESKTOP_TOOL(path, name)                                                              \
    const QString path = QStandardPaths::findExecutable(QStringLiteral(name));                     \
    do {                                                                                           \
        if (path.isEmpty()) {                                                                      \
            if (qEnvironmentVariableIntValue("TOLVANE_SKIP_DESKTOP_TOOLS"))                        \
                QSKIP(name " is missing: the desktop's view of the entry is not checked");         \
            QFAIL(name " is missing: run scripts/setup.sh, or set TOLVANE_SKIP_DESKTOP_TOOLS=1");  \
        }                                                                                          \
    } while (false)

// A failed check in here returns from this helper only: the test is marked as failed, but its
// caller runs on. The file is closed when the helper returns, which matters for the script in
// entry(), since a program file still open for writing cannot be executed.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT
private slots:
    void entryPath_data();
    void entryPath();
    void entry_data();
    void entry();
    void enableAndDisable();
    void switchedOffByHand_data();
    void switchedOffByHand();
    void unwritableNames();
    void folderNameNotUtf8();
    void fullDiskLeavesNoEntry();
};

void AutostartTest::entryPath_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("expected");

    // An empty configHome stands for a variable that is not set; entryPath() then leaves it out.
    QTest::newRow("XDG_CONFIG_HOME unset") << "/home/ann"
                                           << ""
                                           << "/home/ann/.config/autostart/tolvane.desktop";
    QTest::newRow("XDG_CONFIG_HOME set") << "/home/ann"
                                         << "/srv/conf"
                                         << "/srv/conf/autostart/tolvane.desktop";
    // A relative folder would depend on where the program was started, so "conf" must give the
    // same path as no value at all.
    QTest::newRow("relative XDG_CONFIG_HOME ignored")
        << "/home/ann"
        << "conf"
        << "/home/ann/.config/autostart/tolvane.desktop";
}

void AutostartTest::entryPath()
{
    QFETCH(QString, home);
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    // Built by hand from the row's values, so the test need not change the variables of its own
    // process.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home);
    if (!configHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    QCOMPARE(Autostart::EntryPath(environment), expected);
}

// Folder and program names as they could be on disk; the Exec and Path
// lines as the desktop-entry format spells them out: quoting first
// (reserved characters quote the argument; ", `, $ and \ take a backslash
// inside quotes; % is doubled), then the string escapes over the whole value.
void AutostartTest::entry_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QByteArray>("execTail"); // after the test's own folder, quoted or not
    QTest::addColumn<QByteArray>("pathTail");
    // Concerns the Exec line alone: the Path value is a plain string and is compared without
    // quotes in all rows.
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain") << "garage"
                           << "tolvane" << QByteArray("/tolvane") << QByteArray("/garage") << false;
    QTest::newRow("spaces") << "my garage"
                            << "my tolvane" << QByteArray("/my tolvane") << QByteArray("/my garage")
                            << true;
    // The quote in the program name becomes \" inside the quoted argument, and the string escape
    // then doubles the backslash, so the file holds \\". In Path the quote needs nothing.
    QTest::newRow("double quotes")
        << "the \"car\""
        << "tol\"vane" << QByteArray("/tol\\\\\"vane") << QByteArray("/the \"car\"") << true;
    // One backslash in the program name becomes two by quoting and four by the string escape. Path
    // goes through the string escape only, so there one becomes two.
    QTest::newRow("backslash") << "back\\slash"
                               << "tol\\vane" << QByteArray("/tol\\\\\\\\vane")
                               << QByteArray("/back\\\\slash") << true;
    // Each $ and backtick in the program name gets a backslash, which the string escape doubles.
    // Path keeps them bare, as nothing expands variables there.
    QTest::newRow("dollar and backtick") << "$HOME `id`"
                                         << "tol$vane`x`" << QByteArray("/tol\\\\$vane\\\\`x\\\\`")
                                         << QByteArray("/$HOME `id`") << true;
    // The single quote and the semicolon force quotes around the argument but take no backslash
    // inside them.
    QTest::newRow("single quote and shell characters")
        << "it's (1) & <2>; ~|*?#"
        << "it's;tolvane" << QByteArray("/it's;tolvane") << QByteArray("/it's (1) & <2>; ~|*?#")
        << true;
    // Letters beyond ASCII are not reserved, so the UTF-8 bytes stand as they are and no quotes
    // are needed.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Ladegerät 車庫")
                               << QString::fromUtf8("tölvane")
                               << QString::fromUtf8("/tölvane").toUtf8()
                               << QString::fromUtf8("/Ladegerät 車庫").toUtf8() << false;
    // A tab is written as \t in both lines. Only the space at the very end of Path becomes \s,
    // since a reader may drop a bare one there; the space inside "my garage" above stays plain.
    QTest::newRow("tab and trailing space")
        << "tab\there "
        << "tol\tvane" << QByteArray("/tol\\tvane") << QByteArray("/tab\\there\\s") << true;
    // A raw break would end the line and turn the rest of the name into a line of its own, so it
    // must be written as \n.
    QTest::newRow("line break") << "line\nbreak"
                                << "tol\nvane" << QByteArray("/tol\\nvane")
                                << QByteArray("/line\\nbreak") << true;
    // Unquoted: no reserved character in it.
    QTest::newRow("percent") << "100% full"
                             << "tol%vane" << QByteArray("/tol%%vane") << QByteArray("/100% full")
                             << false;
}

void AutostartTest::entry()
{
    QFETCH(QString, folderName);
    QFETCH(QString, programName);
    QFETCH(QByteArray, execTail);
    QFETCH(QByteArray, pathTail);
    QFETCH(bool, quoted);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(folderName);
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString program = bin + u'/' + programName;
    const QString result = root.filePath(QStringLiteral("started"));
    // Neither config nor config/autostart is created here, so Enable has to make the missing
    // folders itself.
    const QString entryPath = root.filePath(QStringLiteral("config/autostart/tolvane.desktop"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(bin));

    QString problem;
    // The program file does not exist yet at this point; Enable must accept the name without
    // looking for the file.
    QVERIFY2(Autostart::Enable(entryPath, folder, program, &problem), qPrintable(problem));
    QFile file(entryPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Goes into the expected lines unescaped, so the rows count on a temporary folder whose own
    // path has no character that needs escaping or quotes.
    const QByteArray prefix = bin.toUtf8();
    QCOMPARE(EntryLine(text, "Exec"), quoted ? '"' + prefix + execTail + '"' : prefix + execTail);
    QCOMPARE(EntryLine(text, "Path"), root.path().toUtf8() + pathTail);
    QVERIFY(Autostart::IsAutostartEnabled(entryPath, folder));
    // The entry belongs to one folder only; asked about the folder's parent, the answer must be
    // no.
    QVERIFY(!Autostart::IsAutostartEnabled(entryPath, root.path()));

    FIND_DESKTOP_TOOL(validator, "desktop-file-validate");
    QProcess validate;
    validate.start(validator, {entryPath});
    // False also when the tool could not be started, so the exit code below belongs to a run that
    // really ended.
    QVERIFY(validate.waitForFinished(30000));
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());

    // What a desktop makes of it: GLib's launcher starts the program in the
    // folder. It cannot find a program whose name holds '%': it looks for
    // the file before undoing the doubling.
    if (programName.contains(u'%'))
        return;
    FIND_DESKTOP_TOOL(gio, "gio");
    // The script writes two lines: the folder it runs in, with symbolic links resolved, and the
    // name it was started by. Both are read back below, with no line break after the second.
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n%s' \"$(pwd -P)\" \"$0\" > \"$TOLVANE_STARTED\"\n");
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess launch;
    // Starts from the test's own environment, because an environment set on a QProcess replaces
    // the inherited one, and the launcher needs the usual variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVANE_STARTED"), result);
    launch.setProcessEnvironment(environment);
    launch.start(gio, {QStringLiteral("launch"), entryPath});
    QVERIFY(launch.waitForFinished(30000));
    QVERIFY2(launch.exitCode() == 0, launch.readAllStandardError().constData());
    // The launcher may end before the program has written anything. The shell creates the file
    // empty before printf fills it, so the wait is for a size above 0 and not for the file to
    // exist.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(result).size() > 0, 30000);
    const QString started = QString::fromUtf8(TestSupport::ReadBytes(result));
    // Compared as one string and not split into lines, because a name in the "line break" row
    // holds a break itself. The canonical path matches pwd -P even if the temporary folder is
    // reached through a link.
    QCOMPARE(started, QFileInfo(folder).canonicalFilePath() + u'\n' + program);
}

void AutostartTest::enableAndDisable()
{
    QTemporaryDir root;
    const QString entryPath = root.filePath(QStringLiteral("autostart/tolvane.desktop"));
    const QString garage = root.filePath(QStringLiteral("garage"));
    const QString street = root.filePath(QStringLiteral("street"));
    QString problem;
    // With no entry there the answer is no, and Disable counts an entry that is already gone as
    // success.
    QVERIFY(!Autostart::IsAutostartEnabled(entryPath, garage));
    QVERIFY(Autostart::Disable(entryPath, &problem));

    // The folders garage and street are never created: an entry only records the name, and Enable
    // does not ask for the folder to exist.
    QVERIFY(Autostart::Enable(entryPath, garage, QStringLiteral("/usr/bin/tolvane"), &problem));
    QVERIFY(Autostart::IsAutostartEnabled(entryPath, garage));
    // One entry: the last folder to ask has it.
    QVERIFY(Autostart::Enable(entryPath, street, QStringLiteral("/usr/bin/tolvane"), &problem));
    QVERIFY(!Autostart::IsAutostartEnabled(entryPath, garage));
    QVERIFY(Autostart::IsAutostartEnabled(entryPath, street));

    QVERIFY(Autostart::Disable(entryPath, &problem));
    QVERIFY(!QFile::exists(entryPath));
    QVERIFY(!Autostart::IsAutostartEnabled(entryPath, street));
}

void AutostartTest::switchedOffByHand_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("enabled");
    // The enabling key is taken out in this row too, so it shows that an entry without the key
    // counts as switched on.
    QTest::newRow("as written") << QByteArray() << true;
    QTest::newRow("hidden") << QByteArray("Hidden=true") << false;
    QTest::newRow("switched off in the session settings")
        << QByteArray("X-GNOME-Autostart-enabled=false") << false;
}

// Session settings switch an entry off by adding a key to it.
void AutostartTest::switchedOffByHand()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, enabled);
    QTemporaryDir root;
    const QString entryPath = root.filePath(QStringLiteral("tolvane.desktop"));
    const QString folder = root.filePath(QStringLiteral("garage"));
    QString problem;
    QVERIFY(Autostart::Enable(entryPath, folder, QStringLiteral("/usr/bin/tolvane"), &problem));
    QByteArray text = TestSupport::ReadBytes(entryPath);
    // Taken out first, so that the row which adds the key with the value false does not leave it
    // in the entry twice.
    text.replace("X-GNOME-Autostart-enabled=true\n", "");
    WriteFile(entryPath, text + line + '\n');
    QCOMPARE(Autostart::IsAutostartEnabled(entryPath, folder), enabled);
}

void AutostartTest::unwritableNames()
{
    QTemporaryDir root;
    const QString entryPath = root.filePath(QStringLiteral("tolvane.desktop"));
    QString problem;
    // Tab and line break have an escape in an entry, a bell character has none. Enable must refuse
    // with a reason and leave no file behind.
    QVERIFY(!Autostart::Enable(entryPath, root.filePath(QStringLiteral("bell\a")),
        QStringLiteral("/usr/bin/tolvane"), &problem));
    QVERIFY(!problem.isEmpty());
    QVERIFY(!QFile::exists(entryPath));
}

// Qt reads such a name with U+FFFD for its bad bytes; an entry holds UTF-8
// only, so no entry can name it.
void AutostartTest::folderNameNotUtf8()
{
    TestSupport::TempWorkDir dir;
    // The byte E9 opens a three-byte sequence in UTF-8, but the name ends right after it, so the
    // name is not valid.
    QCOMPARE(::mkdir("caf\xE9", 0755), 0);
    // Qt's decoded name may no longer lead back to these bytes, in which case chdir gets them
    // directly.
    QVERIFY(QDir::setCurrent(QFile::decodeName("caf\xE9")) || ::chdir("caf\xE9") == 0);
    const QString folder = QDir::currentPath();
    // Absolute, because the current folder is now the badly named one.
    const QString entryPath = dir.path() + QStringLiteral("/tolvane.desktop");
    QString problem;
    QVERIFY(!Autostart::Enable(entryPath, folder, QStringLiteral("/usr/bin/tolvane"), &problem));
    QVERIFY2(problem.contains(QStringLiteral("not valid UTF-8")), qPrintable(problem));
    QVERIFY(!QFile::exists(entryPath));
    // A name that truly holds U+FFFD is UTF-8 and fine.
    const QString replacement = dir.path() + QStringLiteral("/caf\uFFFD");
    QVERIFY(QDir().mkdir(replacement));
    // This name and the one refused above both reach Enable with U+FFFD in them, so the character
    // alone cannot be the ground for refusing.
    QVERIFY(
        Autostart::Enable(entryPath, replacement, QStringLiteral("/usr/bin/tolvane"), &problem));
    QVERIFY(Autostart::IsAutostartEnabled(entryPath, replacement));
}

void AutostartTest::fullDiskLeavesNoEntry()
{
    QTemporaryDir root;
    const QString entryPath = root.filePath(QStringLiteral("tolvane.desktop"));
    QString problem;
    // Starts as true, so the check below passes only if Enable really ran and reported the
    // failure.
    bool enabled = true;
    // An entry is longer than 16 bytes, so the write has to fail partway.
    TestSupport::WithFileSizeLimit(16, [&] {
        enabled = Autostart::Enable(entryPath, root.filePath(QStringLiteral("garage")),
            QStringLiteral("/usr/bin/tolvane"), &problem);
    });
    QVERIFY(!enabled);
    QVERIFY2(problem.contains(QStringLiteral("File too large")), qPrintable(problem));
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would also
    // fail the test.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TOLVANE_CORE_TEST_MAIN(AutostartTest)
#include "AutostartTest.moc"
