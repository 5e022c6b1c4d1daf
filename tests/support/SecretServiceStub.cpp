/*
 * Takes calls to the secret service on the session bus and answers them with an error, at once or
 * after holding them. The connection's thread feeds handleMessage() while a test calls Answer()
 * and Calls(), so the handler's mutex guards the flag, the counter and the queue. Once Answer()
 * has run, nothing is queued again.
 */
#include "SecretServiceStub.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMutexLocker>

#include <atomic>
#include <utility>

namespace {
const QString ServiceName = QStringLiteral("org.freedesktop.secrets");

QString NewConnectionName()
{
    static std::atomic<int> count = 0;
    return QStringLiteral("tolvane-test-secrets-%1").arg(++count);
}
} // namespace

// Every path below the root: the service, its collections, its sessions.
// Called from the connection's own thread, hence the lock.
class SecretServiceStub::Handler : public QDBusVirtualObject {
public:
    explicit Handler(Mode mode)
        : mode_(mode)
    {
    }

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QMutexLocker lock(&mutex_);
        ++calls_;
        if (mode_ == Mode::Fail || answering_)
            connection.send(Broken(message));
        else
            held_.append(message);
        // Tells Qt the call is dealt with, even when only queued; false would make Qt send an
        // error of its own.
        return true;
    }

    void Answer(const QDBusConnection& connection)
    {
        QMutexLocker lock(&mutex_);
        // Flag and queue change under one lock, so a call arriving meanwhile is either in the
        // queue sent below or answered at once.
        answering_ = true;
        for (const QDBusMessage& message : std::exchange(held_, {}))
            connection.send(Broken(message));
    }

    int Calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

private:
    static QDBusMessage Broken(const QDBusMessage& message)
    {
        return message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("Broken"));
    }

    const Mode mode_;
    bool answering_ = false;
    mutable QMutex mutex_;
    int calls_ = 0;
    QList<QDBusMessage> held_;
};

SecretServiceStub::SecretServiceStub(Mode mode)
    : connectionName_(NewConnectionName())
    , handler_(new Handler(mode))
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    // SubPath routes calls for paths below the root to the handler too. The name is claimed last,
    // once the handler can take calls.
    registered_ = bus.isConnected() &&
        bus.registerVirtualObject(QStringLiteral("/"), handler_, QDBusConnection::SubPath) &&
        bus.registerService(ServiceName);
}

SecretServiceStub::~SecretServiceStub()
{
    QDBusConnection bus(connectionName_);
    if (registered_)
        bus.unregisterService(ServiceName);
    bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    // Held callers get an error from the bus daemon when the connection closes.
    QDBusConnection::disconnectFromBus(connectionName_);
    // Deleted only after the object is unregistered and the connection closed, since Qt may call
    // the handler until then.
    delete handler_;
}

int SecretServiceStub::Calls() const
{
    return handler_->Calls();
}

void SecretServiceStub::Answer()
{
    handler_->Answer(QDBusConnection(connectionName_));
}
