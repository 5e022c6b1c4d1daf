#pragma once

#include "HistoryRecord.h"
#include "Pricing.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HistoryStore;
class QThread;
class QTimer;

// Writes the sessions into the history file, and keeps the file's life
// cycle around that: nothing here throws or waits. What cannot be written
// is said by Problem() and waits in memory, tried again every minute, up to
// a day of samples and a hundred ended sessions. The file is open only
// while a session is written or the window reads, and is checked page by
// page on a thread of its own at start; what is to be written meanwhile
// waits in memory.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 60 * 1000;
    static constexpr int IdleCloseMs = 30 * 1000;
    // The check of the file waits this long after the start: the strip
    // shows and polls first.
    static constexpr int CheckDelayMs = 2 * 1000;
    // What waits in memory for a file that cannot be written: a day of
    // samples, and this many ended sessions.
    static constexpr qsizetype MostUnwrittenSamples = 24 * 60;
    static constexpr qsizetype MostUnwrittenSessions = 100;

    // The sessions under way: their rows and new minutes are written with
    // everything else, and their memory is bounded with it.
    using OpenSessions = std::function<QList<UnwrittenSession*>()>;

    HistoryWriter(const QString& databasePath, OpenSessions open, QObject* parent = nullptr);
    ~HistoryWriter() override;

    // For reading; open while Ready() says so.
    HistoryStore& Store() { return *store_; }
    const QString& Path() const;

    // Checks the file in the background, then closes what an earlier run
    // left open, at the time of the last reading it had.
    void ProgramStarted(const QDateTime& utc);
    // The check ProgramStarted began is over.
    bool Checked() const { return checked_; }
    // Runs the check at start now, when it has not been done yet: someone
    // waits for what the file holds.
    void CheckNow();
    // The file is open to be written, opened if it can be.
    bool Ready(const QDateTime& utc);
    // Opens a file that exists for a read, unless writing it fails for now.
    void ReadyToRead();
    // Writing fails and is tried again every minute.
    bool Failing() const { return failing_; }

    // Makes the row of a session that opened; while the file fails, the
    // retry makes it with the rest.
    void Insert(SessionRecord& record);
    // The row of a session in which nothing flowed goes.
    void Remove(const SessionRecord& record, const QDateTime& utc);
    // An ended session, to be written with the next Flush.
    void Keep(UnwrittenSession ended);
    // Writes all that waits: false when something could not be written.
    // `what` names the write of `charger`'s session under way.
    bool Flush(const QDateTime& utc, const QString& what = {}, const QString& charger = {});
    // Ended sessions the file does not hold yet, oldest first.
    const QList<UnwrittenSession>& Unwritten() const { return unwritten_; }
    // What a session under way has cost so far, priced from the minutes
    // written; none before its row is written.
    std::optional<SessionCost> CostSoFar(const SessionRecord& record);
    // Lets go of the file once it is idle a while.
    void CloseWhenIdle();

    // What could not be recorded, or where a damaged file was kept; empty
    // when all is well.
    QString Problem() const;

signals:
    // The check at start ended, or a retry ran.
    void Changed();

private:
    bool SessionOpen() const;
    void StartCheck();
    void CheckDone(const QString& damage, const QDateTime& utc);
    bool CloseLeftovers();
    // A session of this run, one under way, has this row.
    bool SessionOpenWithId(qint64 id) const;
    bool Write(SessionRecord& record, QList<SampleRecord>& samples, const QString& what);
    void Price(const SessionRecord& closed);
    void WriteFailed(const QString& what);
    void Bound();

    std::unique_ptr<HistoryStore> store_;
    OpenSessions open_;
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
    QList<UnwrittenSession> unwritten_;
    bool failing_ = false;
    QString resumed_;
    qint64 lostSamples_ = 0;
    qint64 lostSessions_ = 0;
    QTimer* retry_;
    QTimer* idle_;
    QTimer* checkLater_;
};
