#include "HistoryFile.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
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
    {
        // The feeds whose prices priced a session under a market tariff,
        // kept with its cost.
        "ALTER TABLE sessions ADD COLUMN price_source TEXT",
        nullptr,
    },
};
constexpr int MigrationCount = int(sizeof Migrations / sizeof Migrations[0]);
static_assert(MigrationCount == HistoryFile::SchemaVersion);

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

HistoryFile::HistoryFile(QString path)
    : path_(std::move(path))
    , connection_(NewConnectionName())
{
}

HistoryFile::~HistoryFile()
{
    Close();
}

QSqlDatabase HistoryFile::Database() const
{
    return QSqlDatabase::database(connection_, false);
}

void HistoryFile::Close()
{
    prepared_.clear();
    unprepared_.reset();
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        QSqlDatabase db = Database();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    open_ = false;
}

void HistoryFile::Fail(const QSqlError& error)
{
    failed_ = true;
    lastCode_ = CodeOf(error);
    error_ = TextOf(error);
}

bool HistoryFile::Run(QSqlQuery& query)
{
    failed_ = false;
    if (query.exec())
        return true;
    Fail(query.lastError());
    return false;
}

QSqlQuery& HistoryFile::Prepared(const QString& statement)
{
    if (const auto found = prepared_.find(statement); found != prepared_.end())
        return *found->second;
    auto query = std::make_unique<QSqlQuery>(Database());
    query->setForwardOnly(true);
    if (!query->prepare(statement)) {
        unprepared_ = std::move(query);
        return *unprepared_;
    }
    return *prepared_.emplace(statement, std::move(query)).first->second;
}

bool HistoryFile::Run(const QString& statement)
{
    QSqlQuery query(Database());
    failed_ = false;
    if (query.exec(statement))
        return true;
    Fail(query.lastError());
    return false;
}

HistoryFile::Opened HistoryFile::TryOpen(bool readOnly)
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

bool HistoryFile::Begin(QSqlDatabase& db, bool opening)
{
    if (!open_ && !opening)
        return false;
    if (db.transaction())
        return true;
    Fail(db.lastError());
    return false;
}

bool HistoryFile::End(QSqlDatabase& db, bool ok)
{
    if (ok && db.commit())
        return true;
    if (ok)
        Fail(db.lastError());
    db.rollback();
    return false;
}

bool HistoryFile::Migrate(int from)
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

bool HistoryFile::MoveAside(const QDateTime& nowUtc)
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

bool HistoryFile::OpenForRecording(const QDateTime& nowUtc)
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

QString HistoryFile::CheckIntegrity(const QString& path)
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

bool HistoryFile::SetAsideDamaged(const QDateTime& nowUtc, const QString& why)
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

bool HistoryFile::OpenForReading(bool keepCosts)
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
