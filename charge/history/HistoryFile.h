#pragma once

#include <QString>

#include <map>
#include <memory>

class QDateTime;
class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The history file itself: SQLite through Qt SQL, one connection of its own
// per object; opening, checking, the schema and its migrations, and setting
// a damaged file aside. The tables' statements live in HistoryStore. No
// call throws and none waits for a lock: a failing one returns false or
// nothing, and Error() says why.
class HistoryFile {
public:
    // The schema this build writes; PRAGMA user_version holds the file's.
    static constexpr int SchemaVersion = 6;

    explicit HistoryFile(QString path);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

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

protected:
    // The schema of the file as opened; one read as it is may be older.
    int Version() const { return fileVersion_; }
    QSqlDatabase Database() const;
    bool Run(QSqlQuery& query);
    bool Run(const QString& statement);
    // The statement prepared once while the file stays open: each minute's
    // recording runs the same few, and preparing one costs more than
    // running it. Read forward only; used whole before the next call.
    QSqlQuery& Prepared(const QString& statement);
    // A write's transaction; none while the file is closed (a migration
    // runs while it is being opened).
    bool Begin(QSqlDatabase& db, bool opening = false);
    // Commits what Begin began when every step went well; else nothing of
    // it stays.
    bool End(QSqlDatabase& db, bool ok);
    // A refusal that is no statement's failure.
    void Refuse(const QString& why) { error_ = why; }

private:
    enum class Opened { Ok, Damaged, Failed };
    Opened TryOpen(bool readOnly);
    bool Migrate(int from);
    bool MoveAside(const QDateTime& nowUtc);
    void Fail(const QSqlError& error);

    QString path_;
    QString connection_;
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    std::unique_ptr<QSqlQuery> unprepared_; // its preparing failed: it fails when run
    bool open_ = false;
    bool newer_ = false;
    QString setAside_;
    QString openProblem_;
    QString error_;
    bool failed_ = false;
    int fileVersion_ = 0; // as opened; a file read as it is may be older
    int lastCode_ = 0; // the SQLite result code of the last failure
};
