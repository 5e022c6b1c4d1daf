/*
 * Holds a login1 sleep inhibitor for as long as SetWanted asks for one. Turning it on runs Ask,
 * which sends one asynchronous D-Bus call; the answer arrives on the event loop and leaves either
 * an open file in held_ or a text in problem_, and Changed tells of it. asking_ keeps a second
 * call from starting while one is under way.
 */
#include "KeepAwake.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

KeepAwake::KeepAwake(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
}

KeepAwake::~KeepAwake() = default;

void KeepAwake::SetWanted(bool wanted)
{
    if (wanted == wanted_)
        return;
    wanted_ = wanted;
    problem_.clear();
    if (!wanted) {
        // Closing our copy of the file lets the computer sleep again.
        held_ = QDBusUnixFileDescriptor();
        emit Changed();
        return;
    }
    Ask();
}

void KeepAwake::Ask()
{
    // Turned off and on again before the answer came: the call under way serves the new wish, as
    // its handler looks at wanted_ only when it finishes.
    if (asking_)
        return;
    if (!bus_.isConnected()) {
        problem_ = tr("The computer must stay awake until the limit ends: there is no system "
                      "bus to ask the login manager.");
        emit Changed();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep")
         << QStringLiteral("Tolvane")
         // The reason desktops show a person who asks what keeps it awake.
         << tr("A charge runs by a limit whose Stop this computer sends")
         << QStringLiteral("block");
    asking_ = true;
    // The watcher is a child of this object and goes with it, so the handler cannot run after
    // destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, AnswerWithinMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        asking_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (!wanted_)
            return; // the file, if any, closes with the reply
        // A reply without an error may still carry no usable descriptor; both count as not held.
        if (reply.isError() || !reply.value().isValid()) {
            problem_ = tr("The computer must stay awake until the limit ends: the login manager "
                          "cannot keep it awake (%1).")
                           .arg(reply.isError() ? reply.error().message() : tr("no file came"));
        } else {
            held_ = reply.value();
            problem_.clear();
        }
        emit Changed();
    });
}
