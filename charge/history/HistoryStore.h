#pragma once

#include "HistoryRecord.h"
#include "PriceFeeds.h"
#include "Pricing.h"

#include "service/prices/PriceSlot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The history file: SQLite through Qt SQL, one connection of its own per
// store. No call throws and none waits for a lock: a failing one returns
// false or nothing, and Error() says why.
class HistoryStore {
public:
    // The schema this build writes; PRAGMA user_version holds the file's.
    static constexpr int SchemaVersion = 5;

    explicit HistoryStore(QString path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& Path() const { return path_; }

    // Opens the file to record into, creating or migrating it. A file that
    // is not a database or cannot be opened is renamed, never deleted, and a
    // new one starts; SetAside() then names where it went. Its pages are not
    // checked here (see CheckIntegrity). A file of a newer schema is left as
    // it is and nothing is recorded; one that cannot be written (read-only)
    // is left alone too. False when nothing can be recorded for now;
    // Error() says why.
    bool OpenForRecording(const QDateTime& nowUtc);
    // What a check of every page found wrong with the file at `path`; empty
    // when nothing (or when it cannot be read at all: opening says why).
    // Runs on a connection of its own, so any thread may call it; may take
    // seconds for a large file.
    static QString CheckIntegrity(const QString& path);
    // Moves the file aside as damaged, for `why`, and starts a new one.
    bool SetAsideDamaged(const QDateTime& nowUtc, const QString& why);
    // Lets go of the file; the next open finds it as it is then.
    void Close();
    // Opens an existing file to read: nothing is created, migrated or
    // moved. With `keepCosts`, a file of this schema that can be written is
    // opened to write too, so that costs priced while reading are kept.
    bool OpenForReading(bool keepCosts = false);
    bool IsOpen() const { return open_; }
    // The file was of a newer schema and is left untouched.
    bool Newer() const { return newer_; }
    // Where a damaged file was moved to; empty when none was.
    const QString& SetAside() const { return setAside_; }
    // Why the file was set aside, or why a newer one is left alone.
    const QString& OpenProblem() const { return openProblem_; }
    // The last failure's text, and whether the last statement failed.
    const QString& Error() const { return error_; }
    bool Failed() const { return failed_; }

    std::optional<qint64> InsertSession(const SessionRecord& session);
    // Writes the session's row and the new samples in one transaction.
    bool SaveSession(const SessionRecord& session, const QList<SampleRecord>& newSamples);
    bool DeleteSession(qint64 id);

    // Sessions newest first, optionally those that started in [from, before)
    // and only closed ones.
    QList<SessionRecord> Sessions(const std::optional<QDateTime>& from = std::nullopt,
        const std::optional<QDateTime>& before = std::nullopt, bool closedOnly = false);
    QList<SessionRecord> OpenSessions();
    // Every charger with a session, the one charged at last first.
    QStringList Chargers();
    // The charger's latest closed sessions with at least five minutes of
    // current and some energy, newest first.
    QList<SessionRecord> LatestFlowing(const QString& charger, int most);
    QList<SampleRecord> Samples(qint64 sessionId);

    // Tariffs, each from its local day; earlier ones stay. A market tariff
    // is refused while no price feed holds on its first day.
    bool AddTariff(const QDate& from, const Tariff& tariff, const QDateTime& nowUtc);
    // Oldest start first; of two with the same start, the one set later last.
    QList<DatedTariff> Tariffs();
    // A session's cost, kept once and for all with the session; one priced
    // while the session runs (pricedTo set) grows until the session is
    // priced whole. False, and nothing changed, when a whole one is kept.
    bool SaveCost(qint64 sessionId, const SessionCost& cost);
    // The kept costs by session id.
    // Of every session, or of the one given.
    QHash<qint64, SessionCost> Costs(std::optional<qint64> session = std::nullopt);

    // Market prices of a fetch that passed its checks, kept for good under
    // the source's text, all or none. A price already kept for the source
    // and start stays as it was first fetched.
    bool KeepPrices(
        const QString& source, const QList<PriceSlot>& prices, const QDateTime& fetchedUtc);
    // The source's kept prices that start in [from, before), oldest first.
    QList<PriceSlot> Prices(const QString& source, const QDateTime& from, const QDateTime& before);
    // The market price feed from a local day on; earlier ones stay.
    bool AddPriceFeed(const QDate& from, const QString& source, const QDateTime& nowUtc);
    // Oldest start first; of two with the same start, the one set later last.
    QList<DatedPriceFeed> PriceFeeds();

private:
    enum class Opened { Ok, Damaged, Failed };
    Opened TryOpen(bool readOnly);
    bool Migrate(int from);
    bool MoveAside(const QDateTime& nowUtc);
    QSqlDatabase Database() const;
    bool Run(QSqlQuery& query);
    bool Run(const QString& statement);
    void Fail(const QSqlError& error);
    bool Begin(QSqlDatabase& db, bool opening = false);
    bool End(QSqlDatabase& db, bool ok);
    QList<SessionRecord> SelectSessions(
        const QString& where, const QVariantList& values, int most = -1);

    QString path_;
    QString connection_;
    bool open_ = false;
    bool newer_ = false;
    QString setAside_;
    QString openProblem_;
    QString error_;
    bool failed_ = false;
    int fileVersion_ = 0; // as opened; a file read as it is may be older
    int lastCode_ = 0; // the SQLite result code of the last failure
};
