#include "support/TestMain.h"

#include "charge/ChargeControl.h"
#include "widget/TrayIcon.h"
#include "widget/Unit4.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QThread>

#include <functional>

namespace {
const QString WatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

// The smallest tray host a StatusNotifierItem looks for: it says a host is
// there, and keeps the items that register.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    QStringList RegisteredStatusNotifierItems() const
    {
        const QMutexLocker lock(&mutex_);
        return items_;
    }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        {
            const QMutexLocker lock(&mutex_);
            items_.append(service);
        }
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    mutable QMutex mutex_;
    QStringList items_;
};

// The tray icon in a tray host of the test's own on the test session's bus,
// as Qt's tray speaks to one. The host answers from a thread of its own, on
// a connection of its own: Qt asks it with blocking calls.
class TrayHostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void itemRegisters();
    void activationHidesAndShowsTheStrip();
    void hiddenStripStaysHiddenAtTheNextStart();
    void hostGoingAwayShowsTheStrip();

private:
    void Activate();
    void InThread(const std::function<void()>& run);
    QThread thread_;
    QObject context_; // lives in the host's thread
    Watcher* watcher_ = nullptr;
    QString connection_ = QStringLiteral("tray-test-watcher");
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> strip_;
    std::unique_ptr<TrayIcon> tray_;
};

void TrayHostTest::InThread(const std::function<void()>& run)
{
    QMetaObject::invokeMethod(&context_, run, Qt::BlockingQueuedConnection);
}

void TrayHostTest::initTestCase()
{
    QFile::remove(TrayIcon::SettingsPath());
    context_.moveToThread(&thread_);
    thread_.start();
    bool registered = false;
    InThread([this, &registered] {
        watcher_ = new Watcher;
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_);
        registered = bus.registerObject(WatcherPath, watcher_,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                             QDBusConnection::ExportAllProperties) &&
            bus.registerService(WatcherName);
    });
    QVERIFY(registered);
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());

    core_ = std::make_unique<ChargeControl>();
    strip_ = std::make_unique<TForm4>(*core_);
    tray_ = std::make_unique<TrayIcon>(*core_, *strip_);
    strip_->show();
}

void TrayHostTest::cleanupTestCase()
{
    tray_.reset();
    strip_.reset();
    core_.reset();
    InThread([this] {
        QDBusConnection::disconnectFromBus(connection_);
        delete watcher_;
    });
    thread_.quit();
    thread_.wait();
}

void TrayHostTest::Activate()
{
    // As a host passes a click on: the item's own Activate, asked without
    // blocking, since the item answers from this thread.
    const QString item = watcher_->RegisteredStatusNotifierItems().value(0);
    QDBusMessage call = QDBusMessage::createMethodCall(
        item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    call << 10 << 10;
    QDBusConnection::sessionBus().asyncCall(call);
}

void TrayHostTest::itemRegisters()
{
    QVERIFY(tray_->Available());
    QTRY_COMPARE(watcher_->RegisteredStatusNotifierItems().size(), 1);
    // The item is registered under the bus name it answers on.
    const QString item = watcher_->RegisteredStatusNotifierItems().first();
    QVERIFY(item.startsWith(u':'));
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(item));
}

void TrayHostTest::activationHidesAndShowsTheStrip()
{
    QVERIFY(strip_->isVisible());
    Activate();
    QTRY_VERIFY(!strip_->isVisible());
    Activate();
    QTRY_VERIFY(strip_->isVisible());
    QVERIFY(tray_->StripWanted());
}

void TrayHostTest::hiddenStripStaysHiddenAtTheNextStart()
{
    tray_->SetStripShown(false);
    QVERIFY(!strip_->isVisible());
    QVERIFY(QFile::exists(TrayIcon::SettingsPath()));
    {
        ChargeControl core;
        TForm4 strip(core);
        const TrayIcon next(core, strip);
        QVERIFY(!next.StripWanted());
    }
    tray_->SetStripShown(true);
    ChargeControl core;
    TForm4 strip(core);
    const TrayIcon next(core, strip);
    QVERIFY(next.StripWanted());
}

void TrayHostTest::hostGoingAwayShowsTheStrip()
{
    tray_->SetStripShown(false);
    bool unregistered = false;
    InThread([this, &unregistered] {
        unregistered = QDBusConnection(connection_).unregisterService(WatcherName);
    });
    QVERIFY(unregistered);
    QTRY_VERIFY(strip_->isVisible());
    // The choice is kept: with a host at the next start, the strip stays
    // hidden.
    QVERIFY(!tray_->StripWanted());
}

TOLVANE_TEST_MAIN(TrayHostTest)
#include "TrayHostTest.moc"
