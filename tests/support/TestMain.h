#pragma once

#include <QStringList>
#include <QTest>

#include <functional>

namespace TestSupport {

// What the default error handler would have shown, newest last. The test
// main installs a hook so that no message box ever blocks a test.
QStringList& Reports();

// A temporary working folder for the duration of one test function.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString path() const;

private:
    QString previous_;
    struct Impl;
    Impl* impl_;
};

// A whole file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& name);

// One tick of a timer, as its interval would give it, without waiting.
inline void FireTimeout(QObject* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// What the two below return for a child that ended well without running and
// passing its case, as one that skipped it.
constexpr int ChildDidNotRun = 77;
// Runs one test function ("name" or "name:data tag") of this program again,
// in a child that reaches no D-Bus session and so no keyring. Returns its
// exit code, 0 only if the case ran and passed; its output goes to `output`.
int RunWithoutKeyring(const char* function, QByteArray* output);
// True inside such a child.
bool WithoutKeyring();

// Runs `run` with the process's file size limit at `bytes`: writes beyond
// it fail as on a full disk, even for root.
void WithFileSizeLimit(qint64 bytes, const std::function<void()>& run);

// Makes a folder read-only and writable again: by its mode, and for root,
// whom modes do not stop, by a read-only bind mount in a mount namespace of
// this process's own. Writable again when it goes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    // False when the system would not do it.
    bool Set(bool readOnly);

private:
    QByteArray path_;
    bool mounted_ = false;
    bool readOnly_ = false;
};
// Runs one test function again, in a child on a D-Bus session bus of its
// own where nothing owns the Secret Service name and nothing can be started
// for it. `role` tells the child what to play (ChildRole); returns as
// RunWithoutKeyring does.
int RunOnPrivateBus(const char* function, const QByteArray& role, QByteArray* output);
// The role inside such a child; empty elsewhere.
QByteArray ChildRole();

int RunTests(QObject* test, int argc, char** argv);

} // namespace TestSupport

// A test program's main, with the application object it needs: the
// program's own (TApplication) for tests of the whole, QApplication for
// widgets, QGuiApplication for text layout, QCoreApplication for the rest.
#define TOLVANE_TEST_MAIN_WITH(AppClass, TestClass)                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        AppClass app(argc, argv);                                                                  \
        TestClass test;                                                                            \
        return TestSupport::RunTests(&test, argc, argv);                                           \
    }
#define TOLVANE_TEST_MAIN(TestClass) TOLVANE_TEST_MAIN_WITH(QApplication, TestClass)
#define TOLVANE_CORE_TEST_MAIN(TestClass) TOLVANE_TEST_MAIN_WITH(QCoreApplication, TestClass)
