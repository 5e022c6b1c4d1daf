#pragma once

#include "service/RequestRunner.h"

#include <QObject>

#include <functional>
#include <optional>

enum class Command { Start, Stop };

// Sends the charging commands one at a time, in the order they were given,
// over a runner of their own, so that readings never hold them up. A command
// given while another is under way waits; a newer one replaces it, so the
// user's last click is the one that reaches the service last.
class CommandQueue : public QObject {
    Q_OBJECT
public:
    using UrlFor = std::function<QString(Command)>;
    using Finished = std::function<void(Command, const ServiceAnswer&)>;

    CommandQueue(UrlFor urlFor, Finished finished, QObject* parent = nullptr);
    ~CommandQueue() override;

    void Send(Command command);
    // Under way or waiting.
    bool Has(Command command) const;
    bool Busy() const { return underWay_.has_value(); }

    RequestRunner& Runner() { return *runner_; }

signals:
    // Nothing is under way or waiting any more.
    void Idle();

private:
    void SendNow(Command command);

    RequestRunner* runner_;
    bool destroying_ = false;
    UrlFor urlFor_;
    Finished finished_;
    std::optional<Command> underWay_;
    std::optional<Command> waiting_;
};
