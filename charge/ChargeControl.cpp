#include "ChargeControl.h"

#include "Notifier.h"
#include "ReadingPoll.h"
#include "Transport.h"
#include "base/ErrorReport.h"
#include "charge/history/ChargeHistory.h"
#include "charge/limits/StopTime.h"
#include "config/PinStore.h"

#include <QTime>
#include <QTimer>

#include <utility>

namespace {
// Readings failing this long during a countdown are told to the desktop.
constexpr qint64 UnreachableNoticeMs = 60000;

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// Whole seconds: the two clocks drift by milliseconds, which is no reason
// to write the file again.
QDateTime ToSecond(const QDateTime& time)
{
    return time.addMSecs(-time.time().msec());
}
} // namespace

ChargeControl::ChargeControl(
    const Clock& clock, std::unique_ptr<Transport> transport, Notes* notes, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , transport_(transport ? std::move(transport) : std::make_unique<RunnerTransport>())
    , notes_(notes ? notes : new Notifier(this))
    , commands_(new CommandQueue(
          *transport_,
          [this](Command command, const Charger& charger, const ServiceAnswer& answer) {
              ErrorReport::Guard([&] { CommandFinished(command, charger, answer); });
          },
          this))
    , poll_(new ReadingPoll(*transport_, this))
    , guard_(new StopGuard(clock, *commands_, *notes_, this))
    , countdown_(clock)
    , minuteClock_(new QTimer(this))
    , pinLookup_([](const QString& charger) { return PinStore::ReadPin(charger); })
{
    minuteClock_->setObjectName(QStringLiteral("Timer2"));
    minuteClock_->setInterval(60000);
    minuteClock_->setTimerType(Qt::PreciseTimer);
    ErrorReport::ConnectHandler(minuteClock_, &QTimer::timeout, this, &ChargeControl::MinuteTick);

    connect(poll_, &ReadingPoll::Shown, this, &ChargeControl::ReadingShown);
    connect(poll_, &ReadingPoll::Shown, this,
        [this](int step, const QString& text) { status_.readings.at(std::size_t(step)) = text; });
    connect(poll_, &ReadingPoll::Answered, this, &ChargeControl::WatchReachability);
    connect(poll_, &ReadingPoll::Completed, this, &ChargeControl::PollCompleted);
    connect(guard_, &StopGuard::Changed, this, [this] {
        UpdateFigureTip();
        Save();
    });
    connect(guard_, &StopGuard::Confirmed, this, &ChargeControl::StopConfirmed);
    connect(guard_, &StopGuard::Refused, this, &ChargeControl::StopRefused);
    connect(commands_, &CommandQueue::Idle, this, &ChargeControl::CommandsIdle);
}

ChargeControl::~ChargeControl()
{
    // Requests still under way end here with "cancelled"; nobody is left to
    // hear their answers.
    closing_ = true;
    delete commands_;
    delete poll_;
    transport_.reset();
}

void ChargeControl::SetCharger(const Charger& charger, bool pinKnown)
{
    charger_ = charger;
    pinKnown_ = pinKnown;
    if (!pinKnown)
        return;
    guard_->UpdatePin(charger);
    if (limitCharger_.id == charger.id)
        limitCharger_.pin = charger.pin;
    if (waitingForCharger_ && !charger.id.isEmpty()) {
        const SavedCharge saved = *waitingForCharger_;
        waitingForCharger_.reset();
        Resume(saved);
    }
}

void ChargeControl::AttachHistory(ChargeHistory* history)
{
    history_ = history;
    connect(
        history_, &ChargeHistory::Note, this, [this](const QString& summary, const QString& body) {
            notes_->Notify(Notes::Topic::Charging, summary, body);
        });
    connect(guard_, &StopGuard::Confirmed, history_,
        [this] { history_->StopConfirmed(StopReason(guard_->WhyAsked()), clock_.NowUtc()); });
    history_->ProgramStarted(clock_.NowUtc());
}

EndReason ChargeControl::StopReason(StopGuard::Cause cause) const
{
    if (cause == StopGuard::Cause::Button)
        return EndReason::StopClicked;
    switch (stoppedLimit_.value_or(ChargeLimit::Kind::Minutes)) {
    case ChargeLimit::Kind::Energy:
        return EndReason::EnergyLimit;
    case ChargeLimit::Kind::ClockTime:
        return EndReason::StopTime;
    case ChargeLimit::Kind::Minutes:
        break;
    }
    return EndReason::Timer;
}

void ChargeControl::SetPinLookup(std::function<QString(const QString&)> lookup)
{
    pinLookup_ = std::move(lookup);
}

Charger ChargeControl::ChargerNamed(const QString& id) const
{
    if (id == charger_.id)
        return charger_;
    return Charger{id, pinLookup_(id)};
}

// ---- Readings ---------------------------------------------------------------

void ChargeControl::Poll()
{
    if (closing_ || !pinKnown_ || poll_->Running())
        return;
    emit ChargerShown(charger_.id);
    poll_->Start(charger_);
}

bool ChargeControl::PollRunning() const
{
    return poll_->Running();
}

void ChargeControl::PollTick()
{
    if (closing_)
        return;
    // The minute clock stands still while the machine sleeps; this one
    // notices a passed end within one poll of waking.
    if (countdown_.Running())
        TickCountdown(false);
    guard_->Tick();
}

void ChargeControl::PollCompleted(const Charger& charger, const PollTexts& poll)
{
    if (energy_ && energyCounting_ && charger.id == limitCharger_.id)
        CountEnergy(poll);
    if (history_) {
        auto number = [&poll](PollTexts::Step step) { return SignedReading(poll.Reading(step)); };
        history_->PollCompleted(charger.id,
            PollSample{clock_.NowUtc(), number(PollTexts::Current), number(PollTexts::Power),
                MeterReading(poll.Reading(PollTexts::Energy))});
    }
    guard_->PollCompleted(charger, poll);
    emit PollFinished();
}

void ChargeControl::WatchReachability(const ServiceAnswer& answer)
{
    if (answer.ok) {
        failingSinceMs_.reset();
        if (unreachableNotified_) {
            unreachableNotified_ = false;
            notes_->Notify(
                Notes::Topic::Reachability, QStringLiteral("Charger reachable again"), QString());
        }
        return;
    }
    failingReason_ = answer.reason;
    if (!limit_) {
        failingSinceMs_.reset();
        return;
    }
    const qint64 now = clock_.SinceBootMs();
    if (!failingSinceMs_)
        failingSinceMs_ = now;
    if (!unreachableNotified_ && now - *failingSinceMs_ >= UnreachableNoticeMs) {
        unreachableNotified_ = true;
        notes_->Notify(Notes::Topic::Reachability, QStringLiteral("Charger unreachable"),
            QStringLiteral("The timed charge cannot be watched: %1.").arg(failingReason_));
    }
}

// ---- Commands ---------------------------------------------------------------

void ChargeControl::Start()
{
    // A Start without its PIN would only be refused; a Stop goes out all the
    // same and is sent again with the PIN once the keyring has answered.
    if (charger_.id.isEmpty() || !pinKnown_)
        return;
    // A Start by hand means charging without a limit.
    if (limit_ && limitCharger_.id == charger_.id) {
        DropLimit();
        emit FigureShown(QStringLiteral("0"), Tone::Plain, QString());
        Save();
    }
    SendStart();
}

void ChargeControl::SendStart()
{
    // Starting again ends the guard over an earlier Stop of this charger.
    guard_->Dismiss(charger_);
    UpdateFigureTip();
    commands_->Send(Command::Start, charger_);
}

void ChargeControl::DropLimit()
{
    limit_.reset();
    energy_.reset();
    energyCounting_ = false;
    minuteClock_->stop();
    countdown_.Stop();
}

void ChargeControl::Stop()
{
    if (charger_.id.isEmpty())
        return;
    // A timed charge of another charger keeps its end.
    if (!limit_ || limitCharger_.id == charger_.id) {
        emit FigureShown(QStringLiteral("0"), Tone::Plain, QString());
        DropLimit();
    }
    guard_->Ask(charger_, StopGuard::Cause::Button);
    UpdateFigureTip();
}

void ChargeControl::CommandFinished(
    Command command, const Charger& charger, const ServiceAnswer& answer)
{
    const QString name =
        command == Command::Start ? QStringLiteral("Start") : QStringLiteral("Stop");
    const QString outcome = answer.ok
        ? QStringLiteral("%1 accepted at %2").arg(name, Now())
        : QStringLiteral("%1 failed at %2: %3").arg(name, Now(), answer.reason);
    status_.lastOutcome = outcome;
    if (command == Command::Start && answer.ok && energy_ && charger.id == limitCharger_.id)
        energyCounting_ = true;
    if (command == Command::Start && answer.ok && history_)
        history_->StartAccepted(charger.id, clock_.NowUtc());
    emit CommandAnswered(command, answer.ok, outcome);
    if (command == Command::Stop)
        guard_->Answered(charger, answer);
}

// ---- Timed charge -----------------------------------------------------------

void ChargeControl::StartCountdown(int minutes, const QString& typed)
{
    StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, minutes, 0, {}}, typed);
}

void ChargeControl::StartLimit(const ChargeLimit& limit, const QString& typed)
{
    if (charger_.id.isEmpty() || !pinKnown_)
        return;
    DropLimit();
    SendStart();
    limit_ = limit;
    limitCharger_ = charger_;
    switch (limit.kind) {
    case ChargeLimit::Kind::Minutes:
        minuteClock_->start();
        countdown_.Start(limit.minutes);
        // Until the first tick the figure shows the field as typed.
        emit FigureShown(typed, Tone::Keep, QString());
        shownMinutes_ = countdown_.MinutesLeft();
        break;
    case ChargeLimit::Kind::ClockTime:
        minuteClock_->start();
        countdown_.StartUntil(StopTime(limit.clock, clock_.NowUtc()));
        ShowMinutesLeft(countdown_.MinutesLeft());
        break;
    case ChargeLimit::Kind::Energy:
        energy_.emplace(limit.kwh);
        lastPower_.reset();
        ShowEnergyLeft();
        break;
    }
    UpdateFigureTip();
    Save();
}

ChargeStatus ChargeControl::Status() const
{
    ChargeStatus status = status_;
    status.charger = charger_.id;
    if (limit_) {
        switch (limit_->kind) {
        case ChargeLimit::Kind::Minutes:
            status.limit = QStringLiteral("Charging stops at %1").arg(EndTime());
            break;
        case ChargeLimit::Kind::ClockTime:
            status.limit = StopTimeTip(countdown_.End(), clock_.NowUtc());
            break;
        case ChargeLimit::Kind::Energy:
            status.limit =
                QStringLiteral("Charging stops after %1 kWh").arg(FormatKwh(limit_->kwh));
            break;
        }
        status.left = LimitLeft();
    }
    status.stopUnconfirmed = guard_->Unconfirmed();
    return status;
}

QString ChargeControl::LimitLeft() const
{
    if (!limit_)
        return {};
    if (energy_)
        return EnergyLeftText(energy_->Left()) + QStringLiteral(" kWh");
    return QStringLiteral("%1 minutes").arg(countdown_.MinutesLeft());
}

void ChargeControl::MinuteTick()
{
    if (countdown_.Running())
        TickCountdown(true);
}

// The minute's tick always shows the minutes left; a poll tick only when
// they have changed, after a sleep, a late tick or a corrected clock.
void ChargeControl::TickCountdown(bool minuteTick)
{
    if (countdown_.Passed()) {
        EndLimit(StopGuard::Cause::LimitEnd);
        return;
    }
    const int minutes = countdown_.MinutesLeft();
    if (minuteTick || minutes != shownMinutes_) {
        ShowMinutesLeft(minutes);
        UpdateFigureTip();
    }
    // A wall clock set back since the start would put a later end on disk.
    Save();
}

void ChargeControl::ShowMinutesLeft(int minutes)
{
    shownMinutes_ = minutes;
    emit FigureShown(QString::number(minutes), minutes > 0 ? Tone::Green : Tone::Red,
        QStringLiteral("Minutes left %1").arg(minutes));
    emit MinutesLeftShown(minutes);
}

void ChargeControl::ShowEnergyLeft()
{
    const double left = energy_->Left();
    emit FigureShown(
        EnergyLeftText(left), left > 0 ? Tone::Green : Tone::Red, EnergyLeftAccessibleName(left));
}

// Energy counts from the first reading after the limit's Start was
// accepted, and only the limit's own charger's readings.
void ChargeControl::CountEnergy(const PollTexts& poll)
{
    lastPower_ = MeterReading(poll.Reading(PollTexts::Power));
    energy_->Read(poll.Reading(PollTexts::Energy), lastPower_, clock_.SinceBootMs());
    if (energy_->Reached()) {
        EndLimit(StopGuard::Cause::LimitEnd);
        return;
    }
    ShowEnergyLeft();
    UpdateFigureTip();
    Save();
}

void ChargeControl::EndLimit(StopGuard::Cause cause)
{
    const ChargeLimit limit = *limit_;
    QString endText;
    QString note;
    switch (limit.kind) {
    case ChargeLimit::Kind::Minutes:
        endText = EndTime();
        break;
    case ChargeLimit::Kind::Energy:
        note = QStringLiteral("%1 kWh added.").arg(energy_->Added(), 0, 'f', 1);
        break;
    case ChargeLimit::Kind::ClockTime: {
        const QString at = limit.clock.toString(QStringLiteral("HH:mm"));
        // A tick comes every five seconds while the machine is awake: an end
        // found this late passed while it slept, or while Tolvane was closed.
        const qint64 lateMs = countdown_.End().msecsTo(clock_.NowUtc());
        if (cause == StopGuard::Cause::EndedWhileClosed)
            note =
                QStringLiteral("The stop time %1 passed while Tolvane was closed; stopped at %2.")
                    .arg(at, clock_.NowUtc().toLocalTime().toString(QStringLiteral("HH:mm")));
        else if (lateMs > 60000)
            note = StopTimeLateNote(limit.clock, clock_.NowUtc());
        else
            note = QStringLiteral("Stop time %1 reached.").arg(at);
        break;
    }
    }
    DropLimit();
    emit FigureShown(QStringLiteral("0"), Tone::Plain, QString());
    stoppedLimit_ = limit.kind;
    guard_->Ask(limitCharger_, cause, endText, false, note);
    if (limit.kind == ChargeLimit::Kind::Energy)
        emit FigureShown(EnergyLeftText(0), Tone::Red, EnergyLeftAccessibleName(0));
    else
        ShowMinutesLeft(0);
}

void ChargeControl::ResumeSaved()
{
    // Once per run: after that, what is in memory is newer than the file.
    if (std::exchange(resumed_, true))
        return;
    bool corrupt = false;
    const std::optional<SavedCharge> saved = LoadCharge(&corrupt);
    if (saved)
        Resume(*saved);
}

void ChargeControl::Resume(const SavedCharge& saved)
{
    // The first one-line file is the configured charger's: it waits until
    // the settings name one.
    if (saved.charger.isEmpty() && charger_.id.isEmpty()) {
        waitingForCharger_ = saved;
        return;
    }
    const QString owner = saved.charger.isEmpty() ? charger_.id : saved.charger;
    if (!saved.stopOwed.isEmpty()) {
        const QString stopOwner = saved.stopCharger.isEmpty() ? owner : saved.stopCharger;
        guard_->Ask(ChargerNamed(stopOwner),
            StopGuard::CauseFromName(saved.stopOwed).value_or(StopGuard::Cause::Button),
            saved.endText, true, saved.note);
    }
    std::optional<ChargeLimit> limit;
    if (saved.limit.isEmpty() && saved.end)
        limit = ChargeLimit{ChargeLimit::Kind::Minutes, 0, 0, {}};
    else if (!saved.limit.isEmpty())
        limit = ParseChargeLimit(saved.limit);
    if (!limit) {
        Save();
        return;
    }
    limitCharger_ = ChargerNamed(owner);
    if (limit->kind == ChargeLimit::Kind::Energy) {
        limit_ = limit;
        energy_ = EnergyCount::Resume(
            limit->kwh, EnergyCount::Saved{saved.baseline, saved.last, saved.added});
        energyCounting_ = true;
        if (energy_->Reached()) {
            EndLimit(StopGuard::Cause::EndedWhileClosed);
            return;
        }
        ShowEnergyLeft();
        UpdateFigureTip();
        Save();
        return;
    }
    const std::optional<qint64> bootEnd =
        saved.bootId == clock_.BootId() ? saved.bootEndMs : std::nullopt;
    if (!saved.end || !countdown_.Resume(*saved.end, bootEnd)) {
        Save();
        return;
    }
    limit_ = limit;
    if (countdown_.Passed()) {
        EndLimit(StopGuard::Cause::EndedWhileClosed);
        return;
    }
    minuteClock_->start();
    ShowMinutesLeft(countdown_.MinutesLeft());
    UpdateFigureTip();
    Save();
}

// The countdown's end as the user reads it, "22:40".
QString ChargeControl::EndTime() const
{
    return countdown_.End().toLocalTime().toString(QStringLiteral("HH:mm"));
}

void ChargeControl::UpdateFigureTip()
{
    QString tip;
    if (guard_->Unconfirmed() && !guard_->Reason().isEmpty())
        tip = QStringLiteral("Stop not confirmed: %1. Trying again every 5 seconds.")
                  .arg(guard_->Reason());
    else if (guard_->StillCharging())
        tip = QStringLiteral("Still charging after Stop");
    else if (energy_)
        tip = EnergyLimitTip(energy_->Target(), energy_->Added(),
            lastPower_ && *lastPower_ > 0 ? lastPower_ : std::nullopt,
            energy_->MissedWhileClosed());
    else if (limit_ && limit_->kind == ChargeLimit::Kind::ClockTime)
        tip = StopTimeTip(countdown_.End(), clock_.NowUtc());
    else if (countdown_.Running())
        tip = QStringLiteral("Charging stops at %1").arg(EndTime());
    emit FigureTipChanged(tip);
}

// What must still be stopped goes to disk at once, and stays there until
// the charger has confirmed it.
void ChargeControl::Save()
{
    resumed_ = true;
    SavedCharge saved;
    if (limit_) {
        saved.charger = limitCharger_.id;
        if (limit_->kind == ChargeLimit::Kind::Energy)
            saved.limit = QStringLiteral("%1 kWh").arg(FormatKwh(limit_->kwh));
        else if (limit_->kind == ChargeLimit::Kind::ClockTime)
            saved.limit = limit_->clock.toString(QStringLiteral("HH:mm"));
    }
    if (countdown_.Running()) {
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
    if (guard_->Unconfirmed()) {
        saved.stopOwed = StopGuard::CauseName(guard_->WhyAsked());
        saved.endText = guard_->EndText();
        saved.note = guard_->Note();
        if (saved.charger.isEmpty())
            saved.charger = guard_->Target().id;
        else if (saved.charger != guard_->Target().id)
            saved.stopCharger = guard_->Target().id;
    }
    if (lastSaved_ && *lastSaved_ == saved)
        return;
    try {
        SaveCharge(saved);
        lastSaved_ = saved;
    } catch (const std::exception& e) {
        // The charge goes on all the same; the user must know that a restart
        // would not find it.
        lastSaved_.reset();
        ErrorReport::ShowException(e);
    }
}

void ChargeControl::BeginClosing()
{
    closing_ = true;
    minuteClock_->stop();
    poll_->Cancel();
    transport_->CancelReads();
}
