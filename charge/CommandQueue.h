#pragma once

#include "Charger.h"
#include "Transport.h"

#include <QObject>

#include <optional>

enum class Command { Start, Stop };

// Sends the charging commands one at a time, in the order they were given.
// A command given while another is under way waits; a newer one replaces
// it, so the user's last click is the one that reaches the service last.
// Each command goes to the charger it was given for.
class CommandQueue : public QObject {
    Q_OBJECT
public:
    using Finished = std::function<void(Command, const Charger&, const ServiceAnswer&)>;

    CommandQueue(Transport& transport, Finished finished, QObject* parent = nullptr);
    ~CommandQueue() override;

    void Send(Command command, const Charger& charger);
    // Under way or waiting, for that charger.
    bool Has(Command command, const Charger& charger) const;
    bool Busy() const { return underWay_.has_value(); }

    // While the charger's PIN is still being read: what is sent waits, a
    // newer command replacing it as behind one under way.
    void Hold() { held_ = true; }
    bool Held() const { return held_; }
    // The PIN is there: what waited goes out with it.
    void Release(const Charger& charger);
    // A held command of that kind is not sent after all; true when there
    // was one.
    bool Drop(Command command);

signals:
    // Nothing is under way or waiting any more.
    void Idle();

private:
    struct Order {
        Command command;
        Charger charger;
    };
    void SendNow(const Order& order);

    Transport& transport_;
    Finished finished_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Order> underWay_;
    std::optional<Order> waiting_;
    bool held_ = false;
};
