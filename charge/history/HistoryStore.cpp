/*
 * Reads and writes the history's tables: sessions with their minute samples, tariffs, session
 * costs and market prices. Small helpers turn records into column values and back, with NULL
 * standing for an invalid time or a missing number. Writes that touch several rows run between
 * Begin() and End(), so they are kept whole or not at all. The reads return an empty result when
 * the file is closed or the statement fails. Since a file may be read in an older schema, some
 * queries look at Version() before they name a table or column.
 */
#include "HistoryStore.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// What a person reads, in the user's language.
struct HistoryText {
    Q_DECLARE_TR_FUNCTIONS(HistoryText)
};

// An invalid time becomes NULL, which is how an open session's end is stored and what the "end_utc
// IS NULL" conditions look for. Fractions of a second are dropped.
QVariant Seconds(const QDateTime& utc)
{
    return utc.isValid() ? QVariant(utc.toSecsSinceEpoch()) : QVariant();
}

QVariant Number(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The reverse of Seconds(): NULL gives an invalid QDateTime, so a session read without an end
// counts as open again.
QDateTime Time(const QVariant& seconds)
{
    return seconds.isNull() ? QDateTime()
                            : QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC);
}

std::optional<double> OptionalNumber(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// What a session's row holds past its charger and start, in the order both
// the first write and every update name the columns.
void BindFigures(QSqlQuery& query, const SessionRecord& session)
{
    query.addBindValue(Seconds(session.end));
    // A session without a reading yet falls back on its start, so one left open still has a time
    // at which it can be closed.
    query.addBindValue(
        Seconds(session.lastReading.isValid() ? session.lastReading : session.start));
    query.addBindValue(Number(session.meterStart));
    query.addBindValue(Number(session.meterEnd));
    query.addBindValue(session.energyKwh);
    query.addBindValue(session.chargingSeconds);
    query.addBindValue(session.peakKw);
    query.addBindValue(session.endedBy ? QVariant(EndReasonCode(*session.endedBy)) : QVariant());
    query.addBindValue(session.gaps ? 1 : 0);
}
} // namespace

// sessions and samples

std::optional<qint64> HistoryStore::InsertSession(const SessionRecord& session)
{
    if (!IsOpen())
        return std::nullopt;
    QSqlQuery insert(Database());
    insert.prepare(QStringLiteral(
        "INSERT INTO sessions (charger, start_utc, end_utc, last_reading_utc, meter_start_kwh,"
        " meter_end_kwh, energy_kwh, charging_seconds, peak_kw, ended_by, gaps)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Placeholders are filled by position: charger and start here, then the nine values of
    // BindFigures, in the order of the eleven columns named above.
    insert.addBindValue(session.charger);
    insert.addBindValue(Seconds(session.start));
    BindFigures(insert, session);
    if (!Run(insert))
        return std::nullopt;
    // The caller needs this id in its record: SaveSession finds the row by it.
    return insert.lastInsertId().toLongLong();
}

bool HistoryStore::SaveSession(const SessionRecord& session, const QList<SampleRecord>& newSamples)
{
    // The session's figures and its new minutes go in one transaction, so the totals in the row
    // never run ahead of the samples they were saved with.
    QSqlDatabase db = Database();
    if (!Begin(db))
        return false;
    // Once a minute while a car charges: prepared once.
    QSqlQuery& update = Prepared(QStringLiteral(
        "UPDATE sessions SET end_utc = ?, last_reading_utc = ?, meter_start_kwh = ?,"
        " meter_end_kwh = ?, energy_kwh = ?, charging_seconds = ?, peak_kw = ?, ended_by = ?,"
        " gaps = ? WHERE id = ?"));
    // The nine figures come first and the id last, because the WHERE placeholder ends the
    // statement.
    BindFigures(update, session);
    update.addBindValue(session.id);
    bool ok = Run(update);
    if (ok && !newSamples.isEmpty()) {
        // OR REPLACE lets a minute that collides with one already kept take its place, rather than
        // failing the whole save.
        QSqlQuery& sample = Prepared(
            QStringLiteral("INSERT OR REPLACE INTO samples (session_id, minute_utc,"
                           " min_kw, mean_kw, max_kw, energy_kwh) VALUES (?, ?, ?, ?, ?, ?)"));
        // Running a query sets addBindValue back to the first placeholder, so each round must bind
        // all six values again, the session's id included.
        for (const SampleRecord& s : newSamples) {
            sample.addBindValue(session.id);
            sample.addBindValue(Seconds(s.utc));
            sample.addBindValue(Number(s.minKw));
            sample.addBindValue(Number(s.meanKw));
            sample.addBindValue(Number(s.maxKw));
            sample.addBindValue(Number(s.energyKwh));
            // The assignment is meant: the first failing sample ends the loop and leaves ok false,
            // so End() also undoes the session's update.
            if (!(ok = Run(sample)))
                break;
        }
    }
    return End(db, ok);
}

// True means that the statement ran, not that a row was there: an unknown id succeeds too.
bool HistoryStore::DeleteSession(qint64 id)
{
    if (!IsOpen())
        return false;
    QSqlQuery remove(Database());
    remove.prepare(QStringLiteral("DELETE FROM sessions WHERE id = ?"));
    remove.addBindValue(id);
    return Run(remove);
}

// The shared reader behind Sessions, LatestFlowing and OpenSessions, newest start first, with the
// higher id first among equal starts. `where` becomes part of the SQL text, so it must hold only
// fixed text with a placeholder for each entry of `values`, in the same order. A negative `most`
// means no limit.
QList<SessionRecord> HistoryStore::SelectSessions(
    const QString& where, const QVariantList& values, int most)
{
    QList<SessionRecord> sessions;
    if (!IsOpen())
        return sessions;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    // The column order here is what the value(0) to value(11) reads below count on; a column added
    // in the middle shifts those after it.
    select.prepare(QStringLiteral("SELECT id, charger, start_utc, end_utc, last_reading_utc,"
                                  " meter_start_kwh, meter_end_kwh, energy_kwh, charging_seconds,"
                                  " peak_kw, ended_by, gaps FROM sessions %1"
                                  " ORDER BY start_utc DESC, id DESC%2")
                       .arg(where, most < 0 ? QString() : QStringLiteral(" LIMIT %1").arg(most)));
    for (const QVariant& value : values)
        select.addBindValue(value);
    // A failed statement gives the same empty list as no match; Failed() tells the two apart.
    if (!Run(select))
        return sessions;
    while (select.next()) {
        SessionRecord s;
        s.id = select.value(0).toLongLong();
        s.charger = select.value(1).toString();
        s.start = Time(select.value(2));
        s.end = Time(select.value(3));
        s.lastReading = Time(select.value(4));
        s.meterStart = OptionalNumber(select.value(5));
        s.meterEnd = OptionalNumber(select.value(6));
        s.energyKwh = select.value(7).toDouble();
        s.chargingSeconds = select.value(8).toLongLong();
        s.peakKw = select.value(9).toDouble();
        // NULL reads as an empty string, which matches no code, so a session without a reason, or
        // with a code unknown here, gets none.
        s.endedBy = EndReasonFromCode(select.value(10).toString());
        s.gaps = select.value(11).toInt() != 0;
        sessions.append(s);
    }
    return sessions;
}

QList<SessionRecord> HistoryStore::Sessions(
    const std::optional<QDateTime>& from, const std::optional<QDateTime>& before, bool closedOnly)
{
    // Each condition with a placeholder adds its value at the same step, which keeps the two lists
    // in step. The range takes in `from` and leaves out `before`, so adjoining ranges share no
    // session; only the start counts, so a session running past `before` still belongs here whole.
    QStringList conditions;
    QVariantList values;
    if (from) {
        conditions << QStringLiteral("start_utc >= ?");
        values << Seconds(*from);
    }
    if (before) {
        conditions << QStringLiteral("start_utc < ?");
        values << Seconds(*before);
    }
    if (closedOnly)
        conditions << QStringLiteral("end_utc IS NOT NULL");
    const QString where = conditions.isEmpty()
        ? QString()
        : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    return SelectSessions(where, values);
}

QList<SessionRecord> HistoryStore::LatestFlowing(const QString& charger, int most)
{
    // The same bounds as in ChargeHistory::SessionPowersKw: 300 seconds of charging is enough, 299
    // is not. Filtering in the query, before the limit, makes `most` count usable sessions instead
    // of spending it on short ones.
    return SelectSessions(QStringLiteral("WHERE charger = ? AND end_utc IS NOT NULL"
                                         " AND charging_seconds >= 300 AND energy_kwh > 0"),
        {charger}, most);
}

// Grouping gives each charger once, and sorting by its latest start puts the one used last first.
QStringList HistoryStore::Chargers()
{
    QStringList chargers;
    if (!IsOpen())
        return chargers;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    select.prepare(QStringLiteral(
        "SELECT charger FROM sessions GROUP BY charger ORDER BY max(start_utc) DESC"));
    if (!Run(select))
        return chargers;
    while (select.next())
        chargers.append(select.value(0).toString());
    return chargers;
}

QList<SessionRecord> HistoryStore::OpenSessions()
{
    return SelectSessions(QStringLiteral("WHERE end_utc IS NULL"), {});
}

QList<SampleRecord> HistoryStore::Samples(qint64 sessionId)
{
    QList<SampleRecord> samples;
    if (!IsOpen())
        return samples;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    select.prepare(
        QStringLiteral("SELECT minute_utc, min_kw, mean_kw, max_kw, energy_kwh FROM samples"
                       " WHERE session_id = ? ORDER BY minute_utc"));
    select.addBindValue(sessionId);
    if (!Run(select))
        return samples;
    while (select.next()) {
        // The values fill SampleRecord by position, so the columns selected must follow the order
        // of its fields.
        samples.append({Time(select.value(0)), OptionalNumber(select.value(1)),
            OptionalNumber(select.value(2)), OptionalNumber(select.value(3)),
            OptionalNumber(select.value(4))});
    }
    return samples;
}

// tariffs

bool HistoryStore::AddTariff(const QDate& from, const Tariff& tariff, const QDateTime& nowUtc)
{
    if (!IsOpen())
        return false;
    // Its minutes are priced by the feed's prices: with no feed none are
    // fetched, and its sessions would never have a cost.
    if (tariff.market && !PriceFeedOn(PriceFeeds(), from)) {
        // Refuse() sets the text for Error() only; no statement ran, so Failed() says nothing
        // about this refusal.
        Refuse(HistoryText::tr("a market tariff needs a price feed, and none is set"));
        return false;
    }
    QSqlQuery insert(Database());
    insert.prepare(
        QStringLiteral("INSERT INTO tariffs (from_day, tariff, set_utc) VALUES (?, ?, ?)"));
    // ISO text sorts in the same order as the days, which the ORDER BY from_day in Tariffs()
    // relies on. A second tariff for the same day is a further row, and the id sorts it after the
    // first.
    insert.addBindValue(from.toString(Qt::ISODate));
    insert.addBindValue(TariffText(tariff));
    insert.addBindValue(Seconds(nowUtc));
    return Run(insert);
}

QList<DatedTariff> HistoryStore::Tariffs()
{
    QList<DatedTariff> tariffs;
    // A file of the first schema, read as it is, has none.
    if (!IsOpen() || Version() < 2)
        return tariffs;
    QSqlQuery& select =
        Prepared(QStringLiteral("SELECT from_day, tariff FROM tariffs ORDER BY from_day, id"));
    if (!Run(select))
        return tariffs;
    while (select.next()) {
        const QDate from = QDate::fromString(select.value(0).toString(), Qt::ISODate);
        // Kept with its currency, so no locale decides what it means.
        const std::optional<Tariff> tariff =
            ParseTariff(select.value(1).toString(), nullptr, QLocale::c());
        // A row whose day or tariff text cannot be parsed is passed over, and the rest are still
        // returned.
        if (from.isValid() && tariff)
            tariffs.append({from, *tariff});
    }
    // The prepared statement outlives this call, so it is reset here rather than left holding its
    // read of the file; it stays prepared for the next call.
    select.finish();
    return tariffs;
}

// session_costs

bool HistoryStore::SaveCost(qint64 sessionId, const SessionCost& cost)
{
    // Replaces a session's cost in one transaction: the session's own row first, then the old
    // parts removed, then the new ones added.
    QSqlDatabase db = Database();
    if (!Begin(db))
        return false;
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM session_costs WHERE session_id = ?"));
    remove.addBindValue(sessionId);
    // A cost kept whole is never replaced, whoever priced it first.
    QSqlQuery currency(db);
    // The WHERE takes a session not priced yet (no currency) or priced only part of the way
    // (priced_to_utc set). One with a currency and no priced_to_utc is complete and matches
    // nothing.
    currency.prepare(
        QStringLiteral("UPDATE sessions SET currency = ?, priced_to_utc = ?%1 WHERE id = ?"
                       " AND (currency IS NULL OR priced_to_utc IS NOT NULL)")
            .arg(Version() >= 6 ? QStringLiteral(", price_source = ?") : QString()));
    currency.addBindValue(cost.currency);
    currency.addBindValue(Seconds(cost.pricedTo));
    // Must follow the same version test as the statement's text: a value bound without its
    // placeholder would push the id out of its place.
    if (Version() >= 6)
        currency.addBindValue(cost.priceSource.isEmpty() ? QVariant() : cost.priceSource);
    currency.addBindValue(sessionId);
    // The order matters: only when exactly one session row took the cost are the old parts
    // deleted. With a complete cost or an unknown id no row is affected, ok turns false, and
    // nothing of this call stays.
    bool ok = Run(currency) && currency.numRowsAffected() == 1 && Run(remove);
    QSqlQuery part(db);
    part.prepare(QStringLiteral("INSERT INTO session_costs (session_id, month, micro_per_kwh, wh)"
                                " VALUES (?, ?, ?, ?)"));
    for (qsizetype i = 0; ok && i < cost.parts.size(); ++i) {
        part.addBindValue(sessionId);
        // Only year and month are kept: a part for 2024-03-01 is stored as "2024-03", and Costs()
        // adds "-01" to get the date back.
        part.addBindValue(cost.parts[i].month.toString(QStringLiteral("yyyy-MM")));
        part.addBindValue(cost.parts[i].microPerKwh);
        part.addBindValue(cost.parts[i].wh);
        ok = Run(part);
    }
    return End(db, ok);
}

QHash<qint64, SessionCost> HistoryStore::Costs(std::optional<qint64> session)
{
    QHash<qint64, SessionCost> costs;
    if (!IsOpen() || Version() < 2)
        return costs;
    // Columns an older schema lacks are selected as NULL, so the value indexes below hold for each
    // version read. The LEFT JOIN keeps a priced session that has no parts. Asking for one session
    // and asking for all give different texts, and so separate prepared statements.
    QSqlQuery& select = Prepared(
        QStringLiteral(
            "SELECT s.id, s.currency, c.month, c.micro_per_kwh, c.wh, %1, %2, s.end_utc"
            " FROM sessions s"
            " LEFT JOIN session_costs c ON c.session_id = s.id WHERE s.currency IS NOT NULL%3"
            " ORDER BY s.id, c.month, c.micro_per_kwh")
            .arg(Version() >= 3 ? QStringLiteral("s.priced_to_utc") : QStringLiteral("NULL"),
                Version() >= 6 ? QStringLiteral("s.price_source") : QStringLiteral("NULL"),
                session ? QStringLiteral(" AND s.id = :id") : QString()));
    if (session)
        select.bindValue(QStringLiteral(":id"), *session);
    if (!Run(select))
        return costs;
    while (select.next()) {
        // A session comes back as one row for each part: the first row creates its entry, later
        // ones find it again, set the same session values and append their part.
        SessionCost& cost = costs[select.value(0).toLongLong()];
        cost.currency = select.value(1).toString();
        cost.pricedTo = Time(select.value(5));
        cost.priceSource = select.value(6).toString();
        // A closed session priced only part of the way waits for a market price.
        cost.estimated = cost.pricedTo.isValid() && !select.value(7).isNull();
        // The month is NULL when the join found no parts: the session then keeps its currency with
        // an empty list.
        if (!select.value(2).isNull())
            cost.parts.append(
                {QDate::fromString(select.value(2).toString() + QStringLiteral("-01"), Qt::ISODate),
                    select.value(3).toLongLong(), select.value(4).toLongLong()});
    }
    select.finish();
    return costs;
}

// price_slots

bool HistoryStore::KeepPrices(
    const QString& source, const QList<PriceSlot>& prices, const QDateTime& fetchedUtc)
{
    if (!IsOpen() || Version() < 4)
        return false;
    QSqlDatabase db = Database();
    if (!Begin(db))
        return false;
    QSqlQuery insert(db);
    // A price kept once stays: a later fetch of the same start adds nothing.
    insert.prepare(
        QStringLiteral("INSERT INTO price_slots (source, start_utc, end_utc, value, currency, unit,"
                       " vat_included, fetched_utc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (source, start_utc) DO NOTHING"));
    bool ok = true;
    // One failing row stops the loop and undoes the whole fetch, while a price already kept is no
    // failure and the loop goes on.
    for (qsizetype i = 0; ok && i < prices.size(); ++i) {
        const PriceSlot& slot = prices[i];
        insert.addBindValue(source);
        insert.addBindValue(Seconds(slot.start));
        insert.addBindValue(Seconds(slot.end));
        insert.addBindValue(slot.value);
        insert.addBindValue(slot.currency);
        // Prices() reads this word back with PriceUnitFromWord and leaves out a row whose word it
        // does not know, so the two must agree.
        insert.addBindValue(PriceUnitWord(slot.unit));
        insert.addBindValue(slot.vatIncluded ? 1 : 0);
        insert.addBindValue(Seconds(fetchedUtc));
        ok = Run(insert);
    }
    return End(db, ok);
}

QList<PriceSlot> HistoryStore::Prices(
    const QString& source, const QDateTime& from, const QDateTime& before)
{
    QList<PriceSlot> prices;
    if (!IsOpen() || Version() < 4)
        return prices;
    // Slots are chosen by their start alone: with hourly prices and `from` at 10:15, the first
    // slot returned starts at 11:00, not the 10:00 one still running. A caller that needs the
    // running slot must ask from its start.
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    select.prepare(QStringLiteral(
        "SELECT start_utc, end_utc, value, currency, unit, vat_included FROM price_slots"
        " WHERE source = ? AND start_utc >= ? AND start_utc < ? ORDER BY start_utc"));
    select.addBindValue(source);
    select.addBindValue(Seconds(from));
    select.addBindValue(Seconds(before));
    if (!Run(select))
        return prices;
    while (select.next()) {
        PriceSlot slot;
        slot.start = Time(select.value(0));
        slot.end = Time(select.value(1));
        slot.value = select.value(2).toString();
        slot.currency = select.value(3).toString();
        slot.vatIncluded = select.value(5).toInt() != 0;
        // A row another program changed into nonsense is left out.
        const std::optional<PriceUnit> unit = PriceUnitFromWord(select.value(4).toString());
        if (!unit || !slot.start.isValid() || !slot.end.isValid())
            continue;
        slot.unit = *unit;
        prices.append(slot);
    }
    return prices;
}
