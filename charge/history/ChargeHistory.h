#pragma once

#include "HistoryRecord.h"
#include "MonthReport.h"
#include "PriceFeeds.h"
#include "Pricing.h"

#include "service/prices/PriceSlot.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

class HistoryStore;
class QThread;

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
// Each charger has its own sessions: a session opens when a Start is accepted, or when current or
// power reads above zero in two complete polls in a row. It closes when a poll reads zero after a
// confirmed Stop, after ten minutes of zero readings (the charger stopped), or at the next
// ProgramStarted when the program ended meanwhile. A session in which nothing ever flowed is not
// kept. The energy counts the meter in plausible steps (see MeterSteps): a single bad reading
// counts for nothing and marks the session as one with gaps.
//
// Nothing here throws or waits: what cannot be written is said by Problem()
// and the sessions go on in memory, tried again every minute. The file is
// open only while a session is written or the window reads, and is checked
// page by page on a thread of its own at start; what is to be written
// meanwhile waits in memory.
class ChargeHistory : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ChargerStoppedAfterSeconds = 10 * 60;
    static constexpr qint64 NotChargingAfterSeconds = 2 * 60;
    static constexpr qint64 GapSeconds = 60;
    static constexpr int RetryMs = 60 * 1000;
    static constexpr int IdleCloseMs = 30 * 1000;
    // The check of the file waits this long after the start: the strip
    // shows and polls first.
    static constexpr int CheckDelayMs = 2 * 1000;
    // What waits in memory for a file that cannot be written: a day of
    // samples, and this many ended sessions.
    static constexpr qsizetype MostUnwrittenSamples = 24 * 60;
    static constexpr qsizetype MostUnwrittenSessions = 100;

    explicit ChargeHistory(const QString& databasePath, QObject* parent = nullptr);
    ~ChargeHistory() override;

    // Checks the file in the background, then closes what an earlier run
    // left open, at the time of the last reading it had.
    void ProgramStarted(const QDateTime& utc);
    // The check ProgramStarted began is over.
    bool Checked() const { return checked_; }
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
    // Every charger with a session, most recent first.
    QStringList Chargers();
    QList<SampleRecord> Samples(qint64 sessionId);
    // Costs by session id: kept ones, and the open session's so far; what
    // is priced here for the first time is kept.
    QHash<qint64, SessionCost> Costs(const QList<SessionRecord>& sessions);
    // The months of these sessions, newest first, split as the report
    // splits them (see MonthReports).
    QList<MonthReport> Months(
        const QList<SessionRecord>& sessions, const QHash<qint64, SessionCost>& costs);
    QList<DatedTariff> Tariffs();
    // The power (kW) each of the charger's latest closed sessions gave while
    // current flowed, newest first; sessions shorter than five minutes of
    // flow say too little.
    QList<double> SessionPowersKw(const QString& charger, int most = 20);
    // A tariff from a local day on; false with why when it cannot be kept.
    bool SetTariff(const QDate& from, const Tariff& tariff, QString* problem);
    // The market price feed (as PriceSourceText writes it) from a local day
    // on; false with why when it cannot be kept.
    bool SetPriceFeed(const QDate& from, const QString& source, QString* problem);
    QList<DatedPriceFeed> PriceFeeds();
    // Market prices that passed their checks, kept for good, all or none.
    bool KeepPrices(const QString& source, const QList<PriceSlot>& prices,
        const QDateTime& fetchedUtc, QString* problem);
    // The source's kept prices that start in [from, before), oldest first.
    QList<PriceSlot> Prices(const QString& source, const QDateTime& from, const QDateTime& before);
    // CSV of the closed sessions that started on the local dates from..to.
    bool ExportCsv(
        const QString& file, std::optional<QDate> from, std::optional<QDate> to, QString* error);

signals:
    // A desktop note about a charger: "Charging ended", "Not charging".
    void Note(const QString& charger, const QString& summary, const QString& body);
    // A reading above zero followed "Not charging".
    void NotChargingCleared();
    // Sessions or their figures changed.
    void Changed();
    // What a charger's open session has cost so far, "1.23 EUR", once a
    // minute while it charges; empty when it has none or it closed.
    void RunningCost(const QString& charger, const QString& cost);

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
    void TellRunningCost();
    void Save(const QString& what);
    void Close(const QDateTime& end, EndReason why);
    void WatchStart(const PollSample& sample, bool above);
    void WriteFailed(const QString& what);
    void Price(const SessionRecord& closed);
    void StartCheck();
    // Runs the check at start now, when it has not been done yet.
    void CheckNow();
    void CheckDone(const QString& damage, const QDateTime& utc);
    // Writes all that waits: false when something could not be written.
    bool Flush(const QDateTime& utc, const QString& what = {});
    bool CloseLeftovers();
    // A session of this run, the one under way or one parked, has this row.
    bool SessionOpenWithId(qint64 id) const;
    bool Write(SessionRecord& record, QList<SampleRecord>& samples, const QString& what);
    void Bound();
    void CloseWhenIdle();

    // A session that ended while the file could not be written.
    struct Unwritten {
        SessionRecord record;
        QList<SampleRecord> samples;
    };

    std::unique_ptr<HistoryStore> store_;
    bool storeTried_ = false;
    bool openFailed_ = false;
    QString writeProblem_;
    // Found by the check, but the file could not be moved aside yet.
    QString damage_;
    std::unique_ptr<QThread> check_;
    std::shared_ptr<QString> checkDamage_;
    QDateTime checkUtc_;
    bool checked_ = true;
    bool leftoversClosed_ = true;
    QList<Unwritten> unwritten_;
    bool failing_ = false;
    QString resumed_;
    qint64 lostSamples_ = 0;
    qint64 lostSessions_ = 0;
    QTimer* retry_;
    QTimer* idle_;
    QTimer* checkLater_;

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
