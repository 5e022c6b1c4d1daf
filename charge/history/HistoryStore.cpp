#include "HistoryStore.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// What a person reads, in the user's language.
struct HistoryText {
    Q_DECLARE_TR_FUNCTIONS(HistoryText)
};

// SQLite's primary result codes, as Qt SQL passes them in nativeErrorCode.
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    Corrupt = 11,
    CantOpen = 14,
    NotADatabase = 26,
};

// Each entry takes the file from the version before it to its own number:
// [0] creates version 1. Later versions append here and never change an
// entry once released.
const char* const Migrations[][5] = {
    {
        "CREATE TABLE sessions ("
        " id INTEGER PRIMARY KEY,"
        " charger TEXT NOT NULL,"
        " start_utc INTEGER NOT NULL,"
        " end_utc INTEGER,"
        " last_reading_utc INTEGER NOT NULL,"
        " meter_start_kwh REAL,"
        " meter_end_kwh REAL,"
        " energy_kwh REAL NOT NULL DEFAULT 0,"
        " charging_seconds INTEGER NOT NULL DEFAULT 0,"
        " peak_kw REAL NOT NULL DEFAULT 0,"
        " ended_by TEXT,"
        " gaps INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX sessions_by_start ON sessions (start_utc)",
        "CREATE TABLE samples ("
        " session_id INTEGER NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,"
        " minute_utc INTEGER NOT NULL,"
        " min_kw REAL,"
        " mean_kw REAL,"
        " max_kw REAL,"
        " energy_kwh REAL,"
        " PRIMARY KEY (session_id, minute_utc)) WITHOUT ROWID",
        nullptr,
    },
    {
        // Tariffs as typed (canonical, with the currency) and the day they
        // hold from; a session's cost as the energy it bought per month and
        // price, so that a later tariff never re-prices it. A session with
        // no currency has no cost.
        "CREATE TABLE tariffs ("
        " id INTEGER PRIMARY KEY,"
        " from_day TEXT NOT NULL,"
        " tariff TEXT NOT NULL,"
        " set_utc INTEGER NOT NULL)",
        "ALTER TABLE sessions ADD COLUMN currency TEXT",
        "CREATE TABLE session_costs ("
        " session_id INTEGER NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,"
        " month TEXT NOT NULL,"
        " micro_per_kwh INTEGER NOT NULL,"
        " wh INTEGER NOT NULL,"
        " PRIMARY KEY (session_id, month, micro_per_kwh)) WITHOUT ROWID",
        nullptr,
    },
    {
        // A session priced while it runs keeps the price of its minutes up
        // to here; without it, a session's cost is whole and final.
        "ALTER TABLE sessions ADD COLUMN priced_to_utc INTEGER",
        nullptr,
    },
    {
        // Market prices as their source gave them, kept for good: what a
        // session was priced by can be shown again. One per source and
        // start; the figure is the feed's own text, so nothing is rounded.
        "CREATE TABLE price_slots ("
        " source TEXT NOT NULL,"
        " start_utc INTEGER NOT NULL,"
        " end_utc INTEGER NOT NULL,"
        " value TEXT NOT NULL,"
        " currency TEXT NOT NULL,"
        " unit TEXT NOT NULL,"
        " vat_included INTEGER NOT NULL,"
        " fetched_utc INTEGER NOT NULL,"
        " PRIMARY KEY (source, start_utc)) WITHOUT ROWID",
        nullptr,
    },
    {
        // The market price feed from a local day on, as typed; never
        // deleted, so that a past day knows its feed.
        "CREATE TABLE IF NOT EXISTS price_feeds ("
        " id INTEGER PRIMARY KEY,"
        " from_day TEXT NOT NULL,"
        " source_text TEXT NOT NULL,"
        " set_utc INTEGER NOT NULL)",
        nullptr,
    },
};
constexpr int MigrationCount = int(sizeof Migrations / sizeof Migrations[0]);
static_assert(MigrationCount == HistoryStore::SchemaVersion);

QString NewConnectionName()
{
    static QAtomicInteger<quint64> next;
    return QStringLiteral("tolvane-history-%1").arg(next.fetchAndAddRelaxed(1));
}

int CodeOf(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : 0;
}

QString TextOf(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? HistoryText::tr("unknown error") : text;
}

QVariant Seconds(const QDateTime& utc)
{
    return utc.isValid() ? QVariant(utc.toSecsSinceEpoch()) : QVariant();
}

QVariant Number(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

QDateTime Time(const QVariant& seconds)
{
    return seconds.isNull() ? QDateTime()
                            : QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC);
}

std::optional<double> OptionalNumber(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// history.sqlite -> history.damaged-20250301-220105.sqlite, so that the kept
// file still opens with its write-ahead log beside it.
QString AsideName(const QString& path, const QDateTime& nowUtc, int attempt)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + QStringLiteral(".damaged-") +
        nowUtc.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (attempt > 0)
        name += QStringLiteral("-%1").arg(attempt);
    if (!info.suffix().isEmpty())
        name += u'.' + info.suffix();
    return info.dir().filePath(name);
}

} // namespace

HistoryStore::HistoryStore(QString path)
    : path_(std::move(path))
    , connection_(NewConnectionName())
{
}

HistoryStore::~HistoryStore()
{
    Close();
}

QSqlDatabase HistoryStore::Database() const
{
    return QSqlDatabase::database(connection_, false);
}

void HistoryStore::Close()
{
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        QSqlDatabase db = Database();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    open_ = false;
}

void HistoryStore::Fail(const QSqlError& error)
{
    failed_ = true;
    lastCode_ = CodeOf(error);
    error_ = TextOf(error);
}

bool HistoryStore::Run(QSqlQuery& query)
{
    failed_ = false;
    if (query.exec())
        return true;
    Fail(query.lastError());
    return false;
}

bool HistoryStore::Run(const QString& statement)
{
    QSqlQuery query(Database());
    failed_ = false;
    if (query.exec(statement))
        return true;
    Fail(query.lastError());
    return false;
}

HistoryStore::Opened HistoryStore::TryOpen(bool readOnly)
{
    Close();
    newer_ = false;
    const bool existed = QFileInfo::exists(path_);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        if (!db.isValid()) {
            error_ = HistoryText::tr("the SQLite driver of Qt SQL is not installed");
            lastCode_ = 0;
            return Opened::Failed;
        }
        db.setDatabaseName(path_);
        // The window's thread never waits for a lock: a busy file fails at
        // once and is tried again with the next write.
        db.setConnectOptions(readOnly
                ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")
                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open()) {
            Fail(db.lastError());
            return existed && lastCode_ == CantOpen ? Opened::Damaged : Opened::Failed;
        }
    }
    open_ = true;
    auto damagedOrFailed = [this] {
        return lastCode_ == Corrupt || lastCode_ == NotADatabase || lastCode_ == CantOpen
            ? Opened::Damaged
            : Opened::Failed;
    };
    // A small page cache: the file is read little, and memory counts.
    Run(QStringLiteral("PRAGMA cache_size = -256"));
    QSqlQuery version(Database());
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        Fail(version.lastError());
        return damagedOrFailed();
    }
    const int fileVersion = version.value(0).toInt();
    fileVersion_ = fileVersion;
    version.finish();
    if (fileVersion > SchemaVersion) {
        newer_ = true;
        openProblem_ = error_ =
            HistoryText::tr("%1 was written by a newer Tolvane (schema %2; this one knows %3)")
                .arg(QFileInfo(path_).fileName())
                .arg(fileVersion)
                .arg(SchemaVersion);
        Close();
        return Opened::Failed;
    }
    // Recording checks the pages apart, while the program goes on.
    if (fileVersion > 0 && readOnly) {
        QSqlQuery check(Database());
        if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next()) {
            Fail(check.lastError());
            return damagedOrFailed();
        }
        if (check.value(0).toString() != QLatin1String("ok")) {
            error_ = check.value(0).toString();
            lastCode_ = Corrupt;
            return Opened::Damaged;
        }
    }
    if (readOnly)
        return fileVersion > 0 ? Opened::Ok : Opened::Failed;
    if (!Run(QStringLiteral("PRAGMA journal_mode = WAL")))
        return damagedOrFailed();
    Run(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (fileVersion < SchemaVersion && !Migrate(fileVersion)) {
        // Tables of ours where none should be: someone else's file.
        if (lastCode_ == 1)
            return Opened::Damaged;
        return damagedOrFailed();
    }
    fileVersion_ = SchemaVersion;
    return Opened::Ok;
}

// A write's transaction; none while the file is closed (a migration runs
// while it is being opened).
bool HistoryStore::Begin(QSqlDatabase& db, bool opening)
{
    if (!open_ && !opening)
        return false;
    if (db.transaction())
        return true;
    Fail(db.lastError());
    return false;
}

// Commits what Begin began when every step went well; else nothing of it
// stays.
bool HistoryStore::End(QSqlDatabase& db, bool ok)
{
    if (ok && db.commit())
        return true;
    if (ok)
        Fail(db.lastError());
    db.rollback();
    return false;
}

bool HistoryStore::Migrate(int from)
{
    QSqlDatabase db = Database();
    if (!Begin(db, true))
        return false;
    for (int step = from; step < SchemaVersion; ++step) {
        for (const char* const* statement = Migrations[step]; *statement; ++statement) {
            if (!Run(QString::fromLatin1(*statement))) {
                db.rollback();
                return false;
            }
        }
    }
    if (!Run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)) || !db.commit()) {
        if (lastCode_ == 0)
            Fail(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

bool HistoryStore::MoveAside(const QDateTime& nowUtc)
{
    Close();
    QString aside;
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = AsideName(path_, nowUtc, attempt);
        if (!QFileInfo::exists(aside))
            break;
    }
    if (!QFile::rename(path_, aside)) {
        error_ = HistoryText::tr("%1 is damaged and could not be renamed").arg(path_);
        return false;
    }
    // The log holds committed data of the kept file; the shared-memory
    // index is rebuilt from it. An empty one (the check's) holds nothing.
    const QString wal = path_ + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0)
        QFile::rename(wal, aside + QStringLiteral("-wal"));
    else
        QFile::remove(wal);
    QFile::remove(path_ + QStringLiteral("-shm"));
    setAside_ = aside;
    return true;
}

bool HistoryStore::OpenForRecording(const QDateTime& nowUtc)
{
    // SQLite would open such a file read-only and fail only at the first
    // write, or take it for damaged; it is not, and stays where it is.
    const QFileInfo file(path_);
    const auto unwritable = [](const QString& path) {
        return ::access(QFile::encodeName(path).constData(), W_OK) != 0 ? errno : 0;
    };
    const int fileError = file.exists() ? unwritable(path_) : 0;
    const int folderError = fileError ? 0 : unwritable(file.absolutePath());
    if (fileError || folderError) {
        error_ =
            (fileError ? HistoryText::tr("the file cannot be written (%1)")
                       : HistoryText::tr("its folder cannot be written (%1)"))
                .arg(QString::fromLocal8Bit(std::strerror(fileError ? fileError : folderError)));
        lastCode_ = 0;
        return false;
    }
    switch (TryOpen(false)) {
    case Opened::Ok:
        return true;
    case Opened::Failed:
        Close();
        return false;
    case Opened::Damaged:
        break;
    }
    const QString why = error_;
    return SetAsideDamaged(nowUtc, why);
}

QString HistoryStore::CheckIntegrity(const QString& path)
{
    const QString connection = NewConnectionName();
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery check(db);
            check.exec(QStringLiteral("PRAGMA cache_size = -256"));
            if (check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next()) {
                if (check.value(0).toString() != QLatin1String("ok"))
                    problem = check.value(0).toString();
            } else {
                const int code = CodeOf(check.lastError());
                if (code == Corrupt || code == NotADatabase)
                    problem = TextOf(check.lastError());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return problem;
}

bool HistoryStore::SetAsideDamaged(const QDateTime& nowUtc, const QString& why)
{
    if (!MoveAside(nowUtc))
        return false;
    if (TryOpen(false) != Opened::Ok) {
        Close();
        return false;
    }
    openProblem_ = why;
    return true;
}

bool HistoryStore::OpenForReading(bool keepCosts)
{
    if (!QFileInfo::exists(path_)) {
        error_ = HistoryText::tr("%1 does not exist").arg(path_);
        return false;
    }
    const Opened opened = TryOpen(true);
    if (opened == Opened::Ok) {
        // Costs priced now are kept, so that a later tariff never changes
        // them; a file of an older schema stays as it is, and one that
        // cannot be written is read all the same.
        const QFileInfo file(path_);
        if (keepCosts && fileVersion_ == SchemaVersion && file.isWritable() &&
            QFileInfo(file.absolutePath()).isWritable() && TryOpen(false) != Opened::Ok)
            return TryOpen(true) == Opened::Ok;
        return true;
    }
    if (opened == Opened::Damaged)
        error_ = HistoryText::tr("%1 is damaged: %2").arg(path_, error_);
    else if (!newer_ && open_)
        error_ = HistoryText::tr("%1 holds no charging history").arg(path_);
    Close();
    return false;
}

namespace {
// What a session's row holds past its charger and start, in the order both
// the first write and every update name the columns.
void BindFigures(QSqlQuery& query, const SessionRecord& session)
{
    query.addBindValue(Seconds(session.end));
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

std::optional<qint64> HistoryStore::InsertSession(const SessionRecord& session)
{
    if (!open_)
        return std::nullopt;
    QSqlQuery insert(Database());
    insert.prepare(QStringLiteral(
        "INSERT INTO sessions (charger, start_utc, end_utc, last_reading_utc, meter_start_kwh,"
        " meter_end_kwh, energy_kwh, charging_seconds, peak_kw, ended_by, gaps)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(session.charger);
    insert.addBindValue(Seconds(session.start));
    BindFigures(insert, session);
    if (!Run(insert))
        return std::nullopt;
    return insert.lastInsertId().toLongLong();
}

bool HistoryStore::SaveSession(const SessionRecord& session, const QList<SampleRecord>& newSamples)
{
    QSqlDatabase db = Database();
    if (!Begin(db))
        return false;
    QSqlQuery update(db);
    update.prepare(QStringLiteral(
        "UPDATE sessions SET end_utc = ?, last_reading_utc = ?, meter_start_kwh = ?,"
        " meter_end_kwh = ?, energy_kwh = ?, charging_seconds = ?, peak_kw = ?, ended_by = ?,"
        " gaps = ? WHERE id = ?"));
    BindFigures(update, session);
    update.addBindValue(session.id);
    bool ok = Run(update);
    if (ok && !newSamples.isEmpty()) {
        QSqlQuery sample(db);
        sample.prepare(
            QStringLiteral("INSERT OR REPLACE INTO samples (session_id, minute_utc,"
                           " min_kw, mean_kw, max_kw, energy_kwh) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const SampleRecord& s : newSamples) {
            sample.addBindValue(session.id);
            sample.addBindValue(Seconds(s.utc));
            sample.addBindValue(Number(s.minKw));
            sample.addBindValue(Number(s.meanKw));
            sample.addBindValue(Number(s.maxKw));
            sample.addBindValue(Number(s.energyKwh));
            if (!(ok = Run(sample)))
                break;
        }
    }
    return End(db, ok);
}

bool HistoryStore::DeleteSession(qint64 id)
{
    if (!open_)
        return false;
    QSqlQuery remove(Database());
    remove.prepare(QStringLiteral("DELETE FROM sessions WHERE id = ?"));
    remove.addBindValue(id);
    return Run(remove);
}

QList<SessionRecord> HistoryStore::SelectSessions(
    const QString& where, const QVariantList& values, int most)
{
    QList<SessionRecord> sessions;
    if (!open_)
        return sessions;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    select.prepare(QStringLiteral("SELECT id, charger, start_utc, end_utc, last_reading_utc,"
                                  " meter_start_kwh, meter_end_kwh, energy_kwh, charging_seconds,"
                                  " peak_kw, ended_by, gaps FROM sessions %1"
                                  " ORDER BY start_utc DESC, id DESC%2")
                       .arg(where, most < 0 ? QString() : QStringLiteral(" LIMIT %1").arg(most)));
    for (const QVariant& value : values)
        select.addBindValue(value);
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
        s.endedBy = EndReasonFromCode(select.value(10).toString());
        s.gaps = select.value(11).toInt() != 0;
        sessions.append(s);
    }
    return sessions;
}

QList<SessionRecord> HistoryStore::Sessions(
    const std::optional<QDateTime>& from, const std::optional<QDateTime>& before, bool closedOnly)
{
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
    return SelectSessions(QStringLiteral("WHERE charger = ? AND end_utc IS NOT NULL"
                                         " AND charging_seconds >= 300 AND energy_kwh > 0"),
        {charger}, most);
}

QStringList HistoryStore::Chargers()
{
    QStringList chargers;
    if (!open_)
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
    if (!open_)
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
        samples.append({Time(select.value(0)), OptionalNumber(select.value(1)),
            OptionalNumber(select.value(2)), OptionalNumber(select.value(3)),
            OptionalNumber(select.value(4))});
    }
    return samples;
}

bool HistoryStore::AddTariff(const QDate& from, const Tariff& tariff, const QDateTime& nowUtc)
{
    if (!open_)
        return false;
    // Its minutes could only be priced with market prices, and with no feed
    // none are fetched: the cost would be the charges alone, kept for good.
    if (tariff.market && !PriceFeedOn(PriceFeeds(), from)) {
        error_ = HistoryText::tr("a market tariff needs a price feed, and none is set");
        return false;
    }
    QSqlQuery insert(Database());
    insert.prepare(
        QStringLiteral("INSERT INTO tariffs (from_day, tariff, set_utc) VALUES (?, ?, ?)"));
    insert.addBindValue(from.toString(Qt::ISODate));
    insert.addBindValue(TariffText(tariff));
    insert.addBindValue(Seconds(nowUtc));
    return Run(insert);
}

QList<DatedTariff> HistoryStore::Tariffs()
{
    QList<DatedTariff> tariffs;
    // A file of the first schema, read as it is, has none.
    if (!open_ || fileVersion_ < 2)
        return tariffs;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    select.prepare(QStringLiteral("SELECT from_day, tariff FROM tariffs ORDER BY from_day, id"));
    if (!Run(select))
        return tariffs;
    while (select.next()) {
        const QDate from = QDate::fromString(select.value(0).toString(), Qt::ISODate);
        // Kept with its currency, so no locale decides what it means.
        const std::optional<Tariff> tariff =
            ParseTariff(select.value(1).toString(), nullptr, QLocale::c());
        if (from.isValid() && tariff)
            tariffs.append({from, *tariff});
    }
    return tariffs;
}

bool HistoryStore::SaveCost(qint64 sessionId, const SessionCost& cost)
{
    QSqlDatabase db = Database();
    if (!Begin(db))
        return false;
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM session_costs WHERE session_id = ?"));
    remove.addBindValue(sessionId);
    // A cost kept whole is never replaced, whoever priced it first.
    QSqlQuery currency(db);
    currency.prepare(
        QStringLiteral("UPDATE sessions SET currency = ?, priced_to_utc = ? WHERE id = ?"
                       " AND (currency IS NULL OR priced_to_utc IS NOT NULL)"));
    currency.addBindValue(cost.currency);
    currency.addBindValue(Seconds(cost.pricedTo));
    currency.addBindValue(sessionId);
    bool ok = Run(currency) && currency.numRowsAffected() == 1 && Run(remove);
    QSqlQuery part(db);
    part.prepare(QStringLiteral("INSERT INTO session_costs (session_id, month, micro_per_kwh, wh)"
                                " VALUES (?, ?, ?, ?)"));
    for (qsizetype i = 0; ok && i < cost.parts.size(); ++i) {
        part.addBindValue(sessionId);
        part.addBindValue(cost.parts[i].month.toString(QStringLiteral("yyyy-MM")));
        part.addBindValue(cost.parts[i].microPerKwh);
        part.addBindValue(cost.parts[i].wh);
        ok = Run(part);
    }
    return End(db, ok);
}

bool HistoryStore::KeepPrices(
    const QString& source, const QList<PriceSlot>& prices, const QDateTime& fetchedUtc)
{
    if (!open_ || fileVersion_ < 4)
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
    for (qsizetype i = 0; ok && i < prices.size(); ++i) {
        const PriceSlot& slot = prices[i];
        insert.addBindValue(source);
        insert.addBindValue(Seconds(slot.start));
        insert.addBindValue(Seconds(slot.end));
        insert.addBindValue(slot.value);
        insert.addBindValue(slot.currency);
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
    if (!open_ || fileVersion_ < 4)
        return prices;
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

QHash<qint64, SessionCost> HistoryStore::Costs(std::optional<qint64> session)
{
    QHash<qint64, SessionCost> costs;
    if (!open_ || fileVersion_ < 2)
        return costs;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    select.prepare(
        QStringLiteral(
            "SELECT s.id, s.currency, c.month, c.micro_per_kwh, c.wh, %1 FROM sessions s"
            " LEFT JOIN session_costs c ON c.session_id = s.id WHERE s.currency IS NOT NULL%2"
            " ORDER BY s.id, c.month, c.micro_per_kwh")
            .arg(fileVersion_ >= 3 ? QStringLiteral("s.priced_to_utc") : QStringLiteral("NULL"),
                session ? QStringLiteral(" AND s.id = :id") : QString()));
    if (session)
        select.bindValue(QStringLiteral(":id"), *session);
    if (!Run(select))
        return costs;
    while (select.next()) {
        SessionCost& cost = costs[select.value(0).toLongLong()];
        cost.currency = select.value(1).toString();
        cost.pricedTo = Time(select.value(5));
        if (!select.value(2).isNull())
            cost.parts.append(
                {QDate::fromString(select.value(2).toString() + QStringLiteral("-01"), Qt::ISODate),
                    select.value(3).toLongLong(), select.value(4).toLongLong()});
    }
    return costs;
}
