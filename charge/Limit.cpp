#include "Limit.h"
#include "base/ClockText.h"

#include "Clock.h"
#include "charge/history/HistoryRecord.h"
#include "charge/limits/StopTime.h"
#include "config/CountdownFile.h"
#include "config/PlainNumber.h"
#include "service/RequestRunner.h"

#include <QLocale>

#include <cmath>

namespace {
// A run is judged on the power it delivers once it has run this long.
constexpr qint64 PowerJudgedAfterMs = 10 * 60000;
// Closer than this to the amount, a redraw would only plan a scrap.
constexpr double KwhTolerance = 0.01;

// Whole seconds: the two clocks drift by milliseconds, which is no reason
// to write the file again.
QDateTime ToSecond(const QDateTime& time)
{
    return time.addMSecs(-time.time().msec());
}

QString Hhmm(const QDateTime& utc)
{
    return LocalClockText(utc);
}

// The limit's words, in the user's language.
struct LimitWords {
    Q_DECLARE_TR_FUNCTIONS(LimitWords)
};

QString Say(Wording wording, const char* text)
{
    return Phrase(wording, "LimitWords", text);
}

// kWh as the wording writes numbers: "3.4" for scripts, "3,4" in German.
QString Kwh(Wording wording, const QString& plain)
{
    return wording == Wording::Shown ? LocalDecimal(plain) : plain;
}
} // namespace

QString Limit::MinutesLeftName(int minutes)
{
    return LimitWords::tr("Minutes left %1").arg(minutes);
}

Limit::Limit(const ChargeLimit& chosen, const Clock& clock)
    : clock_(clock)
    , chosen_(chosen)
    , countdown_(clock)
{
}

bool Limit::StartsAtOnce(const ChargeLimit& chosen)
{
    return chosen.kind != ChargeLimit::Kind::ReadyBy;
}

QString Limit::Preview(const ChargeLimit& chosen, const Draw& draw)
{
    return chosen.kind == ChargeLimit::Kind::ReadyBy ? DescribePlan(draw(chosen)) : QString();
}

void Limit::Begin(const Draw& draw)
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        countdown_.Start(chosen_.minutes);
        break;
    case ChargeLimit::Kind::ClockTime:
        countdown_.StartUntil(StopTime(chosen_.clock, clock_.NowUtc()));
        break;
    case ChargeLimit::Kind::Energy:
        energy_.emplace(chosen_.kwh);
        break;
    case ChargeLimit::Kind::ReadyBy:
        energy_.emplace(chosen_.kwh);
        SetPlan(draw(chosen_));
        break;
    }
}

void Limit::StartAccepted()
{
    counting_ = true;
    startFailure_.clear();
    if (plan_ && run_ != Run::Late)
        run_ = Run::Charging;
}

bool Limit::CannotCount() const
{
    constexpr int PollsBeforeItIsSaid = 3;
    return energy_ && counting_ && energy_->UncountedPolls() >= PollsBeforeItIsSaid;
}

QString Limit::CannotCountReason() const
{
    return energy_ ? energy_->UncountedReason() : QString();
}

void Limit::SetState(Phase phase)
{
    phase_ = phase;
    if (phase != Phase::Running)
        countdown_.Stop();
}

bool Limit::CheckReached()
{
    const bool reached = energy_ ? energy_->Reached() : countdown_.Passed();
    if (reached && phase_ == Phase::Running)
        SetState(Phase::Reached);
    return reached;
}

Limit::Decision Limit::Checked(bool minuteTick, int shownMinutes)
{
    Decision decision;
    if (CheckReached()) {
        decision.command = Decision::Command::End;
        return decision;
    }
    decision.figure = decision.tip =
        CountsEnergy() || minuteTick || countdown_.MinutesLeft() != shownMinutes;
    // A wall clock set back since the start would put a later end on disk.
    // What is listed moves with the figure: an energy count at each poll,
    // minutes left once a minute.
    decision.changed = decision.figure;
    decision.saveOnly = !decision.changed;
    return decision;
}

Limit::Decision Limit::PollTicked(int shownMinutes, bool startQueued, const Replan& replan)
{
    // The minute clock stands still while the machine sleeps; this one
    // notices a passed end within one poll of waking.
    if (CountsDown())
        return Checked(false, shownMinutes);
    return FollowPlan(startQueued, replan);
}

Limit::Decision Limit::MinuteTicked(int shownMinutes)
{
    return CountsDown() ? Checked(true, shownMinutes) : Decision{};
}

void Limit::Read(const QString& energy, const QString& power)
{
    if (!energy_ || !counting_)
        return;
    lastPower_ = MeterReading(power);
    energy_->Read(energy, lastPower_, clock_.SinceBootMs());
    // A run's power is judged from its first reading to its latest.
    lastReadMs_ = clock_.SinceBootMs();
    if (plan_ && run_ == Run::Charging && !runFrom_)
        runFrom_ = RunMark{lastReadMs_, AddedKwh()};
}

Limit::Figure Limit::Shown() const
{
    if (CannotCount())
        return {QStringLiteral("?"), FigureTone::Red, LimitWords::tr("kWh left unknown"), {}};
    if (energy_) {
        const double left = energy_->Left();
        return {Kwh(Wording::Shown, EnergyLeftText(left)),
            left > 0 ? FigureTone::Green : FigureTone::Red, EnergyLeftAccessibleName(left), {}};
    }
    const int minutes = Running() ? countdown_.MinutesLeft() : 0;
    return {QString::number(minutes), minutes > 0 ? FigureTone::Green : FigureTone::Red,
        MinutesLeftName(minutes), minutes};
}

QString Limit::Described(Wording wording) const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        return Say(wording, QT_TRANSLATE_NOOP("LimitWords", "Charging stops at %1")).arg(EndText());
    case ChargeLimit::Kind::ClockTime:
        return StopTimeTip(countdown_.End(), clock_.NowUtc(), wording);
    case ChargeLimit::Kind::ReadyBy:
        if (plan_)
            return PlanTip(wording);
        break;
    case ChargeLimit::Kind::Energy:
        break;
    }
    return Say(wording, QT_TRANSLATE_NOOP("LimitWords", "Charging stops after %1 kWh"))
        .arg(Kwh(wording, FormatKwh(chosen_.kwh)));
}

QString Limit::PlanTip(Wording wording) const
{
    if (run_ == Run::Late)
        return Say(wording,
            QT_TRANSLATE_NOOP("LimitWords", "Not ready by %1; charging goes on until the amount."))
            .arg(Hhmm(plan_->deadline));
    ChargePlan rest = *plan_;
    rest.runs = rest.runs.mid(runIndex_);
    rest.cost.reset();
    if (!rest.runs.isEmpty() && rest.runs.first().from < clock_.NowUtc())
        rest.runs.first().from = clock_.NowUtc();
    return rest.runs.isEmpty() && !rest.waiting ? QString() : DescribePlan(rest, wording);
}

QString Limit::Left(Wording wording) const
{
    if (CannotCount())
        return QStringLiteral("? kWh");
    if (energy_)
        return Kwh(wording, EnergyLeftText(energy_->Left())) + QStringLiteral(" kWh");
    const int minutes = countdown_.MinutesLeft();
    // English keeps "1 minutes": scripts read the number and the unit.
    return wording == Wording::Shown ? LimitWords::tr("%n minutes", nullptr, minutes)
                                     : QStringLiteral("%1 minutes").arg(minutes);
}

QString Limit::Tip() const
{
    // What is left cannot be told while nothing counts: no estimate then.
    if (CannotCount())
        return LimitWords::tr("The energy limit cannot count: %1. Charging stops in two "
                              "minutes unless counting resumes.")
            .arg(CannotCountReason());
    if (StartUnconfirmed())
        return LimitWords::tr("Start not confirmed: %1. The limit counts once current flows.")
            .arg(ShownReason(startFailure_));
    if (energy_) {
        const QString tip = EnergyLimitTip(energy_->Target(), energy_->Added(),
            lastPower_ && *lastPower_ > 0 ? lastPower_ : std::nullopt,
            energy_->MissedWhileClosed());
        return plan_ ? tip + u'\n' + PlanTip(Wording::Shown) : tip;
    }
    return Described(Wording::Shown);
}

// The countdown's end as the user reads it, "22:40".
QString Limit::EndText() const
{
    if (chosen_.kind != ChargeLimit::Kind::Minutes)
        return {};
    return LocalClockText(countdown_.End());
}

QString Limit::EndNote(bool endedWhileClosed) const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        // The Stop guard words it from the end text.
        return {};
    case ChargeLimit::Kind::Energy:
    case ChargeLimit::Kind::ReadyBy:
        return LimitWords::tr("%1 kWh added.").arg(QLocale().toString(energy_->Added(), 'f', 1));
    case ChargeLimit::Kind::ClockTime:
        break;
    }
    const QString at = ClockText(chosen_.clock);
    if (endedWhileClosed)
        return LimitWords::tr("The stop time %1 passed while Tolvane was closed; stopped at %2.")
            .arg(at, LocalClockText(clock_.NowUtc()));
    // A tick comes every five seconds while the machine is awake: an end
    // found this late passed while it slept.
    if (countdown_.End().msecsTo(clock_.NowUtc()) > 60000)
        return StopTimeLateNote(chosen_.clock, clock_.NowUtc());
    return LimitWords::tr("Stop time %1 reached.").arg(at);
}

EndReason Limit::Ending() const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Energy:
    case ChargeLimit::Kind::ReadyBy:
        return EndReason::EnergyLimit;
    case ChargeLimit::Kind::ClockTime:
        return EndReason::StopTime;
    case ChargeLimit::Kind::Minutes:
        break;
    }
    return EndReason::Timer;
}

void Limit::Keep(SavedCharge& saved) const
{
    // Minutes are named by their end alone.
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Energy:
        saved.limit = QStringLiteral("%1 kWh").arg(FormatKwh(chosen_.kwh));
        break;
    case ChargeLimit::Kind::ClockTime:
        saved.limit = ClockText(chosen_.clock);
        break;
    case ChargeLimit::Kind::ReadyBy:
        saved.limit =
            QStringLiteral("%1 kWh by %2").arg(FormatKwh(chosen_.kwh), ClockText(chosen_.clock));
        break;
    case ChargeLimit::Kind::Minutes:
        saved.limit.clear();
        break;
    }
    if (CountsDown()) {
        saved.end = ToSecond(countdown_.End());
        saved.bootId = clock_.BootId();
        saved.bootEndMs = countdown_.BootEndMs();
    }
    if (energy_) {
        const EnergyCount::Saved count = energy_->Save();
        saved.baseline = count.baseline;
        saved.last = count.last;
        saved.added = count.added;
    }
    if (plan_) {
        saved.deadline = plan_->deadline;
        for (const PlanSlot& run : plan_->runs)
            if (run.to > clock_.NowUtc())
                saved.runs.append({ToSecond(run.from), ToSecond(run.to)});
        saved.planPowerKw = planPowerKw_;
        saved.late = run_ == Run::Late;
    }
}

std::optional<ChargeLimit> Limit::SavedChoice(const SavedCharge& saved)
{
    if (saved.limit.isEmpty() && saved.end)
        return ChargeLimit{ChargeLimit::Kind::Minutes, 0, 0, {}};
    if (!saved.limit.isEmpty())
        return ParseChargeLimit(saved.limit);
    return std::nullopt;
}

bool Limit::TakeUp(const SavedCharge& saved)
{
    if (CountsDown()) {
        const std::optional<qint64> bootEnd =
            saved.bootId == clock_.BootId() ? saved.bootEndMs : std::nullopt;
        return saved.end && countdown_.Resume(*saved.end, bootEnd);
    }
    energy_ = EnergyCount::Resume(
        chosen_.kwh, EnergyCount::Saved{saved.baseline, saved.last, saved.added});
    counting_ = true;
    if (saved.deadline && saved.planPowerKw > 0) {
        ChargePlan plan;
        plan.deadline = *saved.deadline;
        plan.powerKw = saved.planPowerKw;
        for (const auto& [from, to] : saved.runs)
            plan.runs.append({from, to});
        SetPlan(plan);
        run_ = saved.late ? Run::Late : Run::Unknown;
    }
    return true;
}

// ---- An amount ready by a time ------------------------------------------------

void Limit::SetPlan(const ChargePlan& plan)
{
    plan_ = plan;
    planPowerKw_ = plan.powerKw;
    runIndex_ = 0;
    runSeenDue_ = false;
    ++planRevision_;
}

void Limit::Redraw(const QDateTime& now, double powerKw, const Replan& replan)
{
    const bool charging = run_ == Run::Charging;
    std::optional<PlanSlot> underWay;
    if (charging && runIndex_ < plan_->runs.size() && plan_->runs[runIndex_].from <= now &&
        now < plan_->runs[runIndex_].to)
        underWay = plan_->runs[runIndex_];
    SetPlan(replan(LeftKwh(), plan_->deadline, now, powerKw, underWay));
    // The run under way goes on: judged afresh from here.
    if (charging && !plan_->runs.isEmpty() && plan_->runs.first().from <= now)
        runFrom_ = RunMark{lastReadMs_, AddedKwh()};
}

double Limit::RedrawPowerKw() const
{
    const std::optional<double> given = DeliveredKw();
    return given && *given > 0 ? std::min(planPowerKw_, *given) : planPowerKw_;
}

std::optional<double> Limit::DeliveredKw() const
{
    if (!runFrom_ || lastReadMs_ - runFrom_->ms < PowerJudgedAfterMs)
        return std::nullopt;
    const double hours = double(lastReadMs_ - runFrom_->ms) / 3'600'000.0;
    return (AddedKwh() - runFrom_->addedKwh) / hours;
}

Limit::RunStep Limit::NextRun(Run run, const RunSituation& situation)
{
    if (run == Run::Late)
        return {Run::Late};
    if (situation.pastDeadline) {
        if (!situation.amountLeft)
            return {run, RunOrder::Finish};
        // Never a Start at or after the deadline: only a charging run goes on.
        if (run == Run::Charging)
            return {Run::Late, RunOrder::GoOnLate};
        return {run, RunOrder::Finish};
    }
    switch (run) {
    case Run::Unknown:
        return {Run::Unknown};
    case Run::Charging:
        return situation.due ? RunStep{Run::Charging} : RunStep{Run::Waiting, RunOrder::Pause};
    case Run::Waiting:
    case Run::Starting:
        if (!situation.due)
            return {Run::Waiting, run == Run::Starting ? RunOrder::Pause : RunOrder::None};
        // Sent again each tick until the charger takes it.
        if (situation.startQueued)
            return {run};
        return {Run::Starting, RunOrder::Start};
    case Run::Late:
        break;
    }
    return {run};
}

bool Limit::AdvancePlan(const QDateTime& now, const Replan& replan, QString& note)
{
    QList<PlanSlot>& runs = plan_->runs;
    while (runIndex_ < runs.size() && now >= runs[runIndex_].to) {
        if (!std::exchange(runSeenDue_, false)) {
            // No tick came while it was due: the computer slept or Tolvane
            // was closed. It runs its length from now.
            PlanSlot& missed = runs[runIndex_];
            missed = {now, now.addMSecs(missed.from.msecsTo(missed.to))};
            ++planRevision_;
            while (runIndex_ + 1 < runs.size() && runs[runIndex_ + 1].from <= missed.to) {
                missed.to = std::max(missed.to, runs[runIndex_ + 1].to);
                runs.removeAt(runIndex_ + 1);
            }
            note = LimitWords::tr("A planned charge was missed while the computer "
                                  "slept or Tolvane was closed; it starts now.");
            continue;
        }
        ++runIndex_;
        ++planRevision_;
        // What is left must fit the runs still planned; a redraw counts on
        // what this run really gave, when it gave less.
        if (LeftKwh() > PlannedKwh(runs.mid(runIndex_), now, planPowerKw_) + KwhTolerance)
            Redraw(now, RedrawPowerKw(), replan);
    }
    // Waiting for prices that have not come: drawn with what is known once
    // what is left could only just be charged by the deadline.
    if (plan_->waiting && plan_->decideBy.isValid() && now >= plan_->decideBy)
        Redraw(now, RedrawPowerKw(), replan);
    // A run that delivers less than planned: the plan is redrawn at the
    // power it really gives.
    const std::optional<double> delivered = DeliveredKw();
    if (runIndex_ < runs.size() && now >= runs[runIndex_].from && delivered && *delivered > 0 &&
        LeftKwh() > PlannedKwh(runs.mid(runIndex_), now, *delivered) * 1.1 + KwhTolerance)
        Redraw(now, *delivered, replan);
    if (runIndex_ < runs.size() && now >= runs[runIndex_].from) {
        runSeenDue_ = true;
        return true;
    }
    return false;
}

// Each tick: a Start while a run is due, sent again until the charger takes
// it (never after the deadline), a Stop through the guard at the run's end.
Limit::Decision Limit::FollowPlan(bool startQueued, const Replan& replan)
{
    if (!plan_)
        return {};
    const QDateTime now = clock_.NowUtc();
    const int revision = planRevision_;
    RunSituation situation;
    situation.pastDeadline = now >= plan_->deadline;
    situation.amountLeft = LeftKwh() > KwhTolerance;
    situation.startQueued = startQueued;
    Decision decision;
    if (run_ != Run::Late && !situation.pastDeadline)
        situation.due = AdvancePlan(now, replan, decision.note);
    const RunStep step = NextRun(run_, situation);
    run_ = step.run;
    if (run_ == Run::Waiting)
        runFrom_.reset();
    auto left = [this] { return LocalDecimal(FormatKwh(std::round(LeftKwh() * 10) / 10)); };
    switch (step.order) {
    case RunOrder::Finish:
        decision.command = Decision::Command::End;
        decision.note = !situation.amountLeft
            ? EndNote(false)
            : LimitWords::tr(
                  "Not ready by %1: %2 kWh still to add; the charger did not start in time.")
                  .arg(Hhmm(plan_->deadline), left());
        return decision;
    case RunOrder::GoOnLate:
        ++planRevision_;
        decision.note = LimitWords::tr("Not ready by %1: %2 kWh still to add; charging goes on.")
                            .arg(Hhmm(plan_->deadline), left());
        break;
    case RunOrder::Start:
        decision.command = Decision::Command::Start;
        break;
    case RunOrder::Pause:
        decision.command = Decision::Command::Pause;
        break;
    case RunOrder::None:
        break;
    }
    decision.tip = true;
    // Most ticks change nothing that is kept or listed.
    decision.changed = decision.command == Decision::Command::Start || planRevision_ != revision;
    return decision;
}

Limit::Decision Limit::FirstPoll(bool charging, bool startQueued, const Replan& replan)
{
    if (!plan_ || run_ != Run::Unknown)
        return {};
    run_ = Run::Waiting;
    if (charging)
        StartAccepted();
    const bool redraw =
        std::exchange(redrawAtFirstPoll_, false) && clock_.NowUtc() < plan_->deadline;
    if (redraw)
        Redraw(clock_.NowUtc(), RedrawPowerKw(), replan);
    Decision decision = FollowPlan(startQueued, replan);
    // The runs kept on disk are no longer the plan's.
    decision.changed = decision.changed || redraw;
    return decision;
}

void Limit::PollFailed()
{
    if (run_ == Run::Unknown)
        run_ = Run::Waiting;
}

Limit::Decision Limit::PricesArrived(bool startQueued, const Replan& replan)
{
    // At the amount the limit ends: nothing is left to plan.
    if (!plan_ || run_ == Run::Late || clock_.NowUtc() >= plan_->deadline ||
        LeftKwh() <= KwhTolerance)
        return {};
    // Whether it charges is not known before the first poll.
    if (run_ == Run::Unknown) {
        redrawAtFirstPoll_ = true;
        return {};
    }
    Redraw(clock_.NowUtc(), RedrawPowerKw(), replan);
    Decision decision = FollowPlan(startQueued, replan);
    decision.changed = true; // the runs kept on disk are no longer the plan's
    return decision;
}
