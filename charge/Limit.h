#pragma once

#include "FigureTone.h"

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
struct SavedCharge;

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
    // What the figure beside the buttons shows for it.
    struct Figure {
        QString text;
        FigureTone tone = FigureTone::Plain;
        QString accessibleName;
        // The minutes it shows, for the kinds that count down.
        std::optional<int> minutes;
    };

    // What the charge is to do for its limit, after a tick or a reading.
    struct Decision {
        enum class Command {
            None,
            Start, // the run now due
            Pause, // a Stop through the guard at a run's end; the limit goes on
            End, // a Stop through the guard at the limit's end
        };
        Command command = Command::None;
        // End: replaces what the end's own note says; otherwise a note for
        // the desktop, when not empty.
        QString note;
        bool figure = false; // the figure is to be shown anew
        bool tip = false; // the figure's tooltip too
        bool changed = false; // what is listed, and what is kept on disk, may have changed
        bool saveOnly = false; // only what is kept on disk may have changed
    };

    // Draws a plan from the chosen limit, from now.
    using Draw = std::function<ChargePlan(const ChargeLimit& chosen)>;
    // Redraws a plan for an amount up to its deadline, from now, at a power;
    // the run under way, if any, may be kept to its end.
    using Replan = std::function<ChargePlan(double kwh, const QDateTime& deadline,
        const QDateTime& now, double powerKw, const std::optional<PlanSlot>& underWay)>;

    Limit(const ChargeLimit& chosen, const Clock& clock);

    // A plan sends its Start when its first run is due; the others at once.
    static bool StartsAtOnce(const ChargeLimit& chosen);
    // What `chosen` would do if it began now, in words: "Charges 01:00–04:10,
    // ready by 04:10, about 5.40 EUR"; empty for the kinds without a plan.
    static QString Preview(const ChargeLimit& chosen, const Draw& draw);

    // Begins counting now: a countdown starts, an energy count waits for the
    // Start to be accepted, an amount by a time draws its plan.
    void Begin(const Draw& draw);
    // The Start for it was accepted: energy counts from the next reading.
    void StartAccepted();
    // The Start's answer failed; the charger may have started all the same.
    // Counting begins once the readings show current flowing.
    void StartFailed(const QString& reason) { startFailure_ = reason; }
    bool StartUnconfirmed() const { return !counting_ && !startFailure_.isEmpty(); }
    // An energy count that could not count for three polls in a row, and
    // why; a countdown always can.
    bool CannotCount() const;
    QString CannotCountReason() const;

    // Reached, Stop owed or done: the countdown stands still from here on.
    void SetState(Phase phase);
    bool Running() const { return phase_ == Phase::Running; }

    // A countdown's end by either clock, an energy count's target; moves
    // the phase to Reached.
    bool CheckReached();
    // Its end checked: the Stop when it is reached, else the figure when
    // what it shows has moved on from `shownMinutes`, or at the minute's
    // tick.
    Decision Checked(bool minuteTick, int shownMinutes);
    // Counts the readings of complete polls now.
    bool CountsReadings() const { return energy_ && counting_; }
    // An energy reading of a complete poll, and the power with it.
    void Read(const QString& energy, const QString& power);

    // What a tick of the poll clock means for it: a countdown checks its end
    // by both clocks, a plan takes its step. The minute clock's tick only
    // moves a countdown's figure; only they need that clock.
    Decision PollTicked(int shownMinutes, bool startQueued, const Replan& replan);
    Decision MinuteTicked(int shownMinutes);
    bool NeedsMinuteTicks() const { return CountsDown(); }
    // Whole minutes left, for the kinds that count down.
    int MinutesLeft() const { return countdown_.MinutesLeft(); }
    // The countdown of the kinds that count down; none for the others.
    const Countdown* Counter() const { return CountsDown() ? &countdown_ : nullptr; }
    // Until the first tick, the figure of a number of minutes shows the
    // field as typed.
    bool ShowsTypedFirst() const { return chosen_.kind == ChargeLimit::Kind::Minutes; }

    Figure Shown() const;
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

    // ---- countdown.txt --------------------------------------------------------
    // Writes what the file keeps of it into `saved`.
    void Keep(SavedCharge& saved) const;
    // The limit a saved charge names, if any.
    static std::optional<ChargeLimit> SavedChoice(const SavedCharge& saved);
    // Takes up what a saved charge held; false when it cannot be taken up
    // (an end beyond any countdown).
    bool TakeUp(const SavedCharge& saved);

    // ---- An amount ready by a time, in the planned runs -------------------
    // Where a planned run stands with the charger.
    enum class Run {
        Unknown, // taken up from disk: a poll first tells whether it charges
        Waiting, // not asked to charge
        Starting, // the run's Start is sent and not taken yet
        Charging, // the charger took a Start
        Late, // the deadline passed while charging: on until the amount
    };
    // What a plan's tick finds, as the run's step takes it.
    struct RunSituation {
        bool due = false; // a run of the plan is due now
        bool pastDeadline = false;
        bool amountLeft = true; // more than a scrap still to add
        bool startQueued = false; // a Start for the charger is under way
    };
    enum class RunOrder {
        None,
        Start, // the charger is asked to charge
        Pause, // the run ended: the charger is stopped until the next one
        Finish, // the limit ends: at its amount, or not started by the deadline
        GoOnLate, // the deadline passed while charging: said, and it charges on
    };
    struct RunStep {
        Run run;
        RunOrder order = RunOrder::None;
    };
    // The run's phase after a tick, and what follows from it.
    static RunStep NextRun(Run run, const RunSituation& situation);

    // A plan's step now; nothing for the other kinds.
    Decision FollowPlan(bool startQueued, const Replan& replan);
    // The first complete poll since it was taken up from disk: a charger
    // still charging needs no Start. Nothing for the other kinds, or later.
    Decision FirstPoll(bool charging, bool startQueued, const Replan& replan);
    // A poll failed: nothing tells whether a plan taken up is charging, so
    // its Start goes out.
    void PollFailed();
    // New market prices: the plan is redrawn, its run under way kept; one
    // taken up from disk is redrawn at its first poll. Nothing for the other
    // kinds, or once the deadline passed.
    Decision PricesArrived(bool startQueued, const Replan& replan);

private:
    // The figure's accessible name while minutes count down.
    static QString MinutesLeftName(int minutes);
    double AddedKwh() const { return energy_ ? energy_->Added() : 0; }
    double LeftKwh() const { return energy_ ? std::max(0.0, energy_->Left()) : 0; }
    // An amount ready by a time counts its energy like an energy limit.
    bool CountsEnergy() const
    {
        return chosen_.kind == ChargeLimit::Kind::Energy ||
            chosen_.kind == ChargeLimit::Kind::ReadyBy;
    }
    bool CountsDown() const { return !CountsEnergy(); }
    void SetPlan(const ChargePlan& plan);
    // Moves the plan on to `now`: runs ended, missed, redrawn. True when a
    // run is due; `note` gets what the desktop is to be told.
    bool AdvancePlan(const QDateTime& now, const Replan& replan, QString& note);
    // kW the run under way gives, once it has run long enough to tell.
    std::optional<double> DeliveredKw() const;
    // The power a redraw counts on: the plan's, or less when the run under
    // way gives less.
    double RedrawPowerKw() const;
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
    qsizetype runIndex_ = 0; // the current or next run of the plan
    bool runSeenDue_ = false; // a tick came while it was due
    Run run_ = Run::Waiting;
    // The charging run's first reading: what it delivers is judged from there.
    struct RunMark {
        qint64 ms = 0;
        double addedKwh = 0;
    };
    std::optional<RunMark> runFrom_;
    qint64 lastReadMs_ = 0;
    int planRevision_ = 0;
    bool redrawAtFirstPoll_ = false;
};
