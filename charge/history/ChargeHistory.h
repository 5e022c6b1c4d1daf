#pragma once

#include "HistoryRecord.h"
#include "HistoryWriter.h"
#include "MonthReport.h"
#include "PriceFeeds.h"
#include "Pricing.h"
#include "SessionTracker.h"

#include "service/prices/PriceSlot.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

// Beside config.txt.
inline constexpr auto HistoryFileName = "history.sqlite";

// The charging history: decides where sessions begin and end from the
// core's events, and keeps them in history.sqlite. Time comes only with the
// events, so there is no timer and an idle poll costs a few comparisons.
//
// Each charger has its own sessions, decided by a SessionTracker of its
// own; a session under way also closes at the next ProgramStarted when the
// program ended meanwhile. HistoryWriter writes them, and says what it
// could not; the window's and the report's queries read the file and what
// waits in memory as one (HistoryQueries.cpp).
class ChargeHistory : public QObject, private SessionTracker::Keeper {
    Q_OBJECT
public:
    explicit ChargeHistory(const QString& databasePath, QObject* parent = nullptr);
    ~ChargeHistory() override;

    // Checks the file in the background, then closes what an earlier run
    // left open, at the time of the last reading it had.
    void ProgramStarted(const QDateTime& utc);
    // The check ProgramStarted began is over.
    bool Checked() const { return writer_.Checked(); }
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
    // Sessions or their figures changed, or market prices were kept.
    void Changed();
    // What a charger's open session has cost so far, "1.23 EUR" (see
    // CostText), once a minute while it charges; empty when it has none or
    // it closed.
    void RunningCost(const QString& charger, const QString& cost);

private:
    SessionTracker& Tracker(const QString& charger);
    QList<UnwrittenSession*> OpenSessions();

    void Opened(SessionTracker& tracker) override;
    void MinuteEnded(SessionTracker& tracker, const QDateTime& minute) override;
    void Closed(SessionTracker& tracker, UnwrittenSession ended, bool keep) override;
    void Flowing(SessionTracker& tracker) override;
    void NothingFlows(SessionTracker& tracker, const QDateTime& start) override;
    void TellRunningCost(const SessionTracker& tracker);

    // One for each charger with an event so far.
    std::map<QString, SessionTracker> trackers_;
    // Goes before the trackers whose sessions it writes.
    HistoryWriter writer_;
    bool notCharging_ = false;
};
