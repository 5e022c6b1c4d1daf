/*
 * Answers desktop notification calls on the session bus and records them for a test to inspect.
 * Notify() settles the id or error on arrival, then either answers or queues the call; Release()
 * empties that queue later. Both paths send through Answer(), on the service's own connection.
 */
#include "NotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <algorithm>
#include <atomic>

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");

QString NewConnectionName()
{
    // A closed connection's name is not reused at once, so every service
    // gets a fresh one.
    static std::atomic<int> count = 0;
    return QStringLiteral("tolvane-test-notifications-%1").arg(++count);
}

} // namespace

NotificationService::NotificationService()
    : connectionName_(NewConnectionName())
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    // The name comes last, so a caller that finds it also finds the object; a failed step skips
    // the rest.
    registered_ = bus.isConnected() &&
        bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots) &&
        bus.registerService(ServiceName);
}

NotificationService::~NotificationService()
{
    QDBusConnection bus(connectionName_);
    if (registered_)
        bus.unregisterService(ServiceName);
    bus.unregisterObject(ObjectPath);
    // Callers still waiting get an error from the bus daemon when the
    // connection closes.
    QDBusConnection::disconnectFromBus(connectionName_);
}

quint32 NotificationService::Notify(const QString& app, quint32 replaces, const QString& icon,
    const QString& summary, const QString& body, const QStringList& actions,
    const QVariantMap& hints, qint32 timeout)
{
    Held held{message(), 0, errorName_};
    // Calls replacing 0, 1 and 0 in turn get ids 1, 1 and 2; a refused call uses up no id.
    if (held.errorName.isEmpty())
        held.id = replaces != 0 ? replaces : ++lastId_;
    notes_.append({app, replaces, icon, summary, body, actions, hints, timeout, held.id});

    // Stops Qt from replying with the return value, as Answer() sends the reply itself.
    setDelayedReply(true);
    if (hold_)
        held_.append(held);
    else
        Answer(held);
    emit Noted();
    return held.id;
}

void NotificationService::Release(bool newestFirst)
{
    // Leaves hold_ as it is: notes that arrive later still queue until Hold(false).
    QList<Held> held;
    held.swap(held_);
    if (newestFirst)
        std::reverse(held.begin(), held.end());
    for (const Held& h : held)
        Answer(h);
}

void NotificationService::Answer(const Held& held)
{
    QDBusConnection bus(connectionName_);
    if (held.errorName.isEmpty())
        bus.send(held.call.createReply(QVariant::fromValue(held.id)));
    else
        bus.send(held.call.createErrorReply(held.errorName, QStringLiteral("Refused by the test")));
}
