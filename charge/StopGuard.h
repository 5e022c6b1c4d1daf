#pragma once

#include "Charger.h"
#include "ReadingPoll.h"

#include <QObject>

class Clock;
class CommandQueue;
class Notes;
struct ServiceAnswer;

// Owns a Stop from the moment it is asked for until the charger it belongs
// to confirms it with a 2xx answer: it is sent again at every poll tick
// meanwhile, told to the desktop once it has failed for a while, and kept
// on disk by the charge core so that a program that ends meanwhile sends it
// again at its next start. After the confirmation, two polls tell whether
// the charger really stopped; if not, one more Stop goes out.
class StopGuard : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        Owed, // asked for, sent until a 2xx answer
        Watching, // confirmed: the next two polls tell whether it stopped
        StillCharging, // it did not: one more Stop went out
    };
    enum class Cause {
        Button, // the Stop button
        LimitEnd, // a timed charge's end
        EndedWhileClosed, // an end that passed while the program was closed
        PlanPause, // a planned run's end; the plan goes on
    };

    StopGuard(const Clock& clock, CommandQueue& commands, Notes& notes, QObject* parent = nullptr);

    // A Stop for `charger`, and why. `endText` says for a limit's end when
    // it ran out ("22:40").
    // `earlierRun`: a program that ended before its Stop was confirmed left
    // it to this one. `note`, when given, is what the desktop is told once
    // the Stop is confirmed.
    void Begin(const Charger& charger, Cause cause, const QString& endText = {},
        bool earlierRun = false, const QString& note = {});
    // A Start ends the guard over an earlier Stop.
    void Dismiss();

    // Every poll tick: send again, and say so once it has failed a while.
    void Tick();
    // Tells the desktop at once that the Stop failed, when it has.
    void TellFailure();
    void Answered(const ServiceAnswer& answer);
    void PollCompleted(const PollTexts& poll);
    // The charger's PIN has become known (or changed) after the Stop was asked.
    void UpdatePin(const Charger& charger);

    Phase State() const { return phase_; }
    bool Unconfirmed() const { return phase_ == Phase::Owed; }
    // Nothing left to watch.
    bool Idle() const { return phase_ == Phase::Idle; }
    const Charger& Target() const { return target_; }
    Cause Why() const { return cause_; }
    const QString& EndText() const { return endText_; }
    const QString& Note() const { return note_; }
    // The last failure of an unconfirmed Stop; empty before the first answer.
    const QString& LastFailure() const { return failure_; }
    bool StillCharging() const { return phase_ == Phase::StillCharging; }

    static QString CauseName(Cause cause);
    static std::optional<Cause> CauseFromName(const QString& name);

signals:
    // Unconfirmed, confirmed, or the still-charging mark changed.
    void Changed();
    void Confirmed();
    void Refused(const QString& reason);

private:
    void Send();

    const Clock& clock_;
    CommandQueue& commands_;
    Notes& notes_;

    Phase phase_ = Phase::Idle;
    Charger target_;
    Cause cause_ = Cause::Button;
    QString endText_;
    bool earlierRun_ = false;
    QString note_;
    qint64 firstSentMs_ = 0;
    QString failure_;
    bool failureNotified_ = false;
    int pollsToWatch_ = 0; // complete polls still to check while Watching
    int chargingPolls_ = 0;
    QString lastEnergy_;
};
