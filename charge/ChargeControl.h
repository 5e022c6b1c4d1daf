#pragma once

#include "Charge.h"
#include "Charger.h"
#include "Clock.h"
#include "CommandQueue.h"
#include "config/ChargeLimit.h"
#include "config/CountdownFile.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ChargeHistory;
class Notes;
class QTimer;
class Transport;

// What the core knows of one charger right now, for those who ask from
// outside the window.
struct ChargeStatus {
    QString charger;
    std::array<QString, 4> readings; // as shown: voltage, current, power, energy
    QString limit; // the running limit in words; empty when none runs
    QString limitShown; // the same in the user's language
    // limit, left and lastOutcome stay English, with decimal points: scripts
    // read them.
    QString left; // what is left with its unit: "42 minutes", "3.4 kWh"
    QString leftShown; // the same in the user's language and numbers
    QString lastOutcome; // "Stop accepted at 22:40:01", empty before any command
    bool stopUnconfirmed = false;
    // Every charger with a charge, the shown one too.
    std::vector<ChargeStatus> charges;

    bool operator==(const ChargeStatus&) const = default;
};

// The charge core: one charge per charger that has something running or
// owed, the poll and minute clocks, and what outlives the program
// (countdown.txt). The strip shows the configured charger's charge and
// calls the core from its handlers; the session bus and the command line
// use the same core.
class ChargeControl : public QObject {
    Q_OBJECT
public:
    // With no transport given, the service is reached over HTTP; with no
    // notes, they go nowhere: the application gives the desktop's.
    explicit ChargeControl(const Clock& clock = Clock::System(),
        std::unique_ptr<Transport> transport = {}, Notes* notes = nullptr,
        QObject* parent = nullptr);
    ~ChargeControl() override;

    // The charger the settings name, shown by the strip. An empty PIN that
    // is still being read from the keyring: `pinKnown` false holds every
    // request for it back.
    void SetCharger(const Charger& charger, bool pinKnown = true);
    const Charger& CurrentCharger() const { return charger_; }
    // How a PIN is found for a charger other than the configured one: its
    // own, never the configured one's. The lookup calls `done` once, with
    // the PIN or why there is none, and never after `context` is gone; it
    // must not wait for the answer. Meanwhile the charge exists and holds
    // its commands back; without a PIN no command but a Stop goes to it.
    using PinAnswer = std::function<void(const QString& pin, const QString& problem)>;
    using PinLookup = std::function<void(const QString& charger, QObject* context, PinAnswer done)>;
    void SetPinLookup(PinLookup lookup);
    // The charger's PIN is still being read: its commands wait.
    bool PinPending(const QString& charger) const;

    // The five-second clock: each tick is PollTick and Poll. Started once
    // settings are there.
    void StartPolling();
    QTimer* PollClock() const { return pollClock_; }
    // A poll of the shown charger's four readings, unless one runs.
    void Poll();
    bool PollRunning() const;
    // At every tick of the poll clock: each charge's limit by both clocks
    // and Stop guard, and a poll of every other charger that owes something.
    void PollTick();
    // At every tick of the minute clock.
    void MinuteTick();
    QTimer* MinuteClock() const { return minuteClock_; }

    // An empty charger is the shown one.
    void Start(const QString& charger = {});
    void Stop(const QString& charger = {});
    // A timed charge with any limit the timer field takes.
    void StartLimit(const ChargeLimit& limit, const QString& typed, const QString& charger = {});
    // What an amount ready by a time would do on the shown charger if it
    // began now: "Charges 01:00–04:10, ready by 04:10, about 5.40 EUR";
    // empty for the other limits.
    QString PlanPreview(const ChargeLimit& limit) const;
    // Plans of every charger are drawn on the market prices `planning`
    // gives, from now on; without its prices function, as without a market.
    void SetMarketPlanning(MarketPlanning planning);
    const MarketPlanning& Planning() const { return market_; }
    // Every session from now on is kept there; the history must outlive
    // the core. Call once, before the first poll.
    void AttachHistory(ChargeHistory* history);

    // What a glance needs: every field but the limit's description (limit,
    // limitShown), which takes a time zone lookup and more per charge.
    enum class Detail { Full, Glance };
    ChargeStatus Status(const QString& charger = {}, Detail detail = Detail::Full) const;
    // Chargers with a charge, then the ones the history knows.
    QStringList KnownChargers() const;
    // "35 minutes left", "Stop not confirmed"; empty when nothing runs.
    QString Summary(const QString& charger) const;
    // Chargers other than the shown one with something running or owed.
    QStringList OtherCharges() const;

    // Takes up what an earlier run left to do: timed charges, and Stops not
    // yet confirmed. What belongs to the configured charger waits until
    // there is one. Only the first call in a run reads the file.
    void ResumeSaved();

    // What closing now would leave behind, for the window to word.
    struct CloseConcern {
        struct Running {
            QString charger;
            QString left; // "30 minutes", as shown
        };
        bool answerPending = false; // a Stop's answer is on its way: it decides
        QStringList refused; // chargers whose Stop is not confirmed
        QString refusal; // the last refusal's reason, as shown
        QList<Running> limits; // a Stop to close must stop them too
        // The shown charger is the only one concerned: it needs no name.
        bool onlyShown = false;

        bool StopOwed() const { return !refused.isEmpty(); }
        bool LimitsRunning() const { return !limits.isEmpty(); }
        bool Any() const { return StopOwed() || LimitsRunning(); }
    };
    CloseConcern WhatClosingLeaves() const;
    // "Stop charging and close": every charger with a running limit.
    void StopEveryLimit();
    // A limit or a plan runs on some charger: the computer must stay awake.
    bool AnyLimitRunning() const;
    bool StopOwed() const;

    // Closing: no more readings, none under way, no clocks; what is saved
    // stays for the next start.
    void BeginClosing();
    bool Closing() const { return closing_; }
    bool CommandsBusy() const;
    bool CommandsBusy(const QString& charger) const;
    // The charger has a charge: something runs or is owed, or it is shown.
    bool HasCharge(const QString& charger) const { return Find(charger) != nullptr; }
    // A Stop refused while the user waits for it: told at once.
    void TellStopFailure();

    // The shown charger's.
    const Countdown& LimitCountdown() const;
    bool LimitRunning() const;
    QString LimitLeft() const;
    bool StopUnconfirmed() const;
    Transport& Link() { return *transport_; }

public slots:
    // New market prices are kept: each running plan is redrawn on them.
    void PricesArrived();

signals:
    // Another charger is shown: when the settings name it, not at each poll.
    void ChargerShown(const QString& id);
    // One reading: the step (0-3), the text, its tooltip and accessible name.
    void ReadingShown(int step, const QString& text, const QString& tip, const QString& name);
    void PollCompleted();
    // The figure: text, colour and (when not empty) its accessible name.
    void FigureShown(const QString& text, FigureTone tone, const QString& name);
    void FigureTipChanged(const QString& tip);
    // The shown charger's command, the outcome in the user's language;
    // CommandAnsweredFor says it of every one.
    void CommandAnswered(Command command, bool ok, const QString& outcome);
    void CommandAnsweredFor(
        const QString& charger, Command command, bool ok, const QString& outcome);
    void MinutesLeftShown(int minutes);
    // Of any charger.
    void StopConfirmed();
    void StopRefused(const QString& reason);
    void CommandsIdle();
    void CommandsIdleFor(const QString& charger);
    // The chargers with a charge, or what they have running, changed.
    void ChargesChanged();
    // The lookup for a charger not shown has answered; `problem` says why
    // it found no PIN, and `startsDropped` that a Start or limit asked
    // meanwhile was dropped for it.
    void PinLookedUp(const QString& charger, const QString& problem, bool startsDropped);

private:
    // A charger not shown without a charge gets one whose PIN is being
    // looked up.
    Charge& ChargeOf(const QString& id);
    void LookUpPin(Charge& charge);
    void PinAnswered(const QString& id, const QString& pin, const QString& problem);
    Charge* Find(const QString& id) const;
    bool NamesCharger(const QString& id) const;
    Charge* Shown() const { return Find(charger_.id); }
    // An empty id is the shown charger; none when there is none, or its PIN
    // is still being read.
    Charge* Target(const QString& id);
    void Prune();
    void Save();
    void Resume(const SavedCharge& saved);
    void TakeUpDamaged(QStringList named);
    void WatchMinuteClock();
    ChargeStatus StatusOf(const Charge& charge, Detail detail) const;

    const Clock& clock_;
    std::unique_ptr<Transport> transport_;
    Notes* notes_;
    ChargeHistory* history_ = nullptr;
    MarketPlanning market_;
    PinLookup pinLookup_;
    // Chargers not shown whose charge was made for a Start or a limit while
    // their PIN is read.
    QSet<QString> startedAwaitingPin_;
    // A lookup that answers at once must not prune the charge being made.
    bool lookingUp_ = false;
    QTimer* pollClock_; // Timer1
    QTimer* minuteClock_; // Timer2
    Countdown idle_;

    Charger charger_;
    bool pinKnown_ = true;
    std::map<QString, std::unique_ptr<Charge>> charges_;
    bool closing_ = false;
    bool resumed_ = false; // what the file held has been taken up
    std::optional<SavedCharge> waitingForCharger_;
    std::optional<std::vector<SavedCharge>> lastSaved_;
    // What each charger's open session has cost so far, as the history said.
    QHash<QString, QString> costSoFar_;
};
