/*
 * Keeps one Charge per charger in charges_, keyed by id, and passes commands, timer ticks, PINs,
 * market prices and saved state to the right one. ChargeOf makes a charge on first use and
 * connects its signals. Readings and figures go on only for the charger in charger_, while a
 * change in any charge also writes the saved state anew. Prune lets charges go again, so a pointer
 * to a charge that is not shown may not outlast a call that prunes. Once closing_ is set, new
 * commands and polls are turned away.
 */
#include "ChargeControl.h"

#include "Notes.h"
#include "Transport.h"
#include "base/ErrorReport.h"
#include "charge/history/ChargeHistory.h"
#include "config/PinStore.h"
#include "service/RequestRunner.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// A charge's notes, named as NamesCharger says.
class ChargerNotes : public QObject, public Notes {
public:
    ChargerNotes(QString id, Notes& notes, std::function<bool(const QString&)> named)
        : id_(std::move(id))
        , notes_(notes)
        , named_(std::move(named))
    {
    }
    void Notify(Topic topic, const QString& summary, const QString& body) override
    {
        // named_ is asked at each note, not once at construction, because the answer changes while
        // the charge lives: another charger may be shown, or a second one may join.
        notes_.Notify(topic,
            named_(id_)
                ? ChargeControl::tr("%1: %2", "a note's charger and summary").arg(id_, summary)
                : summary,
            body);
    }

private:
    QString id_;
    Notes& notes_;
    std::function<bool(const QString&)> named_;
};
} // namespace

namespace {
// Stands in when the constructor is given no Notes, so that notes_ is never null and callers need
// not test it. Being static, it outlives any reference to it.
Notes& DroppedNotes()
{
    struct Dropped : Notes {
        void Notify(Topic, const QString&, const QString&) override { }
    };
    static Dropped dropped;
    return dropped;
}
} // namespace

// Both timers are only set up here: StartPolling starts the 5-second one, WatchMinuteClock the
// minute one. A null transport is replaced by a RunnerTransport, and the PIN lookup is PinStore's
// until SetPinLookup puts another in its place.
ChargeControl::ChargeControl(
    const Clock& clock, std::unique_ptr<Transport> transport, Notes* notes, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , transport_(transport ? std::move(transport) : std::make_unique<RunnerTransport>())
    , notes_(notes ? notes : &DroppedNotes())
    , pinLookup_(PinStore::ReadPinLater)
    , pollClock_(new QTimer(this))
    , minuteClock_(new QTimer(this))
    , idle_(clock)
{
    pollClock_->setObjectName(QStringLiteral("Timer1"));
    pollClock_->setInterval(5000);
    ErrorReport::ConnectHandler(pollClock_, &QTimer::timeout, this, &ChargeControl::PollTick);
    ErrorReport::ConnectHandler(pollClock_, &QTimer::timeout, this, &ChargeControl::Poll);
    minuteClock_->setObjectName(QStringLiteral("Timer2"));
    minuteClock_->setInterval(60000);
    // Qt's default coarse timer may be off by 5 percent, which is 3 seconds in a minute; the
    // precise type keeps the countdown's steps even.
    minuteClock_->setTimerType(Qt::PreciseTimer);
    ErrorReport::ConnectHandler(minuteClock_, &QTimer::timeout, this, &ChargeControl::MinuteTick);
}

ChargeControl::~ChargeControl()
{
    // Requests still under way end here with "cancelled"; nobody is left to
    // hear their answers.
    closing_ = true;
    // Emptied before the charges go: what they say while going finds none.
    std::map<QString, std::unique_ptr<Charge>> charges;
    // After the swap, Find gives null for every id, so a late signal or PIN answer meets no charge
    // half destroyed. The transport goes last because each charge was built with a reference to
    // it.
    charges.swap(charges_);
    charges.clear();
    transport_.reset();
}

Charge* ChargeControl::Find(const QString& id) const
{
    const auto found = charges_.find(id);
    return found == charges_.end() ? nullptr : found->second.get();
}

// Gives the charge of this id, making it if there is none. The reference stays good while other
// charges come and go, as the map holds pointers, but ends when Prune removes this one.
Charge& ChargeControl::ChargeOf(const QString& id)
{
    if (Charge* charge = Find(id))
        return *charge;
    const bool isShown = id == charger_.id;
    // Only the shown charger's PIN can be known here, from the settings; another charger starts
    // with an empty one and has it looked up below.
    const Charger who = isShown ? charger_ : Charger{id, QString()};
    auto* notes = new ChargerNotes(
        id, *notes_, [this](const QString& charger) { return NamesCharger(charger); });
    auto charge = std::make_unique<Charge>(who, clock_, *transport_, *notes, history_);
    Charge* c = charge.get();
    c->SetMarketPlanning(&market_);
    notes->setParent(c); // goes with the charge that speaks through it
    // Compared anew at every signal, so a switch of charger redirects what is forwarded without
    // connecting anything again.
    auto shown = [this, c] { return c->Id() == charger_.id; };
    connect(c, &Charge::ReadingShown, this,
        [this, c, shown](int step, const QString& text, const QString& tip, const QString& name) {
            if (!shown())
                return;
            // The energy's tooltip says what the session has cost so far.
            const QString cost = costSoFar_.value(c->Id());
            emit ReadingShown(step, text,
                step == 3 && !cost.isEmpty() ? tip + tr("\nThis session so far: %1").arg(cost)
                                             : tip,
                name);
        });
    connect(c, &Charge::PollCompleted, this, [this, shown] {
        if (shown())
            emit PollCompleted();
    });
    connect(c, &Charge::FigureShown, this,
        [this, shown](const QString& text, FigureTone tone, const QString& name) {
            if (shown())
                emit FigureShown(text, tone, name);
        });
    connect(c, &Charge::FigureTipChanged, this, [this, shown](const QString& tip) {
        if (shown())
            emit FigureTipChanged(tip);
    });
    connect(c, &Charge::MinutesLeftShown, this, [this, shown](int minutes) {
        if (shown())
            emit MinutesLeftShown(minutes);
    });
    connect(c, &Charge::CommandAnswered, this,
        [this, c, shown](Command command, bool ok, const QString& outcome) {
            if (shown())
                emit CommandAnswered(command, ok, outcome);
            // Goes out for every charger, shown or not; the signal above is for the shown one
            // alone.
            emit CommandAnsweredFor(c->Id(), command, ok, outcome);
        });
    // These two are forwarded whichever charger they come from, unlike the readings and the
    // figure.
    connect(c, &Charge::StopConfirmed, this, &ChargeControl::StopConfirmed);
    connect(c, &Charge::StopRefused, this, &ChargeControl::StopRefused);
    connect(c, &Charge::CommandsIdle, this, [this, c] {
        emit CommandsIdleFor(c->Id());
        // One charge falling idle is not enough: with A idle and B still busy, only
        // CommandsIdleFor(A) goes out, and CommandsIdle follows when B is done too.
        if (!CommandsBusy())
            emit CommandsIdle();
    });
    connect(c, &Charge::Changed, this, [this] {
        WatchMinuteClock();
        Save();
        emit ChargesChanged();
    });
    connect(c, &Charge::SaveDue, this, [this] { Save(); });
    // The charge must be in the map before its PIN is asked for: a lookup may answer at once, and
    // PinAnswered finds the charge by its id.
    charges_.emplace(id, std::move(charge));
    // The shown charger's PIN comes with the settings.
    if (isShown && !pinKnown_)
        c->AwaitPin();
    if (!isShown)
        LookUpPin(*c);
    return *c;
}

// Asks for the charge's own PIN; commands wait until PinAnswered. Without a lookup function the
// PIN is set to empty straight away, and PinAnswered is not involved.
void ChargeControl::LookUpPin(Charge& charge)
{
    if (!pinLookup_) {
        charge.SetPin(QString());
        return;
    }
    charge.AwaitPin();
    // lookingUp_ keeps PinAnswered from pruning when the answer comes inside this call, since the
    // caller still holds a reference to the charge. Lookups can nest, so only the outermost, which
    // found the flag false, clears it.
    const bool outer = !std::exchange(lookingUp_, true);
    // The id is captured rather than the charge, which may be gone by the time the answer comes.
    pinLookup_(
        charge.Id(), this, [this, id = charge.Id()](const QString& pin, const QString& problem) {
            ErrorReport::Guard([&] { PinAnswered(id, pin, problem); });
        });
    if (outer)
        lookingUp_ = false;
}

void ChargeControl::PinAnswered(const QString& id, const QString& pin, const QString& problem)
{
    Charge* charge = Find(id);
    // Taken out before the early return, so that a mark left by an old Start cannot affect a later
    // lookup for the same charger.
    const bool forStart = startedAwaitingPin_.remove(id);
    // An answer is dropped when the charge is gone, or when its PIN has come another way
    // meanwhile, as from SetCharger.
    if (!charge || !charge->PinPending())
        return;
    bool dropped = false;
    // An empty PIN drops waiting commands only if a Start or a limit was asked through Target;
    // otherwise SetPin releases what waits, such as a Stop, even without a PIN.
    if (pin.isEmpty() && forStart)
        dropped = charge->StartsWithoutPin();
    else
        charge->SetPin(pin);
    emit PinLookedUp(id, problem, dropped);
    if (!lookingUp_)
        Prune();
}

bool ChargeControl::PinPending(const QString& charger) const
{
    const Charge* charge = Find(charger);
    return charge && charge->PinPending();
}

// Notes name their charger whenever the user might take them for the shown
// one's: when it is not shown, or others are watched beside it.
bool ChargeControl::NamesCharger(const QString& id) const
{
    return id != charger_.id || charges_.size() > 1;
}

void ChargeControl::SetCharger(const Charger& charger, bool pinKnown)
{
    // Worked out before charger_ is overwritten. From no charger to A, named is true and switched
    // false; from A to B both are true; from A to A with a new PIN both are false.
    const bool named = charger.id != charger_.id;
    // A switch from one charger to another, not the first charger of a run.
    const bool switched = named && !charger_.id.isEmpty();
    // Must be fetched while charger_ still names the charger being left.
    Charge* left = switched ? Shown() : nullptr;
    charger_ = charger;
    // Its PIN was to come with the settings, which now name another.
    if (left && left->PinPending())
        LookUpPin(*left);
    // Set before ChargeOf below, which reads it to decide whether a new charge has to wait for its
    // PIN.
    pinKnown_ = pinKnown;
    if (charger.id.isEmpty())
        return;
    if (pinKnown)
        ChargeOf(charger.id).SetPin(charger.pin);
    else
        ChargeOf(charger.id);
    if (named)
        emit ChargerShown(charger.id);
    if (switched) {
        if (Charge* shown = Shown())
            shown->ShowFigure();
        else
            emit FigureShown(QStringLiteral("0"), FigureTone::Plain, QString());
        // The charger just left is no longer protected by being shown, so it goes now if it owes
        // nothing.
        Prune();
        emit ChargesChanged();
    }
    if (pinKnown && waitingForCharger_) {
        // Emptied before Resume runs, because Save writes nothing while waitingForCharger_ is set.
        const SavedCharge saved = *std::exchange(waitingForCharger_, std::nullopt);
        Resume(saved);
    }
}

void ChargeControl::SetPinLookup(PinLookup lookup)
{
    pinLookup_ = std::move(lookup);
}

// Call this once, with a history that is not null, and before the first charge is made: a charge
// is given history_ in its constructor, and one made earlier would keep the null pointer.
void ChargeControl::AttachHistory(ChargeHistory* history)
{
    history_ = history;
    connect(history_, &ChargeHistory::Note, this,
        [this](const QString& charger, const QString& summary, const QString& body) {
            notes_->Notify(Notes::Topic::Charging,
                NamesCharger(charger)
                    ? tr("%1: %2", "a note's charger and summary").arg(charger, summary)
                    : summary,
                body);
        });
    // Only remembered here; the figure appears in the tooltip with the next energy reading of that
    // charger.
    connect(history_, &ChargeHistory::RunningCost, this,
        [this](const QString& charger, const QString& cost) { costSoFar_.insert(charger, cost); });
    // Comes after both connections, so that what the history signals while starting is heard.
    history_->ProgramStarted(clock_.NowUtc());
}

// Finds the charge a Start or a limit goes to. Null means the command is dropped: the program is
// closing, no charger is named or shown, or the lookup found at once that another charger has no
// PIN. Stop does not come this way, as it may go out without a PIN.
Charge* ChargeControl::Target(const QString& id)
{
    if (closing_)
        return nullptr;
    if (id.isEmpty() || id == charger_.id) {
        if (charger_.id.isEmpty())
            return nullptr;
        // Its PIN still being read, the charge holds the command until the
        // settings bring it.
        return &ChargeOf(charger_.id);
    }
    if (Charge* charge = Find(id)) {
        // Marks the lookup already under way, perhaps begun for a Stop, as one a Start now waits
        // for, so that an empty answer drops that Start.
        if (charge->PinPending())
            startedAwaitingPin_.insert(id);
        return charge;
    }
    // Another charger has no PIN but its own: without one, a Start would
    // only be refused, and is dropped once the lookup finds none.
    startedAwaitingPin_.insert(id);
    Charge& charge = ChargeOf(id);
    // PinAnswered has already removed the mark if it ran; the removal here covers a missing lookup
    // function, where SetPin was called directly.
    if (!charge.PinPending()) {
        // The lookup answered at once.
        startedAwaitingPin_.remove(id);
        if (!charge.HasPin()) {
            // Lets go the charge that was made only to find out whether there is a PIN.
            Prune();
            return nullptr;
        }
    }
    return &charge;
}

// A charger that owes nothing any more, and is not shown, is let go.
void ChargeControl::Prune()
{
    bool pruned = false;
    for (auto it = charges_.begin(); it != charges_.end();) {
        if (it->first != charger_.id && !it->second->Owes()) {
            it = charges_.erase(it);
            pruned = true;
        } else {
            ++it;
        }
    }
    // Told once, after the walk, so that a listener who asks for the charges does so when the map
    // is settled.
    if (pruned)
        emit ChargesChanged();
}

// ---- Readings ---------------------------------------------------------------

void ChargeControl::StartPolling()
{
    // Starting a QTimer that already runs would begin its interval again, so repeated calls could
    // put the next poll off.
    if (!pollClock_->isActive() && !closing_)
        pollClock_->start();
}

void ChargeControl::Poll()
{
    // Until the settings have brought the PIN, the shown charger is not polled.
    if (closing_ || !pinKnown_ || charger_.id.isEmpty())
        return;
    // The name was shown when the charger was: a poll changes nothing there.
    ChargeOf(charger_.id).Poll();
}

bool ChargeControl::PollRunning() const
{
    const Charge* shown = Shown();
    return shown && shown->PollRunning();
}

void ChargeControl::PollTick()
{
    if (closing_)
        return;
    // The loop walks a copy of the pointers, since handlers run by Tick may change charges_; a
    // charge added meanwhile gets its first Tick next time.
    std::vector<Charge*> charges;
    for (const auto& [id, charge] : charges_)
        charges.push_back(charge.get());
    for (Charge* charge : charges) {
        charge->Tick();
        // The strip's poll covers the shown charger.
        if (charge->Id() != charger_.id && charge->Owes())
            charge->Poll();
    }
    // Left until the loop is done, as the copied pointers must stay valid until then.
    Prune();
}

void ChargeControl::MinuteTick()
{
    std::vector<Charge*> charges;
    for (const auto& [id, charge] : charges_)
        charges.push_back(charge.get());
    for (Charge* charge : charges)
        charge->MinuteTick();
}

bool ChargeControl::AnyLimitRunning() const
{
    return std::any_of(
        charges_.begin(), charges_.end(), [](const auto& c) { return c.second->LimitRunning(); });
}

// Runs on every Changed signal. The minute timer goes only while some running limit needs it,
// whichever charger that limit belongs to.
void ChargeControl::WatchMinuteClock()
{
    const bool counting = std::any_of(charges_.begin(), charges_.end(), [](const auto& c) {
        return c.second->LimitRunning() && c.second->RunningLimit()->NeedsMinuteTicks();
    });
    // A running timer is left alone to keep its beat: if B's limit starts 40 seconds after A's set
    // the timer going, the next tick comes 20 seconds later for both.
    if (counting && !minuteClock_->isActive() && !closing_)
        minuteClock_->start();
    else if (!counting)
        minuteClock_->stop();
}

// ---- Commands ---------------------------------------------------------------

void ChargeControl::Start(const QString& charger)
{
    if (Charge* charge = Target(charger))
        charge->Start();
}

void ChargeControl::Stop(const QString& charger)
{
    // A Stop is owed at once, and goes out once the keyring has answered.
    if (closing_ || (charger.isEmpty() && charger_.id.isEmpty()))
        return;
    // ChargeOf rather than Target, so that a charger without a PIN, or one not known until now,
    // still gets its Stop.
    ChargeOf(charger.isEmpty() ? charger_.id : charger).Stop();
}

// Draws the plan for the shown charger as of now, without making a charge or starting anything.
QString ChargeControl::PlanPreview(const ChargeLimit& limit) const
{
    return Limit::Preview(limit, [this](const ChargeLimit& chosen) {
        return DrawPlan(history_, charger_.id, chosen, clock_.NowUtc(), market_);
    });
}

void ChargeControl::SetMarketPlanning(MarketPlanning planning)
{
    // Charges hold a pointer to market_, so assigning in place reaches them all. Plans under way
    // are redrawn only when PricesArrived is called.
    market_ = std::move(planning);
}

void ChargeControl::PricesArrived()
{
    if (closing_)
        return;
    std::vector<Charge*> charges;
    for (const auto& [id, charge] : charges_)
        charges.push_back(charge.get());
    for (Charge* charge : charges)
        charge->PricesArrived();
    Prune();
}

void ChargeControl::StartLimit(
    const ChargeLimit& limit, const QString& typed, const QString& charger)
{
    if (Charge* charge = Target(charger))
        charge->StartLimit(limit, typed);
}

void ChargeControl::StopEveryLimit()
{
    // Gathered before any Stop is sent, since stopping changes which limits run. Charges without a
    // running limit are left as they are.
    std::vector<Charge*> running;
    for (const auto& [id, charge] : charges_)
        if (charge->LimitRunning())
            running.push_back(charge.get());
    for (Charge* charge : running)
        charge->Stop();
}

bool ChargeControl::StopOwed() const
{
    return std::any_of(charges_.begin(), charges_.end(),
        [](const auto& c) { return c.second->Guard().Unconfirmed(); });
}

bool ChargeControl::CommandsBusy() const
{
    return std::any_of(
        charges_.begin(), charges_.end(), [](const auto& c) { return c.second->CommandsBusy(); });
}

bool ChargeControl::CommandsBusy(const QString& charger) const
{
    const Charge* charge = Find(charger);
    return charge && charge->CommandsBusy();
}

void ChargeControl::TellStopFailure()
{
    for (const auto& [id, charge] : charges_)
        charge->TellStopFailure();
}

// ---- What is shown and asked ------------------------------------------------

const Countdown& ChargeControl::LimitCountdown() const
{
    const Charge* shown = Shown();
    // idle_ is a member so that the reference handed out stays valid when there is no charge to
    // ask.
    return shown ? shown->LimitCountdown() : idle_;
}

bool ChargeControl::LimitRunning() const
{
    const Charge* shown = Shown();
    return shown && shown->LimitRunning();
}

QString ChargeControl::LimitLeft() const
{
    const Charge* shown = Shown();
    return shown && shown->LimitRunning() ? shown->RunningLimit()->Left(Wording::Shown) : QString();
}

bool ChargeControl::StopUnconfirmed() const
{
    const Charge* shown = Shown();
    return shown && shown->Guard().Unconfirmed();
}

ChargeStatus ChargeControl::StatusOf(const Charge& charge, Detail detail) const
{
    ChargeStatus status;
    status.charger = charge.Id();
    status.readings = charge.Readings();
    status.lastOutcome = charge.LastOutcome();
    if (const Limit* limit = charge.RunningLimit()) {
        // The full wording of the limit is made only on request; what is left is filled in either
        // way. Without a running limit these fields keep their defaults.
        if (detail == Detail::Full) {
            status.limit = limit->Described(Wording::English);
            status.limitShown = limit->Described(Wording::Shown);
        }
        status.left = limit->Left(Wording::English);
        status.leftShown = limit->Left(Wording::Shown);
    }
    status.stopUnconfirmed = charge.Guard().Unconfirmed();
    return status;
}

ChargeStatus ChargeControl::Status(const QString& charger, Detail detail) const
{
    const QString id = charger.isEmpty() ? charger_.id : charger;
    ChargeStatus status;
    if (const Charge* charge = Find(id))
        status = StatusOf(*charge, detail);
    // Set again because a charger without a charge leaves the status at its defaults; the answer
    // still names the charger that was asked about.
    status.charger = id;
    for (const auto& [other, charge] : charges_)
        status.charges.push_back(StatusOf(*charge, detail));
    return status;
}

QString ChargeControl::Summary(const QString& charger) const
{
    const Charge* charge = Find(charger);
    return charge ? charge->Summary() : QString();
}

QStringList ChargeControl::OtherCharges() const
{
    QStringList others;
    for (const auto& [id, charge] : charges_)
        if (id != charger_.id && charge->Owes())
            others.append(id);
    return others;
}

// Chargers with a charge come first, in the map's order, then those only the history knows.
// Charges A and B with a history of B and C give A, B, C.
QStringList ChargeControl::KnownChargers() const
{
    QStringList known;
    for (const auto& [id, charge] : charges_)
        known.append(id);
    if (history_)
        for (const QString& id : history_->Chargers())
            if (!known.contains(id))
                known.append(id);
    return known;
}

ChargeControl::CloseConcern ChargeControl::WhatClosingLeaves() const
{
    CloseConcern concern;
    QStringList concerned;
    for (const auto& [id, charge] : charges_) {
        const StopGuard& guard = charge->Guard();
        // An unconfirmed Stop without a recorded failure still waits for its answer; one with a
        // failure counts as refused. If several were refused, refusal keeps the reason of the last
        // in the map's order.
        if (guard.Unconfirmed() && guard.LastFailure().isEmpty())
            concern.answerPending = true;
        else if (guard.Unconfirmed()) {
            concern.refused.append(id);
            concern.refusal = ShownReason(guard.LastFailure());
        }
        if (const Limit* limit = charge->RunningLimit())
            concern.limits.append({id, limit->Left(Wording::Shown)});
        if (guard.Unconfirmed() || charge->RunningLimit())
            concerned.append(id);
    }
    // True only when the shown charger is the sole one concerned. With A shown, [A] gives true,
    // while [A, B] and an empty list give false. A charger with both a limit and an unconfirmed
    // Stop is listed once.
    concern.onlyShown = concerned == QStringList{charger_.id};
    return concern;
}

// ---- What outlives the program ------------------------------------------------

void ChargeControl::ResumeSaved()
{
    // Once per run: after that, what is in memory is newer than the file.
    if (std::exchange(resumed_, true))
        return;
    bool corrupt = false;
    QStringList named;
    const std::vector<SavedCharge> charges = LoadCharges(&corrupt, &named);
    // Once the file counts as corrupt, even the entries that could be read are not resumed; their
    // chargers are stopped with the rest.
    if (corrupt) {
        TakeUpDamaged(named);
        return;
    }
    for (const SavedCharge& saved : charges)
        Resume(saved);
}

// What could not be read may have been a running limit: every charger the
// file names (a file of the first format names none: it was the configured
// charger's) is stopped, to be safe, and the file is kept for a look.
void ChargeControl::TakeUpDamaged(QStringList named)
{
    // Moved aside before any charge is touched, because the Stops below can lead to a Save, which
    // would write over the file.
    const QString aside = SetCountdownAside(clock_.NowUtc());
    const QString kept =
        aside.isEmpty() ? tr("it could not be moved aside") : tr("it was kept as %1").arg(aside);
    if (named.isEmpty() && !charger_.id.isEmpty())
        named.append(charger_.id);
    const QString note = tr("The saved limit could not be read; charging was stopped to be safe.");
    if (named.isEmpty()) {
        notes_->Notify(Notes::Topic::Stop, tr("The saved limit could not be read"),
            tr("%1 (%2); it names no charger to stop.").arg(CountdownFileName, kept));
        return;
    }
    for (const QString& id : named)
        ChargeOf(id).StopToBeSafe(note,
            tr("The saved limit in %1 could not be read (%2): a Stop was sent to be safe.")
                .arg(QLatin1String(CountdownFileName), kept));
    Prune();
}

void ChargeControl::Resume(const SavedCharge& saved)
{
    // The first one-line file is the configured charger's: it waits until
    // the settings name one.
    if (saved.charger.isEmpty() && (charger_.id.isEmpty() || !pinKnown_)) {
        // SetCharger takes this up once the settings bring a charger and its PIN. An entry that
        // names its charger does not wait, as ChargeOf sees to the PIN.
        waitingForCharger_ = saved;
        return;
    }
    ChargeOf(saved.charger.isEmpty() ? charger_.id : saved.charger).Resume(saved);
    Prune();
}

// What must still be stopped goes to disk at once, and stays there until
// the charger has confirmed it.
void ChargeControl::Save()
{
    // From the first Save on, ResumeSaved does nothing, so older state from disk cannot replace
    // what is in memory.
    resumed_ = true;
    std::vector<SavedCharge> saved;
    for (const auto& [id, charge] : charges_)
        if (SavedCharge s = charge->Saved(); !s.Empty())
            saved.push_back(std::move(s));
    // The file still holds work of the first format that waits for a
    // charger; it is written anew once there is one.
    if (waitingForCharger_)
        return;
    // lastSaved_ is what the last successful write put on disk, so an unchanged state is not
    // written again. It is empty before the first write and after a failed one, which makes the
    // next Save try even if nothing has changed.
    if (lastSaved_ && *lastSaved_ == saved)
        return;
    try {
        SaveCharges(saved);
        lastSaved_ = saved;
    } catch (const std::exception& e) {
        // The charge goes on all the same; the user must know that a restart
        // would not find it.
        lastSaved_.reset();
        ErrorReport::ShowException(e);
    }
}

// Comes before destruction: stops both timers and calls off polls and reads, but keeps the
// charges, so an answer to a command can still arrive and be saved. closing_ is set first, so that
// nothing set off here starts a timer again.
void ChargeControl::BeginClosing()
{
    closing_ = true;
    pollClock_->stop();
    minuteClock_->stop();
    for (const auto& [id, charge] : charges_)
        charge->CancelPoll();
    transport_->CancelReads();
}
