/*
 * Runs the charging of one charger: its polls, its Start and Stop commands, an optional limit, and
 * the watch over a Stop until it is confirmed. Each finished poll goes to the limit first, then to
 * the history, then to the stop guard. The limit answers with decisions, which Carry turns into a
 * Start, a pause or the limit's end. Stops go through the guard, whose confirmation comes back as
 * a signal that settles the limit and the history. Polls and ticks have to be called from outside.
 * A step may end or drop the limit, so limit_ is tested again after it.
 */
#include "Charge.h"
#include "base/ClockText.h"

#include "Clock.h"
#include "Notes.h"
#include "ReadingPoll.h"
#include "base/ErrorReport.h"
#include "charge/history/ChargeHistory.h"
#include "config/CountdownFile.h"
#include "service/RequestRunner.h"

#include <QTime>

#include <utility>

namespace {
// Readings failing this long during a limit are told to the desktop.
constexpr qint64 UnreachableNoticeMs = 60000;

// A command's outcome: English for --status and its JSON, or as shown.
QString Outcome(Wording wording, Command command, const ServiceAnswer& answer, const QString& at)
{
    const bool start = command == Command::Start;
    if (answer.ok)
        return Phrase(wording, "Charge",
            start ? QT_TRANSLATE_NOOP("Charge", "Start accepted at %1")
                  : QT_TRANSLATE_NOOP("Charge", "Stop accepted at %1"))
            .arg(at);
    const QString reason = wording == Wording::Shown ? ShownReason(answer.reason) : answer.reason;
    // Both values go in with one arg call, so a "%1" that happens to stand in the reason is left
    // as it is.
    return Phrase(wording, "Charge",
        start ? QT_TRANSLATE_NOOP("Charge", "Start failed at %1: %2")
              : QT_TRANSLATE_NOOP("Charge", "Stop failed at %1: %2"))
        .arg(at, reason);
}

} // namespace

// The guard receives the command queue by reference, so commands_ must be initialised before
// guard_. The history may be null, and its uses here test for that.
Charge::Charge(const Charger& charger, const Clock& clock, Transport& transport, Notes& notes,
    ChargeHistory* history, QObject* parent)
    : QObject(parent)
    , charger_(charger)
    , clock_(clock)
    , notes_(notes)
    , history_(history)
    , commands_(new CommandQueue(
          transport,
          [this](Command command, const Charger&, const ServiceAnswer& answer) {
              ErrorReport::Guard([&] { CommandFinished(command, answer); });
          },
          this))
    , poll_(new ReadingPoll(transport, this))
    , guard_(new StopGuard(clock, *commands_, notes, this))
    , idle_(clock)
{
    // Slots run in the order they were connected: listeners get the new text with ReadingShown
    // before readings_ holds it.
    connect(poll_, &ReadingPoll::Shown, this, &Charge::ReadingShown);
    connect(poll_, &ReadingPoll::Shown, this,
        [this](int step, const QString& text) { readings_.at(std::size_t(step)) = text; });
    connect(poll_, &ReadingPoll::Answered, this, &Charge::WatchReachability);
    connect(poll_, &ReadingPoll::Completed, this,
        [this](const Charger&, const PollTexts& poll) { TakeReadings(poll); });
    connect(guard_, &StopGuard::Changed, this, [this] {
        UpdateFigureTip();
        emit Changed();
    });
    connect(guard_, &StopGuard::Confirmed, this, [this] {
        // StopClicked covers the button and also an owed Stop with no limit left to ask. A plan's
        // pause leaves the limit's phase alone, because the plan goes on after it. Otherwise the
        // limit names the reason and is done.
        EndReason why = EndReason::StopClicked;
        if (guard_->Why() == StopGuard::Cause::PlanPause) {
            why = EndReason::PlanPause;
        } else if (limit_ && guard_->Why() != StopGuard::Cause::Button) {
            why = limit_->Ending();
            limit_->SetState(Limit::Phase::Done);
        }
        if (history_)
            history_->StopConfirmed(charger_.id, why, clock_.NowUtc());
        emit StopConfirmed();
        emit Changed();
    });
    connect(guard_, &StopGuard::Refused, this, &Charge::StopRefused);
    connect(commands_, &CommandQueue::Idle, this, &Charge::CommandsIdle);
    connect(commands_, &CommandQueue::Idle, this, &Charge::Changed);
}

// Children left to QObject are deleted after this class's members are gone. The command callback
// captures this object, so a late answer would then reach destroyed members; deleting the queue
// here lets it still find them.
Charge::~Charge()
{
    // Requests still under way end here with "cancelled"; nobody is left to
    // hear their answers.
    delete commands_;
    delete poll_;
}

void Charge::SetPin(const QString& pin)
{
    charger_.pin = pin;
    // The guard was handed the charger when its Stop began, so it has to be told the new PIN
    // separately. The queue is released only if AwaitPin held it, and then with the charger that
    // carries the new PIN.
    guard_->UpdatePin(charger_);
    if (std::exchange(pinPending_, false)) {
        commands_->Release(charger_);
        emit Changed();
    }
}

// From here until SetPin, commands wait in the queue, Poll does nothing and Owes stays true.
void Charge::AwaitPin()
{
    pinPending_ = true;
    commands_->Hold();
}

// Gives up whatever would start the charger and lets the rest go out with an empty PIN. The queued
// Start and the limit must go first, because SetPin releases the queue and would send a Start
// still in it. Returns whether there was anything to give up.
bool Charge::StartsWithoutPin()
{
    bool dropped = commands_->Drop(Command::Start);
    if (limit_) {
        DropLimit();
        ShowPlain();
        dropped = true;
    }
    SetPin(QString());
    return dropped;
}

// ---- Readings ---------------------------------------------------------------

void Charge::Poll()
{
    if (!poll_->Running() && !pinPending_)
        poll_->Start(charger_);
}

bool Charge::PollRunning() const
{
    return poll_->Running();
}

void Charge::CancelPoll()
{
    poll_->Cancel();
}

void Charge::Tick()
{
    // The limit goes before the guard: if it ends on this tick, the guard has already begun its
    // Stop when its own tick comes.
    if (LimitRunning())
        Carry(limit_->PollTicked(shownMinutes_, StartQueued(), Replanning()));
    guard_->Tick();
}

void Charge::MinuteTick()
{
    if (LimitRunning())
        Carry(limit_->MinuteTicked(shownMinutes_));
}

// Each step asks again whether the limit runs, since the one before may have ended it.
// WatchForFlow may also accept the Start, so that the limit can begin counting with this very
// poll.
void Charge::TakeReadings(const PollTexts& poll)
{
    if (LimitRunning())
        Carry(limit_->FirstPoll(poll.Charging(), StartQueued(), Replanning()));
    if (LimitRunning() && limit_->StartUnconfirmed())
        WatchForFlow(poll);
    if (LimitRunning() && limit_->CountsReadings()) {
        limit_->Read(poll.Reading(PollTexts::Energy), poll.Reading(PollTexts::Power));
        WatchCounting();
        if (LimitRunning())
            Carry(limit_->Checked(false, shownMinutes_));
    }
    if (history_) {
        auto number = [&poll](PollTexts::Step step) { return SignedReading(poll.Reading(step)); };
        history_->PollCompleted(charger_.id,
            PollSample{clock_.NowUtc(), number(PollTexts::Current), number(PollTexts::Power),
                MeterReading(poll.Reading(PollTexts::Energy))});
    }
    // The guard comes after the history: if this poll confirms a Stop, the history is told so at
    // once, and by then it has the poll's sample.
    guard_->PollCompleted(poll);
    emit PollCompleted();
}

// A Start whose answer failed may have started the charger all the same:
// two polls in a row reading current say it did, and the limit counts from
// the first of them.
void Charge::WatchForFlow(const PollTexts& poll)
{
    const std::optional<PollTexts> first = flow_.Read(poll, poll.Charging());
    if (!first)
        return;
    limit_->StartAccepted();
    // The limit gets the earlier of the two polls here and the current one straight after in
    // TakeReadings. With the meter at 100.00 and then 100.02 kWh, it has seen both ends of the
    // 0.02 drawn in between.
    limit_->Read(first->Reading(PollTexts::Energy), first->Reading(PollTexts::Power));
    UpdateFigureTip();
}

// An energy limit that cannot count cannot keep the user's cap: it says so
// at once, and stops the charge if counting has not resumed two minutes on.
void Charge::WatchCounting()
{
    constexpr qint64 StopAfterMs = 2 * 60000;
    if (!limit_->CannotCount()) {
        cannotCountSinceMs_.reset();
        return;
    }
    const qint64 now = clock_.SinceBootMs();
    if (!cannotCountSinceMs_)
        cannotCountSinceMs_ = now;
    // The flag is cleared by StartLimit and not when counting resumes, so one limit gives this
    // notice once, however often counting fails.
    if (!std::exchange(cannotCountTold_, true))
        notes_.Notify(Notes::Topic::Charging, tr("The energy limit cannot count"),
            limit_->CannotCountReason() + u'.');
    // Checked on completed polls: if counting first failed at 10000 ms, a poll at 129999 does
    // nothing and the next one from 130000 on ends the limit.
    if (now - *cannotCountSinceMs_ >= StopAfterMs)
        EndLimit(StopGuard::Cause::LimitEnd,
            tr("The energy limit could not count for two minutes (%1); charging was stopped.")
                .arg(limit_->CannotCountReason()));
}

void Charge::WatchReachability(const ServiceAnswer& answer)
{
    if (answer.ok) {
        failingSinceMs_.reset();
        if (unreachableNotified_) {
            unreachableNotified_ = false;
            notes_.Notify(Notes::Topic::Reachability, tr("Charger reachable again"), QString());
        }
        return;
    }
    failingReason_ = answer.reason;
    if (limit_)
        limit_->PollFailed();
    // Failures without a running limit do not add up, so the minute starts with the first failure
    // during one. The notified flag is kept, so a charger reported unreachable is still reported
    // back after its limit is gone.
    if (!LimitRunning()) {
        failingSinceMs_.reset();
        return;
    }
    const qint64 now = clock_.SinceBootMs();
    if (!failingSinceMs_)
        failingSinceMs_ = now;
    // Tested when an answer fails: failing since 5000 ms, the notice goes out with the first
    // failure at 65000 or later, and once until a reading succeeds.
    if (!unreachableNotified_ && now - *failingSinceMs_ >= UnreachableNoticeMs) {
        unreachableNotified_ = true;
        notes_.Notify(Notes::Topic::Reachability, tr("Charger unreachable"),
            tr("The timed charge cannot be watched: %1.").arg(ShownReason(failingReason_)));
    }
}

// ---- Commands ---------------------------------------------------------------

void Charge::Start()
{
    // A Start by hand means charging without a limit.
    if (limit_) {
        DropLimit();
        ShowPlain();
    }
    SendStart();
    emit Changed();
}

// Leaves limit_ alone, so a plan can start the charger through it and keep its limit; Start by
// hand drops the limit itself.
void Charge::SendStart()
{
    // Starting again ends the guard over an earlier Stop.
    guard_->Dismiss();
    notice_.clear();
    UpdateFigureTip();
    commands_->Send(Command::Start, charger_);
}

void Charge::DropLimit()
{
    limit_.reset();
}

void Charge::Stop()
{
    ShowPlain();
    // The limit must be gone before the guard begins, or its plan could start the charger again
    // after a Stop by hand.
    DropLimit();
    guard_->Begin(charger_, StopGuard::Cause::Button);
    UpdateFigureTip();
}

void Charge::CommandFinished(Command command, const ServiceAnswer& answer)
{
    const QString at = NowText();
    // Kept in English whatever the language shown; the signal below carries the same outcome, with
    // the same time, in the user's wording.
    lastOutcome_ = Outcome(Wording::English, command, answer, at);
    if (command == Command::Start && LimitRunning()) {
        if (answer.ok)
            limit_->StartAccepted();
        else
            limit_->StartFailed(answer.reason);
        UpdateFigureTip();
    }
    if (command == Command::Start && answer.ok && history_)
        history_->StartAccepted(charger_.id, clock_.NowUtc());
    emit CommandAnswered(command, answer.ok, Outcome(Wording::Shown, command, answer, at));
    if (command == Command::Stop)
        guard_->Answered(answer);
}

// ---- Limits -----------------------------------------------------------------

void Charge::StartLimit(const ChargeLimit& limit, const QString& typed)
{
    DropLimit();
    if (Limit::StartsAtOnce(limit))
        SendStart();
    limit_.emplace(limit, clock_);
    limit_->Begin(PlanDrawing());
    // These belong to the previous limit. Left over, an old poll could count as the first of two
    // with current, and an old failure could end the new limit too early.
    flow_.Reset();
    cannotCountSinceMs_.reset();
    cannotCountTold_ = false;
    if (limit_->ShowsTypedFirst()) {
        // Until the first tick the figure shows the field as typed.
        emit FigureShown(typed, FigureTone::Keep, QString());
        // ShowLimit would have set this. It is skipped here, and the ticks hand shownMinutes_ to
        // the limit, so it must not keep the value of an earlier one.
        shownMinutes_ = limit_->MinutesLeft();
    } else {
        ShowLimit();
    }
    UpdateFigureTip();
    Carry(limit_->FollowPlan(StartQueued(), Replanning()));
    emit Changed();
}

bool Charge::StartQueued() const
{
    return commands_->Has(Command::Start, charger_);
}

Limit::Draw Charge::PlanDrawing() const
{
    // Market and time are read when the function is called, not when it is made. It captures this
    // object and must not outlive it.
    return [this](const ChargeLimit& chosen) {
        if (market_)
            return DrawPlan(history_, charger_.id, chosen, clock_.NowUtc(), *market_);
        return DrawPlan(history_, charger_.id, chosen, clock_.NowUtc());
    };
}

Limit::Replan Charge::Replanning() const
{
    return [this](double kwh, const QDateTime& deadline, const QDateTime& now, double powerKw,
               const std::optional<PlanSlot>& underWay) {
        const QList<DatedTariff> tariffs = history_ ? history_->Tariffs() : QList<DatedTariff>();
        // Without market prices the plan comes from the tariffs alone, and the slot under way
        // plays no part. With them the plan is redrawn around that slot; the previous plan passed
        // along holds nothing but the deadline.
        if (!market_ || !market_->prices)
            return PlanCharge(kwh, deadline, now, powerKw, tariffs);
        ChargePlan previous;
        previous.deadline = deadline;
        return RedrawPlan(previous, underWay, kwh, now, powerKw, tariffs,
            PricesFor(*market_, charger_.id, now, deadline, tariffs));
    };
}

void Charge::PricesArrived()
{
    if (limit_ && limit_->Running())
        Carry(limit_->PricesArrived(StartQueued(), Replanning()));
}

void Charge::Carry(const Limit::Decision& decision)
{
    using Do = Limit::Decision::Command;
    // EndLimit shows its own figure and emits Changed, so nothing else of the decision is carried
    // out. In the other cases the command comes before figure and tip, which then show the state
    // it left. Changed takes precedence over SaveDue.
    if (decision.command == Do::End) {
        EndLimit(StopGuard::Cause::LimitEnd, decision.note);
        return;
    }
    if (!decision.note.isEmpty())
        notes_.Notify(Notes::Topic::Charging, tr("Ready by a time"), decision.note);
    if (decision.command == Do::Start)
        SendStart();
    else if (decision.command == Do::Pause)
        guard_->Begin(charger_, StopGuard::Cause::PlanPause);
    if (decision.figure)
        ShowLimit();
    if (decision.tip)
        UpdateFigureTip();
    if (decision.changed)
        emit Changed();
    else if (decision.saveOnly)
        emit SaveDue();
}

void Charge::EndLimit(StopGuard::Cause cause, const QString& replacement)
{
    const bool whileClosed = cause == StopGuard::Cause::EndedWhileClosed;
    // Needs a limit. The texts are fetched before the guard begins, because its signals run other
    // code and limit_ may be gone afterwards; that is also why it is tested again below.
    const QString note = replacement.isEmpty() ? limit_->EndNote(whileClosed) : replacement;
    const QString endText = limit_->EndText();
    limit_->SetState(Limit::Phase::Reached);
    ShowPlain();
    guard_->Begin(charger_, cause, endText, false, note);
    // If the Stop was confirmed within Begin, the Confirmed handler has already set the limit to
    // Done, and this must not overwrite it.
    if (limit_ && guard_->Unconfirmed())
        limit_->SetState(Limit::Phase::StopOwed);
    if (limit_)
        ShowLimit();
    emit Changed();
}

void Charge::ShowLimit()
{
    const Limit::Figure figure = limit_->Shown();
    emit FigureShown(figure.text, figure.tone, figure.accessibleName);
    // A figure without minutes leaves shownMinutes_ at the last number shown.
    if (figure.minutes) {
        shownMinutes_ = *figure.minutes;
        emit MinutesLeftShown(*figure.minutes);
    }
}

void Charge::ShowPlain()
{
    emit FigureShown(QStringLiteral("0"), FigureTone::Plain, QString());
}

void Charge::ShowFigure()
{
    if (limit_)
        ShowLimit();
    else
        ShowPlain();
    UpdateFigureTip();
}

void Charge::UpdateFigureTip()
{
    QString tip;
    // The first match wins. An unconfirmed Stop that has not failed yet falls through to the texts
    // below, and the notice from StopToBeSafe shows when nothing else has a say.
    if (guard_->Unconfirmed() && !guard_->LastFailure().isEmpty())
        tip = tr("Stop not confirmed: %1. Trying again every 5 seconds.")
                  .arg(ShownReason(guard_->LastFailure()));
    else if (guard_->StillCharging())
        tip = tr("Still charging after Stop");
    else if (LimitRunning())
        tip = limit_->Tip();
    else
        tip = notice_;
    emit FigureTipChanged(tip);
}

const Countdown& Charge::LimitCountdown() const
{
    // The reference points into the limit if it has a counter, so it must not be held across a
    // change of limit_. Otherwise the idle countdown stands in, and callers need no null test.
    const Countdown* counter = limit_ ? limit_->Counter() : nullptr;
    return counter ? *counter : idle_;
}

bool Charge::Owes() const
{
    const bool sessionOpen = history_ && history_->SessionOpen(charger_.id);
    // True while anything is unfinished: a limit, a Stop being guarded, a command, an awaited PIN
    // or an open session.
    return LimitRunning() || !guard_->Idle() || commands_->Busy() || pinPending_ || sessionOpen;
}

QString Charge::Summary() const
{
    if (guard_->Unconfirmed())
        return tr("Stop not confirmed");
    if (LimitRunning())
        return tr("%1 left").arg(limit_->Left(Wording::Shown));
    if (guard_->StillCharging())
        return tr("still charging after Stop");
    if (history_ && history_->SessionOpen(charger_.id))
        return tr("charging");
    return {};
}

// ---- What outlives the program ------------------------------------------------

SavedCharge Charge::Saved() const
{
    SavedCharge saved;
    saved.charger = charger_.id;
    if (LimitRunning())
        limit_->Keep(saved);
    if (guard_->Unconfirmed()) {
        // Written as a name that Resume turns back into a cause. An empty stopOwed means that no
        // Stop is owed.
        saved.stopOwed = StopGuard::CauseName(guard_->Why());
        saved.endText = guard_->EndText();
        saved.note = guard_->Note();
    }
    return saved;
}

void Charge::StopToBeSafe(const QString& note, const QString& why)
{
    // Set before the tip is updated, which falls back on it. The next Start clears it.
    notice_ = why;
    guard_->Begin(charger_, StopGuard::Cause::EndedWhileClosed, {}, false, note);
    UpdateFigureTip();
    emit Changed();
}

void Charge::Resume(const SavedCharge& saved)
{
    // An owed Stop is taken up first and does not depend on the limit, which may be missing or
    // unusable. A cause name that is not recognised counts as the button.
    if (!saved.stopOwed.isEmpty())
        guard_->Begin(charger_,
            StopGuard::CauseFromName(saved.stopOwed).value_or(StopGuard::Cause::Button),
            saved.endText, true, saved.note);
    const std::optional<ChargeLimit> chosen = Limit::SavedChoice(saved);
    if (!chosen) {
        emit Changed();
        return;
    }
    limit_.emplace(*chosen, clock_);
    if (!limit_->TakeUp(saved)) {
        limit_.reset();
        emit Changed();
        return;
    }
    // The limit ran out in the meantime, so the charger is stopped now and the plan is not
    // followed. EndLimit emits Changed itself.
    if (limit_->CheckReached()) {
        EndLimit(StopGuard::Cause::EndedWhileClosed);
        return;
    }
    ShowLimit();
    UpdateFigureTip();
    Carry(limit_->FollowPlan(StartQueued(), Replanning()));
    // A plan kept on disk knows nothing of the prices that came meanwhile.
    if (market_ && market_->prices)
        PricesArrived();
    emit Changed();
}
