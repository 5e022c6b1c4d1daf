/*
 * Checks that WriteFileWhole either puts all the bytes in place or throws and leaves the old state
 * as it was. Each row of targets_data makes targets build one kind of thing under the same name in
 * a temporary folder, note its mode and the folder's listing, write, and compare. What was thrown
 * is kept as strings, so that permissions and descriptors are restored before a check can end the
 * test. standardOutput covers the name "-" in the same way, with a pipe in place of descriptor 1.
 */
#include "support/TestMain.h"

#include "config/FileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// 13 bytes against the 39 of New: a file cut short or partly overwritten matches neither.
const QByteArray Old("old contents\n");
const QByteArray New("new contents, longer than the old ones\n");

// A failed check returns from this helper only: the calling test runs on, with the failure
// recorded.
void WriteBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every name in the folder, hidden ones too: a temporary file left behind
// shows here.
QStringList Names()
{
    return QDir().entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat does not follow links, so a symlink gives its own mode. The 0 returned on failure holds no
// file type, so S_ISREG is false for it.
mode_t ModeOf(const QString& name)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(name).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class FileWriterTest : public QObject {
    Q_OBJECT
private slots:
    void targets_data();
    void targets();
    void standardOutput();
};

// Where the bytes go, what must fail and how, and what is left afterwards.
void FileWriterTest::targets_data()
{
    QTest::addColumn<QString>("target"); // what the name is before the write
    QTest::addColumn<QString>("failure"); // "", "create" or "write"
    QTest::addColumn<QString>("reason"); // part of the message

    QTest::newRow("new file") << "new"
                              << ""
                              << "";
    QTest::newRow("existing file keeps its mode") << "existing"
                                                  << ""
                                                  << "";
    QTest::newRow("symlink: its target is replaced") << "symlink"
                                                     << ""
                                                     << "";
    QTest::newRow("dangling symlink: its target is made") << "dangling"
                                                          << ""
                                                          << "";
    QTest::newRow("folder") << "folder"
                            << "create"
                            << "It is a folder, not a regular file";
    QTest::newRow("fifo") << "fifo"
                          << "create"
                          << "It is a pipe, not a regular file";
    QTest::newRow("device") << "device"
                            << "create"
                            << "It is a device, not a regular file";
    QTest::newRow("socket") << "socket"
                            << "create"
                            << "It is a socket, not a regular file";
    // An empty reason is contained in any message, so of the text only the full path is checked
    // here.
    QTest::newRow("read-only folder") << "read-only"
                                      << "create"
                                      << "";
    // The disk is not really full: a file size limit makes the write fail, and the text is the
    // system's wording for EFBIG.
    QTest::newRow("full disk") << "full"
                               << "write"
                               << "File too large";
}

void FileWriterTest::targets()
{
    QFETCH(QString, target);
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    TestSupport::TempWorkDir dir;
    TestSupport::ReadOnlyFolder readOnly(dir.path());
    const QString name = QStringLiteral("out.csv");
    QString written = name; // where the bytes must land
    int socketFd = -1;
    if (target == QLatin1String("existing") || target == QLatin1String("read-only") ||
        target == QLatin1String("full")) {
        // This must come before the folder is made read-only, when the file could no longer be
        // created.
        WriteBytes(name, Old);
        // 0600 differs from the usual default, 0644 under a umask of 022, so a replacement that
        // took the default mode would show.
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));
    } else if (target == QLatin1String("symlink") || target == QLatin1String("dangling")) {
        QVERIFY(QDir().mkdir(QStringLiteral("real")));
        written = QStringLiteral("real/target.csv");
        if (target == QLatin1String("symlink"))
            WriteBytes(written, Old);
        // A relative link target is resolved from the link's own folder. In the dangling row
        // nothing exists there yet.
        QVERIFY(QFile::link(QStringLiteral("real/target.csv"), name));
    } else if (target == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    } else if (target == QLatin1String("fifo")) {
        // Nobody reads this pipe, so a plain blocking open for writing would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0644), 0);
    } else if (target == QLatin1String("device")) {
        // A null device of the test's own where the system allows it.
        if (::mknod(QFile::encodeName(name).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), name));
    } else if (target == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(dir.path() + u'/' + name);
        // Strictly less, to leave room for the closing zero that the zeroed address already holds.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Binding creates the name in the folder, and closing the descriptor does not remove it,
        // so it can still be compared afterwards.
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    if (target == QLatin1String("read-only") && !readOnly.Set(true))
        QSKIP("this system cannot make a folder read-only here");
    const mode_t before = ModeOf(name);
    const QStringList namesBefore = Names();

    QString caught;
    QString message;
    try {
        // New does not fit in 8 bytes, so the failure comes while writing and not when the file is
        // created.
        if (target == QLatin1String("full"))
            TestSupport::WithFileSizeLimit(8, [&] { WriteFileWhole(name, New); });
        else
            WriteFileWhole(name, New);
    } catch (const EFCreateError& e) {
        caught = QStringLiteral("create");
        message = e.message();
    } catch (const EWriteError& e) {
        caught = QStringLiteral("write");
        message = e.reason();
    }
    if (socketFd >= 0)
        ::close(socketFd);
    // The checks below return from the test when they fail, so the folder becomes writable again
    // first.
    readOnly.Set(false);
    QCOMPARE(caught, failure);
    QVERIFY2(message.contains(reason), qPrintable(message));
    if (!failure.isEmpty()) {
        // Named in full, and nothing changed or left behind.
        if (failure == QLatin1String("create"))
            QVERIFY2(
                message.contains(QDir(dir.path()).absoluteFilePath(name)), qPrintable(message));
        QCOMPARE(ModeOf(name), before);
        QCOMPARE(Names(), namesBefore);
        if (S_ISREG(before))
            QCOMPARE(TestSupport::ReadBytes(name), Old);
        return;
    }
    QCOMPARE(TestSupport::ReadBytes(written), New);
    if (target == QLatin1String("existing"))
        QCOMPARE(ModeOf(name) & 0777, mode_t(0600));
    if (target == QLatin1String("new")) {
        // The umask can be read only by setting it, so it is put back at once. With 022 the mode
        // expected is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(ModeOf(name) & 0777, 0666 & ~mask);
    }
    // Renaming a new file onto the link itself would have replaced the link.
    if (written != name)
        QVERIFY(QFileInfo(name).isSymLink());
    QVERIFY(!Names().join(u' ').contains(QStringLiteral(".out.csv")));
}

// "-" writes to standard output as a stream: here a pipe the test reads.
void FileWriterTest::standardOutput()
{
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    QString error;
    try {
        WriteFileWhole(QStringLiteral("-"), New);
    } catch (const EFileError& e) {
        error = e.message();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // One byte larger than New, so that a surplus byte shows. The test's own write ends are closed
    // by now, so an empty pipe gives 0 instead of a wait.
    QByteArray read(New.size() + 1, '\0');
    const ssize_t n = ::read(fds[0], read.data(), size_t(read.size()));
    ::close(fds[0]);
    // Compared only after descriptor 1 is restored: a failure reported earlier could have gone
    // into the pipe.
    QCOMPARE(error, QString());
    QCOMPARE(read.left(n), New);
    QVERIFY(!QFile::exists(QStringLiteral("-")));
}

TOLVANE_CORE_TEST_MAIN(FileWriterTest)
#include "FileWriterTest.moc"
