#include "Limit.h"

#include "Clock.h"
#include "charge/history/HistoryRecord.h"
#include "charge/limits/StopTime.h"
#include "config/PlainNumber.h"
#include "service/RequestRunner.h"

#include <QLocale>

#include <cmath>

namespace {
// A run is judged on the power it delivers once it has run this long.
constexpr qint64 PowerJudgedAfterMs = 10 * 60000;
// Closer than this to the amount, a redraw would only plan a scrap.
constexpr double KwhTolerance = 0.01;

QString Hhmm(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// The limit's words, in the user's language.
struct TimedChargeText {
    Q_DECLARE_TR_FUNCTIONS(TimedChargeText)
};

QString Say(Wording wording, const char* text)
{
    return Phrase(wording, "TimedChargeText", text);
}

// kWh as the wording writes numbers: "3.4" for scripts, "3,4" in German.
QString Kwh(Wording wording, const QString& plain)
{
    return wording == Wording::Shown ? LocalDecimal(plain) : plain;
}
} // namespace

QString Limit::MinutesLeftName(int minutes)
{
    return TimedChargeText::tr("Minutes left %1").arg(minutes);
}

Limit::Limit(const ChargeLimit& chosen, const Clock& clock)
    : clock_(clock)
    , chosen_(chosen)
    , countdown_(clock)
{
}

void Limit::Begin()
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        countdown_.Start(chosen_.minutes);
        break;
    case ChargeLimit::Kind::ClockTime:
        countdown_.StartUntil(StopTime(chosen_.clock, clock_.NowUtc()));
        break;
    case ChargeLimit::Kind::Energy:
    case ChargeLimit::Kind::ReadyBy:
        energy_.emplace(chosen_.kwh);
        break;
    }
}

void Limit::StartAccepted()
{
    counting_ = true;
    startFailure_.clear();
    if (plan_ && !runConfirmedMs_)
        runConfirmedMs_ = clock_.SinceBootMs();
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

void Limit::Read(const QString& energy, const QString& power)
{
    if (!energy_ || !counting_)
        return;
    lastPower_ = MeterReading(power);
    energy_->Read(energy, lastPower_, clock_.SinceBootMs());
    // A run's power is judged from its first reading to its latest.
    lastReadMs_ = clock_.SinceBootMs();
    if (plan_ && runConfirmedMs_ && !runFrom_)
        runFrom_ = RunMark{lastReadMs_, AddedKwh()};
}

Limit::Figure Limit::Shown() const
{
    if (CannotCount())
        return {QStringLiteral("?"), Tone::Red, TimedChargeText::tr("kWh left unknown")};
    if (energy_) {
        const double left = energy_->Left();
        return {Kwh(Wording::Shown, EnergyLeftText(left)), left > 0 ? Tone::Green : Tone::Red,
            EnergyLeftAccessibleName(left)};
    }
    const int minutes = countdown_.MinutesLeft();
    return {
        QString::number(minutes), minutes > 0 ? Tone::Green : Tone::Red, MinutesLeftName(minutes)};
}

QString Limit::Described(Wording wording) const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        return Say(wording, QT_TRANSLATE_NOOP("TimedChargeText", "Charging stops at %1"))
            .arg(EndText());
    case ChargeLimit::Kind::ClockTime:
        return StopTimeTip(countdown_.End(), clock_.NowUtc(), wording);
    case ChargeLimit::Kind::ReadyBy:
        if (plan_)
            return PlanTip(wording);
        break;
    case ChargeLimit::Kind::Energy:
        break;
    }
    return Say(wording, QT_TRANSLATE_NOOP("TimedChargeText", "Charging stops after %1 kWh"))
        .arg(Kwh(wording, FormatKwh(chosen_.kwh)));
}

QString Limit::PlanTip(Wording wording) const
{
    if (late_)
        return Say(wording,
            QT_TRANSLATE_NOOP(
                "TimedChargeText", "Not ready by %1; charging goes on until the amount."))
            .arg(Hhmm(plan_->deadline));
    ChargePlan rest = *plan_;
    rest.runs = rest.runs.mid(run_);
    rest.cost.reset();
    if (!rest.runs.isEmpty() && rest.runs.first().from < clock_.NowUtc())
        rest.runs.first().from = clock_.NowUtc();
    return rest.runs.isEmpty() ? QString() : DescribePlan(rest, wording);
}

QString Limit::Left(Wording wording) const
{
    if (CannotCount())
        return QStringLiteral("? kWh");
    if (energy_)
        return Kwh(wording, EnergyLeftText(energy_->Left())) + QStringLiteral(" kWh");
    const int minutes = countdown_.MinutesLeft();
    // English keeps "1 minutes": scripts read the number and the unit.
    return wording == Wording::Shown ? TimedChargeText::tr("%n minutes", nullptr, minutes)
                                     : QStringLiteral("%1 minutes").arg(minutes);
}

QString Limit::Tip() const
{
    // What is left cannot be told while nothing counts: no estimate then.
    if (CannotCount())
        return TimedChargeText::tr("The energy limit cannot count: %1. Charging stops in two "
                                   "minutes unless counting resumes.")
            .arg(CannotCountReason());
    if (StartUnconfirmed())
        return TimedChargeText::tr("Start not confirmed: %1. The limit counts once current flows.")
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
    return countdown_.End().toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString Limit::EndNote(bool endedWhileClosed) const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        // The Stop guard words it from the end text.
        return {};
    case ChargeLimit::Kind::Energy:
    case ChargeLimit::Kind::ReadyBy:
        return TimedChargeText::tr("%1 kWh added.")
            .arg(QLocale().toString(energy_->Added(), 'f', 1));
    case ChargeLimit::Kind::ClockTime:
        break;
    }
    const QString at = chosen_.clock.toString(QStringLiteral("HH:mm"));
    if (endedWhileClosed)
        return TimedChargeText::tr(
            "The stop time %1 passed while Tolvane was closed; stopped at %2.")
            .arg(at, clock_.NowUtc().toLocalTime().toString(QStringLiteral("HH:mm")));
    // A tick comes every five seconds while the machine is awake: an end
    // found this late passed while it slept.
    if (countdown_.End().msecsTo(clock_.NowUtc()) > 60000)
        return StopTimeLateNote(chosen_.clock, clock_.NowUtc());
    return TimedChargeText::tr("Stop time %1 reached.").arg(at);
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

QString Limit::SavedName() const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Energy:
        return QStringLiteral("%1 kWh").arg(FormatKwh(chosen_.kwh));
    case ChargeLimit::Kind::ClockTime:
        return chosen_.clock.toString(QStringLiteral("HH:mm"));
    case ChargeLimit::Kind::ReadyBy:
        return QStringLiteral("%1 kWh by %2")
            .arg(FormatKwh(chosen_.kwh), chosen_.clock.toString(QStringLiteral("HH:mm")));
    case ChargeLimit::Kind::Minutes:
        break;
    }
    return {};
}

std::optional<EnergyCount::Saved> Limit::SavedCount() const
{
    return energy_ ? std::optional(energy_->Save()) : std::nullopt;
}

bool Limit::Resume(const QDateTime& end, std::optional<qint64> bootEndMs)
{
    return countdown_.Resume(end, bootEndMs);
}

void Limit::ResumeCount(const EnergyCount::Saved& saved)
{
    energy_ = EnergyCount::Resume(chosen_.kwh, saved);
    counting_ = true;
}

// ---- An amount ready by a time ------------------------------------------------

void Limit::SetPlan(const ChargePlan& plan)
{
    plan_ = plan;
    planPowerKw_ = plan.powerKw;
    run_ = 0;
    runEntered_ = false;
    ++planRevision_;
}

void Limit::ResumePlan(const ChargePlan& plan, bool late)
{
    SetPlan(plan);
    late_ = late;
}

void Limit::RunStopped()
{
    runAsked_ = false;
    runConfirmedMs_.reset();
    runFrom_.reset();
}

void Limit::Redraw(const QDateTime& now, double powerKw, const Replan& replan)
{
    const bool charging = RunConfirmed();
    SetPlan(replan(LeftKwh(), powerKw));
    // The run under way goes on: judged afresh from here.
    if (charging && !plan_->runs.isEmpty() && plan_->runs.first().from <= now)
        runFrom_ = RunMark{lastReadMs_, AddedKwh()};
}

std::optional<double> Limit::DeliveredKw() const
{
    if (!runFrom_ || lastReadMs_ - runFrom_->ms < PowerJudgedAfterMs)
        return std::nullopt;
    const double hours = double(lastReadMs_ - runFrom_->ms) / 3'600'000.0;
    return (AddedKwh() - runFrom_->addedKwh) / hours;
}

Limit::PlanStep Limit::PlanAt(const QDateTime& now, const Replan& replan)
{
    PlanStep step;
    if (late_) {
        step.charge = true;
        return step;
    }
    if (now >= plan_->deadline && LeftKwh() <= KwhTolerance) {
        step.giveUp = true;
        step.note = EndNote(false);
        return step;
    }
    if (now >= plan_->deadline) {
        const QString left = LocalDecimal(FormatKwh(std::round(LeftKwh() * 10) / 10));
        if (RunConfirmed()) {
            late_ = true;
            ++planRevision_;
            step.charge = true;
            step.note =
                TimedChargeText::tr("Not ready by %1: %2 kWh still to add; charging goes on.")
                    .arg(Hhmm(plan_->deadline), left);
        } else {
            step.giveUp = true;
            step.note = TimedChargeText::tr("Not ready by %1: %2 kWh still to add; the charger "
                                            "did not start in time.")
                            .arg(Hhmm(plan_->deadline), left);
        }
        return step;
    }
    QList<PlanSlot>& runs = plan_->runs;
    while (run_ < runs.size() && now >= runs[run_].to) {
        if (!std::exchange(runEntered_, false)) {
            // No tick came while it was due: the computer slept or Tolvane
            // was closed. It runs its length from now.
            PlanSlot& missed = runs[run_];
            missed = {now, now.addMSecs(missed.from.msecsTo(missed.to))};
            ++planRevision_;
            while (run_ + 1 < runs.size() && runs[run_ + 1].from <= missed.to) {
                missed.to = std::max(missed.to, runs[run_ + 1].to);
                runs.removeAt(run_ + 1);
            }
            step.note = TimedChargeText::tr("A planned charge was missed while the computer "
                                            "slept or Tolvane was closed; it starts now.");
            continue;
        }
        ++run_;
        ++planRevision_;
        // What is left must fit the runs still planned; a redraw counts on
        // what this run really gave, when it gave less.
        double power = planPowerKw_;
        if (const std::optional<double> given = DeliveredKw(); given && *given > 0)
            power = std::min(power, *given);
        if (LeftKwh() > PlannedKwh(runs.mid(run_), now, planPowerKw_) + KwhTolerance)
            Redraw(now, power, replan);
    }
    // A run that delivers less than planned: the plan is redrawn at the
    // power it really gives.
    const std::optional<double> delivered = DeliveredKw();
    if (run_ < runs.size() && now >= runs[run_].from && delivered && *delivered > 0 &&
        LeftKwh() > PlannedKwh(runs.mid(run_), now, *delivered) * 1.1 + KwhTolerance)
        Redraw(now, *delivered, replan);
    if (run_ < runs.size() && now >= runs[run_].from) {
        runEntered_ = true;
        step.charge = true;
    }
    return step;
}
