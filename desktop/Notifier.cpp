#include "Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppName = QStringLiteral("Tolvane");
// The installed icon and desktop entry share this name.
const QString AppId = QStringLiteral("tolvane");
// A service being started on demand may take a moment; after this the note's
// id is given up.
constexpr int ReplyTimeoutMs = 10'000;

} // namespace

Notifier::Notifier(QObject* parent)
    : QObject(parent)
{
}

Notifier::Notifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
}

void Notifier::Notify(Topic topic, const QString& summary, const QString& body)
{
    // A pending call on a closed connection never finishes, so its watcher
    // would stay for good.
    // The session bus is reached at the first note, not while the window is
    // still to be shown.
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected())
        return;

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
    // The id may still be unknown while an earlier note's answer is on its
    // way; then this note stands beside it instead of replacing it.
    call << AppName << shown_.at(static_cast<std::size_t>(topic)).id << AppId << summary << body
         << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), AppId}} << qint32(-1);

    const std::uint64_t sent = ++sends_;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, ReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, topic, sent](QDBusPendingCallWatcher* w) { Answered(topic, sent, w); });
}

void Notifier::Answered(Topic topic, std::uint64_t sent, QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<quint32> reply = *watcher;
    if (reply.isError())
        return;
    // Answers may come in any order; only a later send's id may replace a
    // known one, so a slow answer never brings back a note already replaced.
    Shown& shown = shown_.at(static_cast<std::size_t>(topic));
    if (sent > shown.idFrom) {
        shown.id = reply.value();
        shown.idFrom = sent;
    }
}
