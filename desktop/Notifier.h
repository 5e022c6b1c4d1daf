#pragma once

#include "charge/Notes.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through the freedesktop notification service on the
// session bus. A note replaces the one its topic showed before, once the
// service has told that one's id. Sending never waits; without a bus or a
// service, or on an error, the note is simply lost.
class Notifier : public QObject, public Notes {
    Q_OBJECT
public:
    explicit Notifier(QObject* parent = nullptr);
    // On another bus than the session bus, e.g. one that is not connected.
    explicit Notifier(const QDBusConnection& bus, QObject* parent = nullptr);

    void Notify(Topic topic, const QString& summary, const QString& body) override;

private:
    void Answered(Topic topic, std::uint64_t sent, QDBusPendingCallWatcher* watcher);

    struct Shown {
        quint32 id = 0; // 0: none known
        std::uint64_t idFrom = 0; // the send whose answer gave id
    };

    std::optional<QDBusConnection> bus_; // the session bus unless given
    std::array<Shown, 4> shown_{};
    std::uint64_t sends_ = 0;
};
