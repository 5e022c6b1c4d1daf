#pragma once

#include "Countdown.h"
#include "charge/limits/EnergyCount.h"
#include "charge/limits/Wording.h"
#include "charge/plan/ChargePlan.h"
#include "config/ChargeLimit.h"

#include <QDateTime>
#include <QString>

#include <functional>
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
    // The figure's accessible name while minutes count down.
    static QString MinutesLeftName(int minutes);
    // "Charging stops at 22:40", "Charging stops after 10 kWh".
    QString Described(Wording wording) const;
    // "42 minutes", "3.4 kWh".
    QString Left(Wording wording) const;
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

    // ---- An amount ready by a time, in the planned runs -------------------
    // What the plan wants at a tick: charging or not, and what the desktop
    // is to be told. `giveUp`: the deadline passed with the charger not
    // charging, so the plan ends short of its amount.
    struct PlanStep {
        bool charge = false;
        bool giveUp = false;
        QString note;
    };
    // Redraws the plan for an amount from now at a power.
    using Replan = std::function<ChargePlan(double kwh, double powerKw)>;

    void SetPlan(const ChargePlan& plan);
    bool Planned() const { return plan_.has_value(); }
    const ChargePlan& Plan() const { return *plan_; }
    double PlanPowerKw() const { return planPowerKw_; }
    // After the deadline, charging on until the amount.
    bool Late() const { return late_; }
    PlanStep PlanAt(const QDateTime& now, const Replan& replan);
    // Counts each change of the plan or of the run it is at: what is kept
    // on disk and shown may then have changed.
    int PlanRevision() const { return planRevision_; }
    // The current run's Start was sent, and the charger took it.
    void RunAsked() { runAsked_ = true; }
    bool RunStartAsked() const { return runAsked_; }
    bool RunConfirmed() const { return runConfirmedMs_.has_value(); }
    // The current run's Stop is asked for.
    void RunStopped();
    double AddedKwh() const { return energy_ ? energy_->Added() : 0; }
    double LeftKwh() const { return energy_ ? std::max(0.0, energy_->Left()) : 0; }
    // Takes up a plan an earlier run left.
    void ResumePlan(const ChargePlan& plan, bool late);

private:
    // kW the run under way gives, once it has run long enough to tell.
    std::optional<double> DeliveredKw() const;
    QString PlanTip(Wording wording) const;
    void Redraw(const QDateTime& now, double powerKw, const Replan& replan);

    const Clock& clock_;
    ChargeLimit chosen_;
    Phase phase_ = Phase::Running;
    Countdown countdown_;
    std::optional<EnergyCount> energy_;
    std::optional<double> lastPower_;
    bool counting_ = false;
    QString startFailure_;

    std::optional<ChargePlan> plan_;
    double planPowerKw_ = 0;
    qsizetype run_ = 0; // the current or next run
    bool runEntered_ = false; // a tick came while it was due
    bool runAsked_ = false;
    std::optional<qint64> runConfirmedMs_;
    // The run's first reading: what it delivers is judged from there.
    struct RunMark {
        qint64 ms = 0;
        double addedKwh = 0;
    };
    std::optional<RunMark> runFrom_;
    qint64 lastReadMs_ = 0;
    bool late_ = false;
    int planRevision_ = 0;
};
