#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

// Keeps the computer from sleeping while a limit runs: the Start and the
// Stop it owes are sent by this computer, so a sleeping one would charge on
// past the end. Asks the login manager over the system bus for a sleep
// inhibitor and holds it (an open file) until it is no longer wanted. Never
// waits: the answer comes back on the event loop.
class KeepAwake : public QObject {
    Q_OBJECT
public:
    explicit KeepAwake(
        const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~KeepAwake() override;

    // Wanted while a limit runs and the user allows it.
    void SetWanted(bool wanted);
    bool Wanted() const { return wanted_; }
    bool Held() const { return held_.isValid(); }
    // Why it is wanted and not held; empty otherwise (also while asking).
    const QString& Problem() const { return problem_; }

    static constexpr int AnswerWithinMs = 5000;

signals:
    void Changed();

private:
    void Ask();

    QDBusConnection bus_;
    bool wanted_ = false;
    bool asking_ = false;
    QDBusUnixFileDescriptor held_;
    QString problem_;
};
