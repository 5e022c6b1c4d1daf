/*
 * Puts a test's process into the conditions a case needs: a small file size limit, a folder that
 * refuses writes, a working folder of its own, or a D-Bus session without a keyring. The last
 * takes a new process, so the program starts itself again with one test function as its argument
 * and an environment variable that tells the child its part. Finish then turns the child's end and
 * its output into one number. The size limit and the working folder belong to the whole process,
 * so both are put back when the call or the object ends.
 */
#include "TestMain.h"

#include "base/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

void WithFileSizeLimit(qint64 bytes, const std::function<void()>& run)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft one
    // again afterwards.
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(bytes);
    // By default this signal ends the process at the first write past the limit. Ignored, it lets
    // that write fail with an error the tested code can see.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    try {
        run();
    } catch (...) {
        // A throwing `run` must not leave the limit on for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        throw;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
}

ReadOnlyFolder::ReadOnlyFolder(const QString& path)
    : path_(QFile::encodeName(path))
{
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // Comes before the unmount: a folder made read-only by its mode has to be writable again
    // before its contents can be deleted.
    if (readOnly_)
        Set(false);
    // MNT_DETACH takes the mount away even while the working folder still lies in it.
    if (mounted_)
        ::umount2(path_.constData(), MNT_DETACH);
}

bool ReadOnlyFolder::Set(bool readOnly)
{
    // Noted before the attempt, so the destructor also undoes a call that failed halfway.
    readOnly_ = readOnly;
    if (::geteuid() != 0)
        return ::chmod(path_.constData(), readOnly ? 0555 : 0755) == 0;
    if (!mounted_) {
        // The order matters: first a mount namespace of its own, then private propagation so that
        // no mount reaches the system's, then the folder bound onto itself, which makes it a mount
        // point with flags of its own.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mounted_ = true;
        // A working folder entered before still lies beneath the new mount.
        if (QDir::currentPath() == QFile::decodeName(path_) && ::chdir(path_.constData()) != 0)
            return false;
    }
    // With MS_BIND a remount changes the flags of this one mount, not of the file system beneath
    // it.
    return ::mount(nullptr, path_.constData(), nullptr,
               MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
}

QStringList& Reports()
{
    static QStringList reports;
    return reports;
}

struct TempWorkDir::Impl {
    QTemporaryDir dir;
};

TempWorkDir::TempWorkDir()
    : previous_(QDir::currentPath())
    , impl_(new Impl)
{
    QDir::setCurrent(impl_->dir.path());
}

TempWorkDir::~TempWorkDir()
{
    // Leaves the folder before QTemporaryDir deletes it, so the process never stands in a removed
    // one.
    QDir::setCurrent(previous_);
    delete impl_;
}

QString TempWorkDir::path() const
{
    return impl_->dir.path();
}

QByteArray ReadBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// A child that skipped its case, or ran none, ends with 0 as well: only
// QtTest's own line for the case shows that it ran and passed.
bool RanAndPassed(const QByteArray& output, const char* function)
{
    // Only the first colon parts name and tag, so a tag may hold more: "f:two: left" is looked for
    // as "::f(two: left)". The class name before it is not compared.
    const QByteArray name(function);
    const qsizetype colon = name.indexOf(':');
    const QByteArray line =
        colon < 0 ? "::" + name + "()" : "::" + name.left(colon) + '(' + name.mid(colon + 1) + ')';
    for (const QByteArray& l : output.split('\n'))
        if (l.startsWith("PASS   : ") && l.endsWith(line))
            return true;
    return false;
}

int Finish(QProcess& child, const char* function, int timeoutMs, QByteArray* output)
{
    if (!child.waitForFinished(timeoutMs)) {
        // A killed child counts as crashed, so a timeout gives -1 below, with the output up to
        // then kept.
        child.kill();
        child.waitForFinished();
    }
    *output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit)
        return -1;
    if (child.exitCode() == 0 && !RanAndPassed(*output, function))
        return ChildDidNotRun;
    return child.exitCode();
}

} // namespace

int RunWithoutKeyring(const char* function, QByteArray* output)
{
    QTemporaryDir nowhere;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The socket would lie in a new, empty folder, so connecting to it fails. The folder lives
    // until the child has ended.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.path() + "/no-bus");
    env.insert("TOLVANE_KEYRING_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    return Finish(child, function, 90000, output);
}

int RunOnPrivateBus(const char* function, const QByteArray& role, QByteArray* output)
{
    // A bus with no service folders: a keyring daemon cannot be activated.
    QTemporaryDir dir;
    const QString config = dir.filePath("bus.conf");
    {
        // The block closes the file, and so writes it out, before the daemon reads it.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" +
            QFile::encodeName(dir.filePath("bus")) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
    }
    QProcess daemon;
    daemon.setStandardErrorFile(QProcess::nullDevice()); // its complaints about limits
    // The daemon prints its address once it listens, so the first output is also the sign that a
    // child may connect. Without forking it stays this QProcess's child, and terminate() reaches
    // it.
    daemon.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config});
    if (!daemon.waitForReadyRead(10000)) {
        *output = "dbus-daemon did not start";
        return -1;
    }
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    // The role "1" is taken: it marks a child without a keyring, and ChildRole gives it back as
    // empty.
    env.insert("TOLVANE_KEYRING_CHILD", QString::fromLatin1(role));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    const int code = Finish(child, function, 120000, output);
    daemon.terminate();
    daemon.waitForFinished();
    return code;
}

QByteArray ChildRole()
{
    const QByteArray role = qgetenv("TOLVANE_KEYRING_CHILD");
    return role == "1" ? QByteArray() : role;
}

bool WithoutKeyring()
{
    return qgetenv("TOLVANE_KEYRING_CHILD") == "1";
}

int RunTests(QObject* test, int argc, char** argv)
{
    // Set before the first test runs, so that errors raised in initTestCase are collected too.
    ErrorReport::SetHook([](const QString& caption, const QString& text) {
        Reports().append(caption + ": " + text);
    });
    return QTest::qExec(test, argc, argv);
}

} // namespace TestSupport
