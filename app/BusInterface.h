#pragma once

#include "charge/CommandQueue.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <utility>
#include <vector>

class ChargeControl;

// Where the Tolvane running in a folder answers on the session bus. Each
// folder may run its own Tolvane, so the name carries the folder: a hash of
// its canonical path, behind a letter, since a name element may not start
// with a digit.
namespace Bus {
inline constexpr auto Path = "/org/tolvane/Tolvane";
inline constexpr auto Interface = "org.tolvane.Tolvane1";
// "org.tolvane.Tolvane.f" and the first 16 hex digits of the SHA-256 of the
// folder's canonical path.
QString ServiceName(const QString& folder);
// The working folder's.
QString ServiceNameHere();

// Error replies.
inline constexpr auto Refused = "org.tolvane.Tolvane1.Error.Refused"; // or unreachable
inline constexpr auto BadLimit = "org.tolvane.Tolvane1.Error.BadLimit";
inline constexpr auto NoCharger = "org.tolvane.Tolvane1.Error.NoCharger";
inline constexpr auto NotSent = "org.tolvane.Tolvane1.Error.NotSent";
inline constexpr auto NoPin = "org.tolvane.Tolvane1.Error.NoPin";
} // namespace Bus

// The running Tolvane's interface on the session bus: the strip's commands
// for scripts and the command line. Start, Stop and Charge answer once the
// charger has answered the command, so the caller learns the outcome; the
// Stop guard stays the core's. Nothing here takes a PIN.
class BusInterface : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tolvane.Tolvane1")
public:
    explicit BusInterface(ChargeControl& core,
        const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    // Callers still waiting are told that Tolvane is closing; the name is
    // given up.
    ~BusInterface() override;

    // Offers the interface under this folder's name; false, with why, when
    // there is no session bus or the name is taken.
    bool Register(QString* problem = nullptr);

public slots:
    // Each takes the charger it is for; empty is the one the strip shows.
    // The outcome in words, "Start accepted at 22:40:01"; an error reply with
    // it when the charger refused or could not be reached.
    Q_SCRIPTABLE QString Start(const QString& charger);
    Q_SCRIPTABLE QString Stop(const QString& charger);
    // A timed charge, the limit as the timer field takes it: "45", "10 kWh",
    // "06:30". Answers once its Start has been answered.
    Q_SCRIPTABLE QString Charge(const QString& limit, const QString& charger);
    // charger, voltage, current, power, energy (as the strip shows them),
    // limit, left, lastOutcome (strings), stopUnconfirmed (bool), and
    // charges: the same for every charger with a charge. A charger without
    // a charge is read once, with its own PIN, and answered later, with
    // `problems` for the readings that did not come.
    Q_SCRIPTABLE QVariantMap Status(const QString& charger);
    // Brings the strip to the front.
    Q_SCRIPTABLE void Raise();
    // Fetches the market prices still missing now rather than at the next
    // fetch due: after a network came back, or from a script that knows
    // they are out.
    Q_SCRIPTABLE void FetchPrices();

signals:
    void RaiseRequested();
    void FetchPricesRequested();

private:
    struct Waiting {
        QString charger;
        Command command;
        QDBusMessage call;
        quint64 tag = 0;
        bool plan = false; // answered with the plan once its PIN is there
    };
    QString ChargerOrShown(const QString& charger) const;
    // Returns the call's tag, to find it again.
    quint64 Await(const QString& charger, Command command, bool plan = false);
    void PinLookedUp(const QString& charger, const QString& problem, bool startsDropped);
    void FailUnsent(const QString& charger, const QString& why);
    void Answered(const QString& charger, Command command, bool ok, const QString& outcome);
    void FailAll(const QString& charger, const char* error, const QString& why);
    void FailAll(const char* error, const QString& why);
    // Takes a call out of those waiting for a command, or for a read; false
    // when it was answered already.
    bool Unwait(quint64 tag);
    std::vector<Waiting> TakeWaiting(const std::function<bool(const Waiting&)>& taken);
    bool Unread(quint64 tag);
    void ReadOnce(const QString& charger);
    void ReadWithPin(const QString& charger, const QString& pin, quint64 tag);

    ChargeControl& core_;
    QDBusConnection bus_;
    QString name_; // registered under
    std::vector<Waiting> waiting_;
    // Status calls for chargers without a charge, waiting for their read.
    std::vector<std::pair<quint64, QDBusMessage>> reading_;
    quint64 lastTag_ = 0;
};
