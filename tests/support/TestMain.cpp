#include "TestMain.h"

#include "base/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace TestSupport {

void WithFileSizeLimit(qint64 bytes, const std::function<void()>& run)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(bytes);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    try {
        run();
    } catch (...) {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        throw;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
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

int RunWithoutKeyring(const char* function, QByteArray* output)
{
    QTemporaryDir nowhere;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.path() + "/no-bus");
    env.insert("TOLVANE_KEYRING_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
    }
    *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

bool WithoutKeyring()
{
    return qgetenv("TOLVANE_KEYRING_CHILD") == "1";
}

int RunTests(QObject* test, int argc, char** argv)
{
    ErrorReport::SetHook([](const QString& caption, const QString& text) {
        Reports().append(caption + ": " + text);
    });
    return QTest::qExec(test, argc, argv);
}

} // namespace TestSupport
