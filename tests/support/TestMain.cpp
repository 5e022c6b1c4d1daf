#include "TestMain.h"

#include "base/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace TestSupport {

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

int RunTests(QObject* test, int argc, char** argv)
{
    ErrorReport::SetHook([](const QString& caption, const QString& text) {
        Reports().append(caption + ": " + text);
    });
    return QTest::qExec(test, argc, argv);
}

} // namespace TestSupport
