#pragma once

#include "Charger.h"
#include "CommandQueue.h"
#include "Limit.h"
#include "StopGuard.h"
#include "charge/plan/MarketPlan.h"

#include <QObject>

#include "ReadingPoll.h"
#include "charge/history/TwoPollsAboveZero.h"

#include <array>
#include <optional>

class ChargeHistory;
class Clock;
class Notes;
struct SavedCharge;

// One charger's charge: its readings, its commands, its Stop guard and its
// limit. Each charger that has something running or owed has its own, so
// that nothing of one charger ever reaches another; the core shows one.
class Charge : public QObject {
    Q_OBJECT
public:
    Charge(const Charger& charger, const Clock& clock, Transport& transport, Notes& notes,
        ChargeHistory* history, QObject* parent = nullptr);
    ~Charge() override;

    bool HasPin() const { return !charger_.pin.isEmpty(); }
    const QString& Id() const { return charger_.id; }
    // The PIN has become known, or changed: what waited for it goes out.
    void SetPin(const QString& pin);
    // The PIN is still being read: commands wait for it, polls are left out.
    void AwaitPin();
    bool PinPending() const { return pinPending_; }
    // No PIN could be read for a charger that has none but its own: a Start
    // or a limit asked meanwhile is dropped, as one asked now would never go
    // out; a Stop goes out without one. True when something was dropped.
    bool StartsWithoutPin();

    void Poll();
    bool PollRunning() const;
    void CancelPoll();
    // Every poll tick: the limit's end by both clocks, the guard's resend.
    void Tick();
    // Every minute: the countdown's figure.
    void MinuteTick();

    void Start();
    void Stop();
    void StartLimit(const ChargeLimit& limit, const QString& typed);
    // Plans are drawn on the market prices this gives, from now on; it must
    // outlive the charge. Null: as without a market.
    void SetMarketPlanning(const MarketPlanning* planning) { market_ = planning; }
    // New market prices: a plan under way is redrawn on them.
    void PricesArrived();

    // A limit counting towards its end.
    bool LimitRunning() const { return limit_ && limit_->Running(); }
    const Limit* RunningLimit() const { return LimitRunning() ? &*limit_ : nullptr; }
    // A countdown, even one ended: what the strip's tests look at.
    const Countdown& LimitCountdown() const;
    const StopGuard& Guard() const { return *guard_; }
    void TellStopFailure() { guard_->TellFailure(); }
    bool CommandsBusy() const { return commands_->Busy(); }
    // Something must still be stopped or watched: a running limit, a Stop
    // not confirmed or not yet checked, a command under way, an open history
    // session. Such a charge is polled even while another charger is shown.
    bool Owes() const;
    // "35 minutes left", "Stop not confirmed": for menus and tooltips.
    QString Summary() const;

    std::array<QString, 4> Readings() const { return readings_; }
    // In English, for --status and the bus; CommandAnswered words it for a person.
    const QString& LastOutcome() const { return lastOutcome_; }

    // What countdown.txt keeps of it; empty when nothing must be kept.
    SavedCharge Saved() const;
    // Takes up what an earlier run left.
    void Resume(const SavedCharge& saved);
    // What an earlier run left could not be read: a Stop, to be safe, with
    // the note the desktop gets once it is taken, and why in the figure's
    // tooltip until the next Start.
    void StopToBeSafe(const QString& note, const QString& why);

    // The figure and its tooltip as they are now, for a charge that becomes
    // the one shown.
    void ShowFigure();

signals:
    void ReadingShown(int step, const QString& text, const QString& tip, const QString& name);
    void PollCompleted();
    void FigureShown(const QString& text, FigureTone tone, const QString& name);
    void FigureTipChanged(const QString& tip);
    void CommandAnswered(Command command, bool ok, const QString& outcome);
    void MinutesLeftShown(int minutes);
    void StopConfirmed();
    void StopRefused(const QString& reason);
    void CommandsIdle();
    // What must be kept on disk, or what Owes() says, may have changed.
    void Changed();
    // Only the limit's state on disk may differ: nothing listed has changed.
    void SaveDue();

private:
    void TakeReadings(const PollTexts& poll);
    void WatchReachability(const ServiceAnswer& answer);
    void CommandFinished(Command command, const ServiceAnswer& answer);
    void SendStart();
    // `replacement` replaces what the limit's end would tell the desktop.
    void EndLimit(StopGuard::Cause cause, const QString& replacement = {});
    // Carries out what the limit decided.
    void Carry(const Limit::Decision& decision);
    bool StartQueued() const;
    Limit::Draw PlanDrawing() const;
    Limit::Replan Replanning() const;
    void WatchForFlow(const PollTexts& poll);
    void WatchCounting();
    void DropLimit();
    void ShowLimit();
    void ShowPlain();
    void UpdateFigureTip();

    Charger charger_;
    const Clock& clock_;
    Notes& notes_;
    ChargeHistory* history_;
    const MarketPlanning* market_ = nullptr;
    CommandQueue* commands_;
    ReadingPoll* poll_;
    StopGuard* guard_;
    std::optional<Limit> limit_;
    // After a Start whose answer failed: the first poll that read current.
    TwoPollsAboveZero<PollTexts> flow_;
    // An energy limit that cannot count: since when, and whether it was told.
    std::optional<qint64> cannotCountSinceMs_;
    bool cannotCountTold_ = false;
    Countdown idle_; // what LimitCountdown gives when no limit counts down
    int shownMinutes_ = 0; // what the figure last showed

    QString notice_; // said in the figure's tooltip when nothing else is
    std::array<QString, 4> readings_;
    QString lastOutcome_;
    // Readings that all failed since this point, while a limit runs.
    std::optional<qint64> failingSinceMs_;
    QString failingReason_;
    bool unreachableNotified_ = false;
    bool pinPending_ = false;
};
