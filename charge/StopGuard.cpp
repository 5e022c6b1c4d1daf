#include "StopGuard.h"

#include "Clock.h"
#include "CommandQueue.h"
#include "Notifier.h"

namespace {
// A Stop unconfirmed this long is told to the desktop.
constexpr qint64 StopFailureNoticeMs = 30000;
} // namespace

StopGuard::StopGuard(const Clock& clock, CommandQueue& commands, Notes& notes, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , commands_(commands)
    , notes_(notes)
{
}

QString StopGuard::CauseName(Cause cause)
{
    switch (cause) {
    case Cause::Button:
        return QStringLiteral("button");
    case Cause::LimitEnd:
        return QStringLiteral("limit");
    case Cause::EndedWhileClosed:
        return QStringLiteral("closed");
    }
    return {};
}

std::optional<StopGuard::Cause> StopGuard::CauseFromName(const QString& name)
{
    for (Cause cause : {Cause::Button, Cause::LimitEnd, Cause::EndedWhileClosed})
        if (CauseName(cause) == name)
            return cause;
    return std::nullopt;
}

void StopGuard::Ask(const Charger& charger, Cause cause, const QString& endText, bool earlierRun,
    const QString& note)
{
    earlierRun_ = earlierRun;
    note_ = note;
    unconfirmed_ = true;
    target_ = charger;
    cause_ = cause;
    endText_ = endText;
    firstSentMs_ = clock_.SinceBootMs();
    reason_.clear();
    failureNotified_ = false;
    pollsToWatch_ = 0;
    chargingPolls_ = 0;
    stillCharging_ = false;
    Send();
    emit Changed();
}

void StopGuard::Dismiss(const Charger& charger)
{
    if (target_.id != charger.id)
        return;
    const bool was = unconfirmed_ || stillCharging_ || pollsToWatch_ > 0;
    unconfirmed_ = false;
    stillCharging_ = false;
    pollsToWatch_ = 0;
    endText_.clear();
    if (was)
        emit Changed();
}

void StopGuard::UpdatePin(const Charger& charger)
{
    if (target_.id == charger.id)
        target_.pin = charger.pin;
}

void StopGuard::Send()
{
    if (!commands_.Has(Command::Stop, target_))
        commands_.Send(Command::Stop, target_);
}

void StopGuard::Tick()
{
    if (!unconfirmed_)
        return;
    if (clock_.SinceBootMs() - firstSentMs_ >= StopFailureNoticeMs)
        TellFailure();
    // Sent again at the next poll tick, not at once: a service that
    // refuses must not be flooded.
    if (!reason_.isEmpty())
        Send();
}

void StopGuard::TellFailure()
{
    if (failureNotified_ || !unconfirmed_ || reason_.isEmpty())
        return;
    failureNotified_ = true;
    notes_.Notify(Notes::Topic::Stop, QStringLiteral("Charging could not be stopped"),
        QStringLiteral("Stop failed: %1. Tolvane keeps trying.").arg(reason_));
}

void StopGuard::Answered(const Charger& charger, const ServiceAnswer& answer)
{
    if (!unconfirmed_ || charger.id != target_.id)
        return;
    if (!answer.ok) {
        reason_ = answer.reason;
        emit Changed();
        emit Refused(reason_);
        return;
    }
    const bool toldFailure = failureNotified_;
    unconfirmed_ = false;
    if (!stillCharging_) {
        pollsToWatch_ = 2;
        chargingPolls_ = 0;
    }
    if (!note_.isEmpty()) {
        notes_.Notify(Notes::Topic::Stop, QStringLiteral("Charging stopped"), note_);
    } else if (!endText_.isEmpty()) {
        QString body = QStringLiteral("The timer ran out at %1").arg(endText_);
        if (cause_ == Cause::EndedWhileClosed)
            body += QStringLiteral(", while Tolvane was closed.");
        else if (!lastEnergy_.isEmpty() && lastEnergyOf_ == target_.id)
            body += QStringLiteral(". Energy: %1 kWh.").arg(lastEnergy_);
        else
            body += u'.';
        notes_.Notify(Notes::Topic::Stop, QStringLiteral("Charging stopped"), body);
    } else if (earlierRun_) {
        notes_.Notify(Notes::Topic::Stop, QStringLiteral("Charging stopped"),
            QStringLiteral("The Stop Tolvane could not deliver before it closed has been taken."));
    } else if (toldFailure) {
        notes_.Notify(Notes::Topic::Stop, QStringLiteral("Charging stopped"), QString());
    }
    endText_.clear();
    note_.clear();
    emit Changed();
    emit Confirmed();
}

void StopGuard::PollCompleted(const Charger& charger, const PollTexts& poll)
{
    if (IsNumber(poll[PollTexts::Energy])) {
        lastEnergy_ = poll[PollTexts::Energy];
        lastEnergyOf_ = charger.id;
    }
    // Readings of another charger say nothing of this one.
    if (charger.id != target_.id)
        return;
    const bool charging = poll.Charging();
    if (stillCharging_ && !charging && IsNumber(poll[PollTexts::Current]) &&
        IsNumber(poll[PollTexts::Power])) {
        stillCharging_ = false;
        emit Changed();
    }
    if (pollsToWatch_ == 0)
        return;
    --pollsToWatch_;
    if (!charging) {
        pollsToWatch_ = 0;
        return;
    }
    if (++chargingPolls_ < 2)
        return;
    // Answered, yet still charging: one more Stop, and no more after it.
    pollsToWatch_ = 0;
    stillCharging_ = true;
    const QString& current = poll[PollTexts::Current];
    notes_.Notify(Notes::Topic::StillCharging, QStringLiteral("Still charging after Stop"),
        AboveZero(current) ? QStringLiteral("Current %1 A.").arg(current)
                           : QStringLiteral("Power %1 kW.").arg(poll[PollTexts::Power]));
    Send();
    emit Changed();
}
