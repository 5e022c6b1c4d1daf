#pragma once

#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QString>

class QDBusVirtualObject;

// A Secret Service that never stores anything, owned on the session bus
// through a connection of its own: it answers every call with an error, or
// holds every call unanswered, as a broken or hung keyring daemon does, or
// holds them until told to answer, as one that asks for its password first.
class SecretServiceStub {
public:
    enum class Mode { Fail, Hang, Slow };

    explicit SecretServiceStub(Mode mode);
    ~SecretServiceStub();
    SecretServiceStub(const SecretServiceStub&) = delete;
    SecretServiceStub& operator=(const SecretServiceStub&) = delete;

    // False when the bus is missing or another owner holds the name.
    bool Registered() const { return registered_; }

    // The calls that reached it so far.
    int Calls() const;
    // A slow one answers the calls it holds with an error, and fails every
    // later one at once.
    void Answer();

private:
    class Handler;
    QString connectionName_;
    Handler* handler_ = nullptr;
    bool registered_ = false;
};
