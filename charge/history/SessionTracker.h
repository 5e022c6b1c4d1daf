#pragma once

#include "HistoryRecord.h"
#include "TwoPollsAboveZero.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// One complete poll as the core read it. A reading is empty when it failed
// or was not a number by the meter's rule (see MeterReading).
struct PollSample {
    QDateTime utc;
    std::optional<double> current; // A
    std::optional<double> power; // kW
    std::optional<double> energy; // the meter, kWh
};

// One charger's sessions, decided from its events: a session opens when a
// Start is accepted, or when current or power reads above zero in two
// complete polls in a row. It closes when a poll reads zero after a
// confirmed Stop, or after ten minutes of zero readings (the charger
// stopped). The energy counts the meter in plausible steps (see
// MeterSteps): a single bad reading counts for nothing and marks the
// session as one with gaps. The tracker decides; what is kept, written and
// told is its Keeper's.
class SessionTracker {
public:
    static constexpr qint64 ChargerStoppedAfterSeconds = 10 * 60;
    static constexpr qint64 NotChargingAfterSeconds = 2 * 60;
    static constexpr qint64 GapSeconds = 60;

    // What the tracker's decisions ask of the history around it.
    class Keeper {
    public:
        // A session opened: its row is to be made.
        virtual void Opened(SessionTracker& tracker) = 0;
        // A minute in which something flowed ended: it, and the pause before
        // it, wait in Pending().
        virtual void MinuteEnded(SessionTracker& tracker, const QDateTime& minute) = 0;
        // The session ended. One in which nothing ever flowed is not to be
        // kept; its row, if it has one, goes.
        virtual void Closed(SessionTracker& tracker, UnwrittenSession ended, bool keep) = 0;
        // A poll read above zero.
        virtual void Flowing(SessionTracker& tracker) = 0;
        // The Start accepted at `start` was followed by two minutes of
        // readings with nothing flowing.
        virtual void NothingFlows(SessionTracker& tracker, const QDateTime& start) = 0;

    protected:
        ~Keeper() = default;
    };

    SessionTracker(QString charger, Keeper& keeper);
    ~SessionTracker();
    SessionTracker(const SessionTracker&) = delete;
    SessionTracker& operator=(const SessionTracker&) = delete;

    const QString& Charger() const { return charger_; }
    void StartAccepted(const QDateTime& utc);
    // Tolvane's own Stop was accepted, and why it was sent.
    void StopConfirmed(EndReason why);
    void PollCompleted(const PollSample& sample);
    bool SessionOpen() const { return open_ != nullptr; }
    // The session under way with its latest figures, and its minutes not
    // written yet; null when none is.
    UnwrittenSession* Pending();
    const UnwrittenSession* Pending() const;
    // Something flowed in the session under way: only then is it shown.
    bool Flowed() const;

private:
    struct OpenSession;

    void Open(const QDateTime& start);
    void Feed(const PollSample& sample);
    void EndMinute();
    void Close(const QDateTime& end, EndReason why);
    void WatchStart(const PollSample& sample, bool above);

    QString charger_;
    Keeper& keeper_;
    std::unique_ptr<OpenSession> open_;
    // A confirmed Stop waiting for a poll that reads zero.
    std::optional<EndReason> stopReason_;
    TwoPollsAboveZero<PollSample> flow_;
    // The last accepted Start, until something flows or two minutes pass.
    QDateTime startWatched_;
};
