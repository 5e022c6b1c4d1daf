#pragma once

#include "Countdown.h"
#include "charge/limits/EnergyCount.h"
#include "config/ChargeLimit.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Clock;
enum class EndReason;

// A running timed charge of one charger: what it counts towards and how far
// it has got. The kind of limit is branched on here and nowhere else.
class Limit {
public:
    enum class Phase {
        Running, // counting towards its end
        Reached, // at its end: the Stop is to be asked for
        StopOwed, // the Stop is asked for and not confirmed yet
        Done, // the charger confirmed the Stop, or a Start by hand ended it
    };
    enum class Tone { Plain, Green, Red };
    // What the figure beside the buttons shows for it.
    struct Figure {
        QString text;
        Tone tone = Tone::Plain;
        QString accessibleName;
    };

    Limit(const ChargeLimit& chosen, const Clock& clock);

    // Begins counting now: a countdown starts, an energy count waits for the
    // Start to be accepted.
    void Begin();
    // The Start for it was accepted: energy counts from the next reading.
    void StartAccepted();
    bool Counting() const { return counting_; }
    // The Start's answer failed; the charger may have started all the same.
    // Counting begins once the readings show current flowing.
    void StartFailed(const QString& reason) { startFailure_ = reason; }
    bool StartUnconfirmed() const { return !counting_ && !startFailure_.isEmpty(); }
    // An energy count that could not count for three polls in a row, and
    // why; a countdown always can.
    bool CannotCount() const;
    QString CannotCountReason() const;

    const ChargeLimit& Chosen() const { return chosen_; }
    ChargeLimit::Kind Kind() const { return chosen_.kind; }
    Phase State() const { return phase_; }
    // Reached, Stop owed or done: the countdown stands still from here on.
    void SetState(Phase phase);
    bool Running() const { return phase_ == Phase::Running; }

    // A countdown's end by either clock, an energy count's target; moves
    // the phase to Reached.
    bool CheckReached();
    // An energy reading of a complete poll, and the power with it.
    void Read(const QString& energy, const QString& power);
    // An amount ready by a time counts its energy like an energy limit.
    bool CountsEnergy() const
    {
        return chosen_.kind == ChargeLimit::Kind::Energy ||
            chosen_.kind == ChargeLimit::Kind::ReadyBy;
    }
    bool CountsDown() const { return !CountsEnergy(); }
    // Whole minutes left, for the kinds that count down.
    int MinutesLeft() const { return countdown_.MinutesLeft(); }

    Figure Shown() const;
    // "Charging stops at 22:40", "Charging stops after 10 kWh".
    QString Described() const;
    // "42 minutes", "3.4 kWh".
    QString Left() const;
    // The figure's tooltip.
    QString Tip() const;
    // What the desktop is told once the Stop for its end is confirmed, and
    // the end as the note's text names it, "22:40" (minutes only).
    QString EndNote(bool endedWhileClosed) const;
    QString EndText() const;
    EndReason Ending() const;

    // For countdown.txt: the limit as the field takes it ("" for minutes,
    // which the end says), and the counts.
    QString SavedName() const;
    const Countdown& Timer() const { return countdown_; }
    std::optional<EnergyCount::Saved> SavedCount() const;
    // Takes up what a saved charge held; false when it cannot be taken up
    // (an end beyond any countdown).
    bool Resume(const QDateTime& end, std::optional<qint64> bootEndMs);
    void ResumeCount(const EnergyCount::Saved& saved);

private:
    const Clock& clock_;
    ChargeLimit chosen_;
    Phase phase_ = Phase::Running;
    Countdown countdown_;
    std::optional<EnergyCount> energy_;
    std::optional<double> lastPower_;
    bool counting_ = false;
    QString startFailure_;
};
