#pragma once

#include "Charger.h"
#include "Clock.h"
#include "CommandQueue.h"
#include "Countdown.h"
#include "StopGuard.h"
#include "charge/limits/EnergyCount.h"
#include "config/ChargeLimit.h"
#include "config/CountdownFile.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ChargeHistory;
class Notes;
enum class EndReason;

// What the core knows right now, for those who ask from outside the window.
struct ChargeStatus {
    QString charger;
    std::array<QString, 4> readings; // as shown: voltage, current, power, energy
    QString limit; // the running limit in words; empty when none runs
    QString left; // what is left with its unit: "42 minutes", "3.4 kWh"
    QString lastOutcome; // "Stop accepted at 22:40:01", empty before any command
    bool stopUnconfirmed = false;
};
class QTimer;
class ReadingPoll;
class Transport;
struct PollTexts;

// The charge core: the readings poll, the commands, the timed charge and
// the Stop guard, for one charger at a time, with no window. The strip
// calls it from its handlers and shows what its signals report.
class ChargeControl : public QObject {
    Q_OBJECT
public:
    // How the figure beside the buttons is coloured.
    enum class Tone { Keep, Plain, Green, Red };
    Q_ENUM(Tone)

    // With no transport or notes given, the service is reached over HTTP
    // and notes go to the desktop.
    explicit ChargeControl(const Clock& clock = Clock::System(),
        std::unique_ptr<Transport> transport = {}, Notes* notes = nullptr,
        QObject* parent = nullptr);
    ~ChargeControl() override;

    // The charger the settings name. An empty PIN that is still being read
    // from the keyring: `pinKnown` false holds every request back.
    void SetCharger(const Charger& charger, bool pinKnown = true);
    const Charger& CurrentCharger() const { return charger_; }
    // How a PIN is found for a charger other than the configured one.
    void SetPinLookup(std::function<QString(const QString& charger)> lookup);

    // A poll of the four readings, unless one runs.
    void Poll();
    bool PollRunning() const;
    // At every tick of the poll clock: the timed charge's end by both
    // clocks, and the Stop guard's resend.
    void PollTick();
    // At every tick of the minute clock.
    void MinuteTick();

    void Start();
    void Stop();
    // A countdown of `minutes`, the figure showing `typed` until the first
    // tick.
    void StartCountdown(int minutes, const QString& typed);
    // Every session from now on is kept there; the history must outlive
    // the core. Call once, before the first poll.
    void AttachHistory(ChargeHistory* history);

    // A timed charge with any limit the timer field takes.
    void StartLimit(const ChargeLimit& limit, const QString& typed);
    ChargeStatus Status() const;

    // Takes up what an earlier run left to do: a timed charge, or a Stop
    // not yet confirmed. What belongs to the configured charger waits until
    // there is one. Only the first call in a run reads the file.
    void ResumeSaved();

    // Closing: no more readings, none under way, no clocks; what is saved
    // stays for the next start.
    void BeginClosing();
    bool Closing() const { return closing_; }
    bool CommandsBusy() const { return commands_->Busy(); }
    // A Stop refused while the user waits for it: told at once.
    void TellStopFailure() { guard_->TellFailure(); }

    const Countdown& TimedCharge() const { return countdown_; }
    // A timed charge of any kind runs, and what it has left in words:
    // "42 minutes", "3.4 kWh".
    bool LimitRunning() const { return limit_.has_value(); }
    QString LimitLeft() const;
    const StopGuard& Guard() const { return *guard_; }
    QTimer* MinuteClock() const { return minuteClock_; }
    Transport& Link() { return *transport_; }

signals:
    void ChargerShown(const QString& id);
    // One reading: the step (0-3), the text, its tooltip and accessible name.
    void ReadingShown(int step, const QString& text, const QString& tip, const QString& name);
    void PollFinished();
    // The figure: text, colour and (when not empty) its accessible name.
    void FigureShown(const QString& text, ChargeControl::Tone tone, const QString& name);
    void FigureTipChanged(const QString& tip);
    void CommandAnswered(Command command, bool ok, const QString& outcome);
    void MinutesLeftShown(int minutes);
    void StopConfirmed();
    void StopRefused(const QString& reason);
    void CommandsIdle();

private:
    void PollCompleted(const Charger& charger, const PollTexts& poll);
    void WatchReachability(const ServiceAnswer& answer);
    void CommandFinished(Command command, const Charger& charger, const ServiceAnswer& answer);
    void SendStart();
    void TickCountdown(bool minuteTick);
    void CountEnergy(const PollTexts& poll);
    void EndLimit(StopGuard::Cause cause);
    void DropLimit();
    void ShowMinutesLeft(int minutes);
    void ShowEnergyLeft();
    void UpdateFigureTip();
    QString EndTime() const;
    void Resume(const SavedCharge& saved);
    Charger ChargerNamed(const QString& id) const;
    void Save();
    EndReason StopReason(StopGuard::Cause cause) const;

    const Clock& clock_;
    std::unique_ptr<Transport> transport_;
    Notes* notes_;
    CommandQueue* commands_;
    ReadingPoll* poll_;
    StopGuard* guard_;
    Countdown countdown_;
    QTimer* minuteClock_; // Timer2
    std::function<QString(const QString&)> pinLookup_;

    Charger charger_;
    bool pinKnown_ = true;
    // The running timed charge, and the charger it belongs to. Minutes and
    // stop times count down to a point in time; energy counts readings.
    std::optional<ChargeLimit> limit_;
    Charger limitCharger_;
    std::optional<EnergyCount> energy_;
    bool energyCounting_ = false; // the limit's Start has been accepted
    std::optional<double> lastPower_;
    bool closing_ = false;
    ChargeStatus status_;
    ChargeHistory* history_ = nullptr;
    // What the history is told ended the session once the Stop is taken.
    std::optional<ChargeLimit::Kind> stoppedLimit_;
    bool resumed_ = false; // what the file held has been taken up
    int shownMinutes_ = 0; // what the figure last showed
    std::optional<SavedCharge> waitingForCharger_;
    std::optional<SavedCharge> lastSaved_;

    // Readings that all failed since this point, during a countdown.
    std::optional<qint64> failingSinceMs_;
    QString failingReason_;
    bool unreachableNotified_ = false;
};
