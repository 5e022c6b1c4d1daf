/*
 * Carries charging sessions from memory into the history file and tries again when the file
 * refuses. Flush is the centre: it trims what waits in memory, has Ready open the file, ends the
 * sessions left open earlier, then writes the ended sessions and those under way. A failed write
 * goes through WriteFailed, which closes the store and starts the retry timer, whose tick calls
 * Flush again. After ProgramStarted finds a file, checked_ holds all writing back until a thread
 * has examined it and CheckDone has run. Sessions under way belong to the caller and are fetched
 * through open_ each time they are needed.
 */
#include "HistoryWriter.h"

#include "HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// The history's messages, one context for all its parts.
struct HistoryWords {
    Q_DECLARE_TR_FUNCTIONS(ChargeHistory)
};

QString LocalClock(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// A session's start as the user's language writes a day.
QString LocalDayAndClock(const QDateTime& utc)
{
    //: Qt's date format for a session's start in a message.
    return QLocale().toString(utc.toLocalTime(), HistoryWords::tr("d MMM HH:mm"));
}

} // namespace

HistoryWriter::HistoryWriter(const QString& databasePath, OpenSessions open, QObject* parent)
    : QObject(parent)
    // Opened again and again: always the file of the folder it started in.
    , store_(std::make_unique<HistoryStore>(QDir::current().absoluteFilePath(databasePath)))
    , open_(std::move(open))
    , retry_(new QTimer(this))
    , idle_(new QTimer(this))
    , checkLater_(new QTimer(this))
{
    retry_->setObjectName(QStringLiteral("HistoryRetry"));
    // Not single-shot, unlike the other two timers: it fires every minute until a Flush that
    // writes everything stops it.
    retry_->setInterval(RetryMs);
    connect(retry_, &QTimer::timeout, this, [this] {
        Flush(QDateTime::currentDateTimeUtc());
        emit Changed();
    });
    idle_->setObjectName(QStringLiteral("HistoryIdle"));
    idle_->setSingleShot(true);
    idle_->setInterval(IdleCloseMs);
    checkLater_->setObjectName(QStringLiteral("HistoryCheck"));
    checkLater_->setSingleShot(true);
    checkLater_->setInterval(CheckDelayMs);
    connect(checkLater_, &QTimer::timeout, this, &HistoryWriter::StartCheck);
    connect(idle_, &QTimer::timeout, this, [this] {
        // Looked at again when the time is up, because a session may have opened or a write may
        // have failed since the timer was started.
        if (!SessionOpen() && unwritten_.isEmpty() && !retry_->isActive())
            store_->Close();
    });
}

HistoryWriter::~HistoryWriter()
{
    // Destroying a QThread that still runs aborts the program, so the end of a check under way is
    // waited for here.
    if (check_)
        check_->wait();
}

const QString& HistoryWriter::Path() const
{
    return store_->Path();
}

bool HistoryWriter::SessionOpen() const
{
    return !open_().isEmpty();
}

bool HistoryWriter::SessionOpenWithId(qint64 id) const
{
    const QList<UnwrittenSession*> open = open_();
    return std::any_of(open.begin(), open.end(),
        [id](const UnwrittenSession* session) { return session->record.id == id; });
}

bool HistoryWriter::Ready(const QDateTime& utc)
{
    // Until the file is checked, what is to be written waits in memory.
    if (!checked_)
        return false;
    if (store_->IsOpen())
        return true;
    // A newer file stays untouched for as long as this program runs; any
    // other failure (a lock, a read-only file) is tried again every minute.
    if (storeTried_ && store_->Newer())
        return false;
    // Set before the attempt, so that from the next call on a file found to be newer is not opened
    // again.
    storeTried_ = true;
    // A damaged file is moved aside instead of opened. damage_ is cleared only on success, so when
    // the move fails the next try moves it aside again rather than recording into it.
    const bool open =
        damage_.isEmpty() ? store_->OpenForRecording(utc) : store_->SetAsideDamaged(utc, damage_);
    openFailed_ = !open;
    if (open) {
        damage_.clear();
    } else if (!store_->Newer()) {
        // A newer file does not count as failing: no retry is started for it, and Problem() words
        // it differently.
        failing_ = true;
        resumed_.clear();
        retry_->start();
    }
    return open;
}

void HistoryWriter::ReadyToRead()
{
    // Reading creates no file.
    if (!failing_ && QFileInfo::exists(store_->Path()))
        Ready(QDateTime::currentDateTimeUtc());
}

void HistoryWriter::ProgramStarted(const QDateTime& utc)
{
    // Without a file there is nothing to check or close: checked_ and leftoversClosed_ keep their
    // initial true, and the first write may go ahead at once.
    if (!QFileInfo::exists(store_->Path()))
        return;
    leftoversClosed_ = false;
    // A large file takes seconds to check: the strip and its polls go on
    // meanwhile, on this thread, and the check starts once they have had
    // their turn.
    checked_ = false;
    checkUtc_ = utc;
    checkLater_->start();
}

void HistoryWriter::StartCheck()
{
    // Shared with the thread, which writes the text. This side reads it only after the thread has
    // finished or been waited for, so it needs no lock.
    checkDamage_ = std::make_shared<QString>();
    // The thread gets copies of the path and the pointer and touches neither this object nor
    // store_, which stay with their own thread.
    check_.reset(QThread::create([path = store_->Path(), damage = checkDamage_] {
        *damage = HistoryFile::CheckIntegrity(path);
    }));
    // The signal comes from the other thread and is queued to this one. CheckNow may have waited
    // and called CheckDone before it arrives; checked_ then keeps the result from being handled
    // twice.
    connect(check_.get(), &QThread::finished, this, [this] {
        if (!checked_)
            CheckDone(*checkDamage_, checkUtc_);
    });
    check_->start(QThread::LowPriority);
}

void HistoryWriter::CheckNow()
{
    if (checked_)
        return;
    // The check may still be waiting for its delay. The timer is stopped first, or it would start
    // a second check later.
    if (!check_ || checkLater_->isActive()) {
        checkLater_->stop();
        StartCheck();
    }
    // Blocks the caller until the whole file is checked.
    check_->wait();
    CheckDone(*checkDamage_, checkUtc_);
}

void HistoryWriter::CheckDone(const QString& damage, const QDateTime& utc)
{
    // Both fields must be set before Flush: Ready refuses while checked_ is false, and picks
    // between opening and setting aside by damage_.
    checked_ = true;
    damage_ = damage;
    Flush(utc);
    emit Changed();
}

// Ends or removes the rows an earlier run left open. After a false, leftoversClosed_ stays false
// and the next Flush runs this again before it writes anything else.
bool HistoryWriter::CloseLeftovers()
{
    const QList<SessionRecord> left = store_->OpenSessions();
    // An empty list can mean no open sessions or a failed query; only Failed() tells them apart.
    if (store_->Failed()) {
        WriteFailed(HistoryWords::tr("the end of the sessions an earlier run left open"));
        return false;
    }
    for (SessionRecord session : left) {
        // A session of this run also has an open row and must not be ended here.
        if (SessionOpenWithId(session.id))
            continue;
        if (session.chargingSeconds == 0 && session.energyKwh == 0 && session.peakKw == 0) {
            if (!store_->DeleteSession(session.id)) {
                WriteFailed(HistoryWords::tr("the removal of an empty session"));
                return false;
            }
            continue;
        }
        // When charging really stopped is unknown, so the last reading stands for the end. The
        // samples written earlier stay, hence the empty list below.
        session.end = session.lastReading;
        session.endedBy = EndReason::NotRunning;
        if (!store_->SaveSession(session, {})) {
            WriteFailed(HistoryWords::tr("the end of the session of %1")
                            .arg(LocalDayAndClock(session.start)));
            return false;
        }
    }
    return true;
}

bool HistoryWriter::Write(SessionRecord& record, QList<SampleRecord>& samples, const QString& what)
{
    if (record.id == 0) {
        const std::optional<qint64> id = store_->InsertSession(record);
        if (!id) {
            WriteFailed(what);
            return false;
        }
        // Kept in the caller's record even if the save below fails, so that the next try updates
        // this row instead of inserting a second one.
        record.id = *id;
    }
    if (!store_->SaveSession(record, samples)) {
        WriteFailed(what);
        return false;
    }
    // Only after a successful save; until then the minutes stay in memory and go out with the next
    // try.
    samples.clear();
    return true;
}

void HistoryWriter::Insert(SessionRecord& record)
{
    // The minute of the first reading may have ended with the second one,
    // and its write has inserted the row already.
    if (record.id != 0 || failing_ || !Ready(record.start))
        return;
    if (const std::optional<qint64> id = store_->InsertSession(record))
        record.id = *id;
    else
        WriteFailed(
            HistoryWords::tr("the start of the session at %1").arg(LocalClock(record.start)));
}

void HistoryWriter::Remove(const SessionRecord& record, const QDateTime& utc)
{
    // An id of 0 means the session never got a row, so there is nothing to delete and no reason to
    // open the file.
    if (record.id != 0 && Ready(utc) && !store_->DeleteSession(record.id))
        WriteFailed(HistoryWords::tr("the removal of an empty session"));
}

void HistoryWriter::Keep(UnwrittenSession ended)
{
    // Added at the end, so the front is the oldest: Flush writes from there and Bound discards
    // from there.
    unwritten_.append(std::move(ended));
}

bool HistoryWriter::Flush(const QDateTime& utc, const QString& what, const QString& charger)
{
    // Comes before Ready, so that memory stays limited also while the file cannot be opened.
    Bound();
    if (!Ready(utc))
        return false;
    // The assignment is meant: the result is remembered, and once it is true the leftovers are not
    // looked for again.
    if (!leftoversClosed_ && !(leftoversClosed_ = CloseLeftovers()))
        return false;
    // A session leaves the list only after it is written and its pricing was tried. A failed write
    // leaves it at the front for the next try. `ended` refers into the list, so the removal has to
    // come last.
    while (!unwritten_.isEmpty()) {
        UnwrittenSession& ended = unwritten_.front();
        if (!Write(ended.record, ended.samples,
                HistoryWords::tr("the session of %1").arg(LocalDayAndClock(ended.record.start))))
            return false;
        Price(ended.record);
        unwritten_.removeFirst();
    }
    for (UnwrittenSession* open : open_()) {
        const QString named = !what.isEmpty() && open->record.charger == charger
            ? what
            : HistoryWords::tr("the session at %1").arg(LocalClock(open->record.start));
        if (!Write(open->record, open->samples, named))
            return false;
    }
    retry_->stop();
    // Reached only when everything was written, so the outage is over: the problem text gives way
    // to a notice of what was lost, and the counts start again from zero.
    if (failing_) {
        failing_ = false;
        writeProblem_.clear();
        resumed_ = HistoryWords::tr("Recording resumed at %1.").arg(LocalClock(utc));
        if (lostSamples_ > 0 || lostSessions_ > 0)
            resumed_ += HistoryWords::tr(" What could not be kept meanwhile is lost: %1 minutes of "
                                         "samples, %2 sessions.")
                            .arg(lostSamples_)
                            .arg(lostSessions_);
        lostSamples_ = lostSessions_ = 0;
    }
    CloseWhenIdle();
    return true;
}

void HistoryWriter::Bound()
{
    // The minutes of a session dropped whole count as lost samples too, beside the session itself.
    while (unwritten_.size() > MostUnwrittenSessions) {
        lostSamples_ += unwritten_.front().samples.size();
        ++lostSessions_;
        unwritten_.removeFirst();
    }
    const QList<UnwrittenSession*> open = open_();
    qsizetype samples = 0;
    for (const UnwrittenSession* session : open)
        samples += session->samples.size();
    for (const UnwrittenSession& ended : unwritten_)
        samples += ended.samples.size();
    // The oldest minutes go first: those of ended sessions, then those of
    // the sessions under way.
    for (UnwrittenSession& ended : unwritten_) {
        // With 1500 minutes waiting, 60 are over the limit of 1440. If the oldest ended session
        // has 40, all 40 go and 1460 remain; if the next has 100, its first 20 go and 1440 remain.
        // The sessions themselves stay, with their totals.
        const qsizetype drop = std::min(ended.samples.size(), samples - MostUnwrittenSamples);
        if (drop <= 0)
            break;
        ended.samples.remove(0, drop);
        samples -= drop;
        lostSamples_ += drop;
    }
    for (UnwrittenSession* session : open) {
        const qsizetype drop = std::min(session->samples.size(), samples - MostUnwrittenSamples);
        if (drop <= 0)
            break;
        session->samples.remove(0, drop);
        samples -= drop;
        lostSamples_ += drop;
    }
}

void HistoryWriter::CloseWhenIdle()
{
    // Starting a running timer begins its time anew, so the file stays open until 30 seconds after
    // the last call.
    if (!SessionOpen())
        idle_->start();
}

std::optional<SessionCost> HistoryWriter::CostSoFar(const SessionRecord& record)
{
    // Does not open the file for this: a closed store simply gives no cost.
    if (record.id == 0 || !store_->IsOpen())
        return std::nullopt;
    // Its minutes written so far keep the price they are shown at.
    const QHash<qint64, SessionCost> costs = CostsOf(*store_, {record}, true);
    const auto found = costs.find(record.id);
    return found != costs.end() ? std::optional<SessionCost>(*found) : std::nullopt;
}

void HistoryWriter::Price(const SessionRecord& closed)
{
    // Priced whole at its end, its minutes priced while it ran as they
    // were; one that fails to be kept now is priced when it is next read.
    if (closed.id == 0 || !store_->IsOpen())
        return;
    CostsOf(*store_, {closed}, true);
}

void HistoryWriter::WriteFailed(const QString& what)
{
    // The error text is taken before the store is closed further down, while it still describes
    // this failure.
    writeProblem_ = HistoryWords::tr("Not recorded: %1 (%2).").arg(what, store_->Error());
    failing_ = true;
    resumed_.clear();
    // Opened again for the next try: a file that was read-only, say, is
    // then found as it is by then.
    store_->Close();
    retry_->start();
}

QString HistoryWriter::Problem() const
{
    QStringList problems;
    const QString file = QFileInfo(store_->Path()).fileName();
    if (!checked_)
        problems << HistoryWords::tr("%1 is being checked; its sessions show once that is done.")
                        .arg(file);
    if (!store_->SetAside().isEmpty()) {
        problems << HistoryWords::tr("%1 could not be read (%2). It was kept as %3 and a new "
                                     "history was started.")
                        .arg(file, store_->OpenProblem(), store_->SetAside());
    }
    // openFailed_ is set for a newer file as well, so this case has to come first.
    if (store_->Newer()) {
        problems << HistoryWords::tr("%1. It is left as it is, and no charging is recorded until "
                                     "that version runs again.")
                        .arg(store_->OpenProblem());
    } else if (openFailed_) {
        problems << HistoryWords::tr("The charging history cannot be recorded in %1: %2.")
                        .arg(QDir::toNativeSeparators(store_->Path()), store_->Error());
    }
    if (!writeProblem_.isEmpty())
        problems << writeProblem_;
    if (failing_ && !store_->Newer()) {
        QString retry = HistoryWords::tr(
            "It is tried again every minute; what charges meanwhile is kept until then.");
        if (lostSamples_ > 0 || lostSessions_ > 0)
            retry += HistoryWords::tr(" Beyond a day of samples and %1 sessions it is lost: %2 "
                                      "minutes of samples, %3 sessions so far.")
                         .arg(MostUnwrittenSessions)
                         .arg(lostSamples_)
                         .arg(lostSessions_);
        problems << retry;
    }
    if (!resumed_.isEmpty())
        problems << resumed_;
    // One problem to a line, and an empty string when none applies.
    return problems.join(u'\n');
}
