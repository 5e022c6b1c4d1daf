#pragma once

#include "HistoryRecord.h"
#include "Pricing.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class HistoryStore;

// Beside config.txt.
inline constexpr auto HistoryFileName = "history.sqlite";

// One complete poll as the core read it. A reading is empty when it failed
// or was not a number by the meter's rule (see MeterReading).
struct PollSample {
    QDateTime utc;
    std::optional<double> current; // A
    std::optional<double> power; // kW
    std::optional<double> energy; // the meter, kWh
};

// The charging history: decides where sessions begin and end from the
// core's events, and keeps them in history.sqlite. Time comes only with the
// events, so there is no timer and an idle poll costs a few comparisons.
//
// Each charger has its own sessions: a session opens when a Start is accepted, or when current or power reads
// above zero in two complete polls in a row. It closes when a poll reads
// zero after a confirmed Stop, after ten minutes of zero readings (the
// charger stopped), or at the next ProgramStarted when the program ended
// meanwhile. A session in which nothing ever flowed is not kept. The energy
// counts the meter in plausible steps (see MeterSteps): a single bad
// reading counts for nothing and marks the session as one with gaps.
//
// Nothing here throws or waits: what cannot be written is said by Problem()
// and the sessions go on in memory.
class ChargeHistory : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ChargerStoppedAfterSeconds = 10 * 60;
    static constexpr qint64 NotChargingAfterSeconds = 2 * 60;
    static constexpr qint64 GapSeconds = 60;

    explicit ChargeHistory(const QString& databasePath, QObject* parent = nullptr);
    ~ChargeHistory() override;

    // Opens the file and closes what an earlier run left open, at the time
    // of the last reading it had.
    void ProgramStarted(const QDateTime& utc);
    void StartAccepted(const QString& charger, const QDateTime& utc);
    // Tolvane's own Stop was accepted, and why it was sent.
    void StopConfirmed(const QString& charger, EndReason why, const QDateTime& utc);
    void PollCompleted(const QString& charger, const PollSample& sample);

    // What could not be recorded, or where a damaged file was kept; empty
    // when all is well.
    QString Problem() const;
    bool SessionOpen() const;
    bool SessionOpen(const QString& charger) const;
    // "Not charging" was noted for the last Start and nothing flowed since.
    bool NotCharging() const { return notCharging_; }

    // For the window: newest first, the open session with its latest figures.
    QList<SessionRecord> Sessions();
    QList<MonthTotal> MonthTotals();
    // Every charger with a session, most recent first.
    QStringList Chargers();
    QList<SampleRecord> Samples(qint64 sessionId);
    // Costs by session id: kept ones, and the open session's so far.
    QHash<qint64, SessionCost> Costs(const QList<SessionRecord>& sessions);
    QList<DatedTariff> Tariffs();
    // A tariff from a local day on; false with why when it cannot be kept.
    bool SetTariff(const QDate& from, const Tariff& tariff, QString* problem);
    // CSV of the closed sessions that started on the local dates from..to.
    bool ExportCsv(
        const QString& file, std::optional<QDate> from, std::optional<QDate> to, QString* error);

signals:
    // A desktop note: "Charging ended", "Not charging".
    void Note(const QString& summary, const QString& body);
    // A reading above zero followed "Not charging".
    void NotChargingCleared();
    // Sessions or their figures changed.
    void Changed();

private:
    struct OpenSession;
    // What one charger's sessions are at, while events of another are handled.
    struct Parked;

    // Makes the members below that charger's.
    void Select(const QString& charger);

    bool EnsureStore(const QDateTime& utc);
    void Open(const QString& charger, const QDateTime& start);
    void Insert();
    void Feed(const PollSample& sample);
    void FlushMinute();
    void Save(const QString& what);
    void Close(const QDateTime& end, EndReason why);
    void WatchStart(const PollSample& sample, bool above);
    void WriteFailed(const QString& what);
    void Price(const SessionRecord& closed);

    std::unique_ptr<HistoryStore> store_;
    bool storeTried_ = false;
    QString writeProblem_;

    // The charger whose event is being handled; the others wait in parked_.
    QString selected_;
    std::map<QString, Parked> parked_;
    std::unique_ptr<OpenSession> open_;
    // A confirmed Stop waiting for a poll that reads zero.
    std::optional<EndReason> stopReason_;
    // Before a session: the first of the polls in a row reading above zero.
    std::optional<PollSample> firstAbove_;
    // The last accepted Start, until something flows or two minutes pass.
    QDateTime startWatched_;
    bool notCharging_ = false;
};
