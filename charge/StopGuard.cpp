/*
 * Sees a Stop through until the charger takes it, then watches whether charging really ends. Begin
 * owes and sends the Stop, Tick repeats it after a failure, and an accepted answer moves on to
 * watching. Up to two complete polls then lead back to idle, or to one extra Stop when both still
 * show charging. It acts only when fed ticks, answers and polls from outside.
 */
#include "StopGuard.h"

#include "Clock.h"
#include "CommandQueue.h"
#include "Notes.h"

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
    case Cause::PlanPause:
        return QStringLiteral("plan-pause");
    }
    return {};
}

// Searches by CauseName, so both directions share one spelling; a new cause must also join this
// list. Unknown names give nullopt.
std::optional<StopGuard::Cause> StopGuard::CauseFromName(const QString& name)
{
    for (Cause cause : {Cause::Button, Cause::LimitEnd, Cause::EndedWhileClosed, Cause::PlanPause})
        if (CauseName(cause) == name)
            return cause;
    return std::nullopt;
}

// A Begin while another Stop is owed replaces it: target, cause, failure and the 30 seconds all
// start over.
void StopGuard::Begin(const Charger& charger, Cause cause, const QString& endText, bool earlierRun,
    const QString& note)
{
    earlierRun_ = earlierRun;
    note_ = note;
    phase_ = Phase::Owed;
    target_ = charger;
    cause_ = cause;
    endText_ = endText;
    firstSentMs_ = clock_.SinceBootMs();
    failure_.clear();
    failureNotified_ = false;
    Send();
    emit Changed();
}

// Does not take back a Stop already handed to the queue; its answer is ignored, as the phase is no
// longer Owed.
void StopGuard::Dismiss()
{
    const bool was = phase_ != Phase::Idle;
    phase_ = Phase::Idle;
    endText_.clear();
    if (was)
        emit Changed();
}

// The next repeat then carries the new PIN; a Stop owed to another charger keeps its own.
void StopGuard::UpdatePin(const Charger& charger)
{
    if (target_.id == charger.id)
        target_.pin = charger.pin;
}

void StopGuard::Send()
{
    // Tick may come here again while a Stop is still queued; this keeps it from being queued
    // twice.
    if (!commands_.Has(Command::Stop, target_))
        commands_.Send(Command::Stop, target_);
}

void StopGuard::Tick()
{
    if (phase_ != Phase::Owed)
        return;
    // First sent at 5,000 ms, the failure is told at the first tick from 35,000 ms on, and only if
    // an answer gave a reason.
    if (clock_.SinceBootMs() - firstSentMs_ >= StopFailureNoticeMs)
        TellFailure();
    // Sent again at the next poll tick, not at once: a service that
    // refuses must not be flooded.
    if (!failure_.isEmpty())
        Send();
}

void StopGuard::TellFailure()
{
    if (failureNotified_ || phase_ != Phase::Owed || failure_.isEmpty())
        return;
    // Once for each Begin; Answered also uses it to tell the desktop that the Stop got through
    // after all.
    failureNotified_ = true;
    notes_.Notify(Notes::Topic::Stop, tr("Charging could not be stopped"),
        tr("Stop failed: %1. Tolvane keeps trying.").arg(ShownReason(failure_)));
}

void StopGuard::Answered(const ServiceAnswer& answer)
{
    if (phase_ != Phase::Owed)
        return;
    // The phase stays Owed, and the reason kept here is what makes Tick send again.
    if (!answer.ok) {
        failure_ = answer.reason;
        emit Changed();
        emit Refused(failure_);
        return;
    }
    const bool toldFailure = failureNotified_;
    phase_ = Phase::Watching;
    pollsToWatch_ = 2;
    chargingPolls_ = 0;
    // The first text that applies wins: the given note, the timer's end, a Stop left from an
    // earlier run, then relief after a told failure. A Stop by button that works at once, with
    // none of these, says nothing.
    if (!note_.isEmpty()) {
        notes_.Notify(Notes::Topic::Stop, tr("Charging stopped"), note_);
    } else if (!endText_.isEmpty()) {
        QString body = tr("The timer ran out at %1").arg(endText_);
        if (cause_ == Cause::EndedWhileClosed)
            body += tr(", while Tolvane was closed.");
        else if (!lastEnergy_.isEmpty())
            body += tr(". Energy: %1 kWh.").arg(lastEnergy_);
        else
            body += u'.';
        notes_.Notify(Notes::Topic::Stop, tr("Charging stopped"), body);
    } else if (earlierRun_) {
        notes_.Notify(Notes::Topic::Stop, tr("Charging stopped"),
            tr("The Stop Tolvane could not deliver before it closed has been taken."));
    } else if (toldFailure) {
        notes_.Notify(Notes::Topic::Stop, tr("Charging stopped"), QString());
    }
    endText_.clear();
    note_.clear();
    emit Changed();
    emit Confirmed();
}

void StopGuard::PollCompleted(const PollTexts& poll)
{
    // The readings as counted, whatever their length on the strip.
    if (IsNumber(poll.Reading(PollTexts::Energy)))
        lastEnergy_ = poll.Reading(PollTexts::Energy);
    const bool charging = poll.Charging();
    // Charging() is also false when readings failed, so the warning is lifted only once current
    // and power both read as numbers and neither is above zero.
    if (phase_ == Phase::StillCharging) {
        if (!charging && SignedReading(poll.Reading(PollTexts::Current)) &&
            SignedReading(poll.Reading(PollTexts::Power))) {
            phase_ = Phase::Idle;
            emit Changed();
        }
        return;
    }
    if (phase_ != Phase::Watching)
        return;
    // Starting from 2 polls to watch, a first charging poll leaves 1 with a count of 1, and the
    // guard waits. A second makes the count 2 and goes on to the extra Stop. A poll that shows no
    // charging ends the watch.
    --pollsToWatch_;
    if (charging)
        ++chargingPolls_;
    if (!charging || (chargingPolls_ < 2 && pollsToWatch_ == 0)) {
        phase_ = Phase::Idle;
        emit Changed();
        return;
    }
    if (chargingPolls_ < 2)
        return;
    // Answered, yet still charging: one more Stop, and no more after it.
    phase_ = Phase::StillCharging;
    const QString& current = poll[PollTexts::Current];
    notes_.Notify(Notes::Topic::StillCharging, tr("Still charging after Stop"),
        AboveZero(current) ? tr("Current %1 A.").arg(current)
                           : tr("Power %1 kW.").arg(poll[PollTexts::Power]));
    // Sent in phase StillCharging, where Tick repeats nothing and Answered ignores the reply, so
    // it stays a single attempt.
    Send();
    emit Changed();
}
