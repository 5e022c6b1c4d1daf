#include "Limit.h"

#include "Clock.h"
#include "charge/history/HistoryRecord.h"
#include "charge/limits/StopTime.h"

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
}

Limit::Figure Limit::Shown() const
{
    if (CannotCount())
        return {QStringLiteral("?"), Tone::Red, QStringLiteral("kWh left unknown")};
    if (energy_) {
        const double left = energy_->Left();
        return {EnergyLeftText(left), left > 0 ? Tone::Green : Tone::Red,
            EnergyLeftAccessibleName(left)};
    }
    const int minutes = countdown_.MinutesLeft();
    return {QString::number(minutes), minutes > 0 ? Tone::Green : Tone::Red,
        QStringLiteral("Minutes left %1").arg(minutes)};
}

QString Limit::Described() const
{
    switch (chosen_.kind) {
    case ChargeLimit::Kind::Minutes:
        return QStringLiteral("Charging stops at %1").arg(EndText());
    case ChargeLimit::Kind::ClockTime:
        return StopTimeTip(countdown_.End(), clock_.NowUtc());
    case ChargeLimit::Kind::Energy:
    case ChargeLimit::Kind::ReadyBy:
        break;
    }
    return QStringLiteral("Charging stops after %1 kWh").arg(FormatKwh(chosen_.kwh));
}

QString Limit::Left() const
{
    if (CannotCount())
        return QStringLiteral("? kWh");
    if (energy_)
        return EnergyLeftText(energy_->Left()) + QStringLiteral(" kWh");
    return QStringLiteral("%1 minutes").arg(countdown_.MinutesLeft());
}

QString Limit::Tip() const
{
    // What is left cannot be told while nothing counts: no estimate then.
    if (CannotCount())
        return QStringLiteral("The energy limit cannot count: %1. Charging stops in two minutes "
                              "unless counting resumes.")
            .arg(CannotCountReason());
    if (StartUnconfirmed())
        return QStringLiteral("Start not confirmed: %1. The limit counts once current flows.")
            .arg(startFailure_);
    if (energy_)
        return EnergyLimitTip(energy_->Target(), energy_->Added(),
            lastPower_ && *lastPower_ > 0 ? lastPower_ : std::nullopt,
            energy_->MissedWhileClosed());
    return Described();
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
        return QStringLiteral("%1 kWh added.").arg(energy_->Added(), 0, 'f', 1);
    case ChargeLimit::Kind::ClockTime:
        break;
    }
    const QString at = chosen_.clock.toString(QStringLiteral("HH:mm"));
    if (endedWhileClosed)
        return QStringLiteral("The stop time %1 passed while Tolvane was closed; stopped at %2.")
            .arg(at, clock_.NowUtc().toLocalTime().toString(QStringLiteral("HH:mm")));
    // A tick comes every five seconds while the machine is awake: an end
    // found this late passed while it slept.
    if (countdown_.End().msecsTo(clock_.NowUtc()) > 60000)
        return StopTimeLateNote(chosen_.clock, clock_.NowUtc());
    return QStringLiteral("Stop time %1 reached.").arg(at);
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
