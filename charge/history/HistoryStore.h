#pragma once

#include "HistoryFile.h"
#include "HistoryRecord.h"
#include "PriceFeeds.h"
#include "Pricing.h"

#include "service/prices/PriceSlot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The history file's tables: sessions with their samples, tariffs, the
// sessions' costs and market prices. What the file does to be opened,
// checked and migrated is HistoryFile's; a table's call on a closed file
// does nothing and fails.
class HistoryStore : public HistoryFile {
public:
    using HistoryFile::HistoryFile;

    // sessions and samples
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

    // tariffs: each from its local day; earlier ones stay.
    bool AddTariff(const QDate& from, const Tariff& tariff, const QDateTime& nowUtc);
    // Oldest start first; of two with the same start, the one set later last.
    QList<DatedTariff> Tariffs();

    // session_costs: a session's cost, kept once and for all with the
    // session; one priced while the session runs (pricedTo set) grows until
    // the session is priced whole. False, and nothing changed, when a whole
    // one is kept.
    bool SaveCost(qint64 sessionId, const SessionCost& cost);
    // The kept costs by session id.
    // Of every session, or of the one given.
    QHash<qint64, SessionCost> Costs(std::optional<qint64> session = std::nullopt);

    // price_slots: market prices of a fetch that passed its checks, kept
    // for good under the source's text, all or none. A price already kept
    // for the source and start stays as it was first fetched.
    bool KeepPrices(
        const QString& source, const QList<PriceSlot>& prices, const QDateTime& fetchedUtc);
    // The source's kept prices that start in [from, before), oldest first.
    QList<PriceSlot> Prices(const QString& source, const QDateTime& from, const QDateTime& before);
    // The market price feed from a local day on; earlier ones stay.
    bool AddPriceFeed(const QDate& from, const QString& source, const QDateTime& nowUtc);
    // Oldest start first; of two with the same start, the one set later last.
    QList<DatedPriceFeed> PriceFeeds();

private:
    QList<SessionRecord> SelectSessions(
        const QString& where, const QVariantList& values, int most = -1);
};
