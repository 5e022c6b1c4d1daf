#include "ChargeHistory.h"

#include "HistoryCsv.h"
#include "HistoryStore.h"
#include "charge/limits/MeterReading.h"
#include "config/PlainNumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

bool Reads(const PollSample& s)
{
    return s.current || s.power;
}

bool AboveZero(const PollSample& s)
{
    return (s.current && *s.current > 0) || (s.power && *s.power > 0);
}

// Charging time counts the current; power stands in when the current failed.
bool CurrentFlows(const PollSample& s)
{
    return s.current ? *s.current > 0 : s.power && *s.power > 0;
}

QDateTime MinuteOf(const QDateTime& utc)
{
    return QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch() / 60 * 60, Qt::UTC);
}

QString LocalClock(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// A session's start as the user's language writes a day.
QString LocalDayAndClock(const QDateTime& utc)
{
    //: Qt's date format for a session's start in a message.
    return QLocale().toString(
        utc.toLocalTime(), QCoreApplication::translate("ChargeHistory", "d MMM HH:mm"));
}

} // namespace

struct ChargeHistory::OpenSession {
    SessionRecord record;
    bool everFlowed = false;
    // The meter, counted in plausible steps.
    MeterSteps meter;
    QDateTime lastPoll; // the last poll with a current or power reading
    bool lastPollFlowing = false;
    qint64 chargingMs = 0;
    QDateTime zeroSince; // the first zero reading since anything flowed

    // The minute under way.
    QDateTime minute;
    double minKw = std::numeric_limits<double>::max();
    double maxKw = 0;
    double sumKw = 0;
    int powerReadings = 0;
    bool minuteFlowing = false;
    // Minutes of a pause, written only once charging resumes.
    QList<SampleRecord> held;
    QList<SampleRecord> unwritten;
};

struct ChargeHistory::Parked {
    std::unique_ptr<OpenSession> open;
    std::optional<EndReason> stopReason;
    std::optional<PollSample> firstAbove;
    QDateTime startWatched;
};

ChargeHistory::ChargeHistory(const QString& databasePath, QObject* parent)
    : QObject(parent)
    // Opened again and again: always the file of the folder it started in.
    , store_(std::make_unique<HistoryStore>(QDir::current().absoluteFilePath(databasePath)))
    , retry_(new QTimer(this))
    , idle_(new QTimer(this))
    , checkLater_(new QTimer(this))
{
    retry_->setObjectName(QStringLiteral("HistoryRetry"));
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
    connect(checkLater_, &QTimer::timeout, this, &ChargeHistory::StartCheck);
    connect(idle_, &QTimer::timeout, this, [this] {
        if (!SessionOpen() && unwritten_.isEmpty() && !retry_->isActive())
            store_->Close();
    });
}

ChargeHistory::~ChargeHistory()
{
    if (check_)
        check_->wait();
}

void ChargeHistory::Select(const QString& charger)
{
    if (charger == selected_)
        return;
    Parked& away = parked_[selected_];
    away.open = std::move(open_);
    away.stopReason = std::exchange(stopReason_, std::nullopt);
    away.firstAbove = std::exchange(firstAbove_, std::nullopt);
    away.startWatched = std::exchange(startWatched_, QDateTime());
    if (!away.open && !away.stopReason && !away.firstAbove && !away.startWatched.isValid())
        parked_.erase(selected_);
    selected_ = charger;
    const auto found = parked_.find(charger);
    if (found == parked_.end())
        return;
    open_ = std::move(found->second.open);
    stopReason_ = found->second.stopReason;
    firstAbove_ = found->second.firstAbove;
    startWatched_ = found->second.startWatched;
    parked_.erase(found);
}

bool ChargeHistory::SessionOpen() const
{
    return open_ || std::any_of(parked_.begin(), parked_.end(), [](const auto& parked) {
        return parked.second.open != nullptr;
    });
}

bool ChargeHistory::SessionOpen(const QString& charger) const
{
    if (charger == selected_)
        return open_ != nullptr;
    const auto found = parked_.find(charger);
    return found != parked_.end() && found->second.open;
}

bool ChargeHistory::EnsureStore(const QDateTime& utc)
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
    storeTried_ = true;
    const bool open =
        damage_.isEmpty() ? store_->OpenForRecording(utc) : store_->SetAsideDamaged(utc, damage_);
    openFailed_ = !open;
    if (open) {
        damage_.clear();
    } else if (!store_->Newer()) {
        failing_ = true;
        resumed_.clear();
        retry_->start();
    }
    return open;
}

void ChargeHistory::ProgramStarted(const QDateTime& utc)
{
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

void ChargeHistory::StartCheck()
{
    checkDamage_ = std::make_shared<QString>();
    check_.reset(QThread::create([path = store_->Path(), damage = checkDamage_] {
        *damage = HistoryStore::CheckIntegrity(path);
    }));
    connect(check_.get(), &QThread::finished, this, [this] {
        if (!checked_)
            CheckDone(*checkDamage_, checkUtc_);
    });
    check_->start(QThread::LowPriority);
}

void ChargeHistory::CheckNow()
{
    if (checked_)
        return;
    if (!check_ || checkLater_->isActive()) {
        checkLater_->stop();
        StartCheck();
    }
    check_->wait();
    CheckDone(*checkDamage_, checkUtc_);
}

void ChargeHistory::CheckDone(const QString& damage, const QDateTime& utc)
{
    checked_ = true;
    damage_ = damage;
    Flush(utc);
    emit Changed();
}

bool ChargeHistory::SessionOpenWithId(qint64 id) const
{
    if (open_ && open_->record.id == id)
        return true;
    return std::any_of(parked_.begin(), parked_.end(), [id](const auto& parked) {
        return parked.second.open && parked.second.open->record.id == id;
    });
}

bool ChargeHistory::CloseLeftovers()
{
    const QList<SessionRecord> left = store_->OpenSessions();
    if (store_->Failed()) {
        WriteFailed(tr("the end of the sessions an earlier run left open"));
        return false;
    }
    for (SessionRecord session : left) {
        if (SessionOpenWithId(session.id))
            continue;
        if (session.chargingSeconds == 0 && session.energyKwh == 0 && session.peakKw == 0) {
            if (!store_->DeleteSession(session.id)) {
                WriteFailed(tr("the removal of an empty session"));
                return false;
            }
            continue;
        }
        session.end = session.lastReading;
        session.endedBy = EndReason::NotRunning;
        if (!store_->SaveSession(session, {})) {
            WriteFailed(tr("the end of the session of %1").arg(LocalDayAndClock(session.start)));
            return false;
        }
    }
    return true;
}

bool ChargeHistory::Write(SessionRecord& record, QList<SampleRecord>& samples, const QString& what)
{
    if (record.id == 0) {
        const std::optional<qint64> id = store_->InsertSession(record);
        if (!id) {
            WriteFailed(what);
            return false;
        }
        record.id = *id;
    }
    if (!store_->SaveSession(record, samples)) {
        WriteFailed(what);
        return false;
    }
    samples.clear();
    return true;
}

bool ChargeHistory::Flush(const QDateTime& utc, const QString& what)
{
    Bound();
    if (!EnsureStore(utc))
        return false;
    if (!leftoversClosed_ && !(leftoversClosed_ = CloseLeftovers()))
        return false;
    while (!unwritten_.isEmpty()) {
        Unwritten& ended = unwritten_.front();
        if (!Write(ended.record, ended.samples,
                tr("the session of %1").arg(LocalDayAndClock(ended.record.start))))
            return false;
        Price(ended.record);
        unwritten_.removeFirst();
    }
    if (open_ &&
        !Write(open_->record, open_->unwritten,
            what.isEmpty() ? tr("the session at %1").arg(LocalClock(open_->record.start)) : what))
        return false;
    retry_->stop();
    if (failing_) {
        failing_ = false;
        writeProblem_.clear();
        resumed_ = tr("Recording resumed at %1.").arg(LocalClock(utc));
        if (lostSamples_ > 0 || lostSessions_ > 0)
            resumed_ += tr(" What could not be kept meanwhile is lost: %1 minutes of "
                           "samples, %2 sessions.")
                            .arg(lostSamples_)
                            .arg(lostSessions_);
        lostSamples_ = lostSessions_ = 0;
    }
    CloseWhenIdle();
    return true;
}

void ChargeHistory::Bound()
{
    while (unwritten_.size() > MostUnwrittenSessions) {
        lostSamples_ += unwritten_.front().samples.size();
        ++lostSessions_;
        unwritten_.removeFirst();
    }
    qsizetype samples = open_ ? open_->unwritten.size() : 0;
    for (const Unwritten& ended : unwritten_)
        samples += ended.samples.size();
    // The oldest minutes go first.
    for (Unwritten& ended : unwritten_) {
        const qsizetype drop = std::min(ended.samples.size(), samples - MostUnwrittenSamples);
        if (drop <= 0)
            break;
        ended.samples.remove(0, drop);
        samples -= drop;
        lostSamples_ += drop;
    }
    if (open_ && samples > MostUnwrittenSamples) {
        const qsizetype drop = samples - MostUnwrittenSamples;
        open_->unwritten.remove(0, drop);
        lostSamples_ += drop;
    }
}

void ChargeHistory::CloseWhenIdle()
{
    if (!SessionOpen())
        idle_->start();
}

void ChargeHistory::StartAccepted(const QString& charger, const QDateTime& utc)
{
    Select(charger);
    stopReason_.reset();
    firstAbove_.reset();
    startWatched_ = utc;
    if (!open_) {
        Open(charger, utc);
        Insert();
    }
}

void ChargeHistory::StopConfirmed(const QString& charger, EndReason why, const QDateTime&)
{
    Select(charger);
    startWatched_ = QDateTime();
    if (open_)
        stopReason_ = why;
}

void ChargeHistory::PollCompleted(const QString& charger, const PollSample& sample)
{
    Select(charger);
    const bool above = AboveZero(sample);
    WatchStart(sample, above);
    if (!open_) {
        if (!above) {
            firstAbove_.reset();
            return;
        }
        if (!firstAbove_) {
            firstAbove_ = sample;
            return;
        }
        const PollSample first = *firstAbove_;
        firstAbove_.reset();
        Open(charger, first.utc);
        Feed(first);
        Feed(sample);
        Insert();
    } else {
        Feed(sample);
    }
    if (!Reads(sample) || above)
        return;
    if (stopReason_)
        Close(sample.utc, *stopReason_);
    else if (open_->zeroSince.secsTo(sample.utc) >= ChargerStoppedAfterSeconds)
        Close(open_->zeroSince, EndReason::ChargerStopped);
}

void ChargeHistory::WatchStart(const PollSample& sample, bool above)
{
    if (above) {
        startWatched_ = QDateTime();
        if (notCharging_) {
            notCharging_ = false;
            emit NotChargingCleared();
        }
        return;
    }
    if (!startWatched_.isValid() || !Reads(sample) ||
        startWatched_.secsTo(sample.utc) < NotChargingAfterSeconds)
        return;
    const QDateTime start = startWatched_;
    startWatched_ = QDateTime();
    notCharging_ = true;
    emit Note(selected_, tr("Not charging"),
        tr("Start was accepted at %1, but no current flows. The car may be full, "
           "unplugged or waiting for its own schedule.")
            .arg(LocalClock(start)));
}

void ChargeHistory::Open(const QString& charger, const QDateTime& start)
{
    open_ = std::make_unique<OpenSession>();
    SessionRecord& r = open_->record;
    r.charger = charger;
    r.start = start;
    r.lastReading = start;
}

void ChargeHistory::Insert()
{
    SessionRecord& r = open_->record;
    // While the file fails, the retry writes the session with the rest.
    if (!failing_ && EnsureStore(r.start)) {
        if (const std::optional<qint64> id = store_->InsertSession(r))
            r.id = *id;
        else
            WriteFailed(tr("the start of the session at %1").arg(LocalClock(r.start)));
    }
    emit Changed();
}

void ChargeHistory::Feed(const PollSample& s)
{
    OpenSession& o = *open_;
    SessionRecord& r = o.record;
    // A new minute closes the one before, with the figures it ended with.
    const QDateTime minute = MinuteOf(s.utc);
    if (Reads(s) && o.minute.isValid() && minute != o.minute)
        FlushMinute();
    if (s.energy) {
        // A reset keeps what was added; a single bad reading counts for
        // nothing and marks the session as one with gaps.
        const MeterStep step = o.meter.Read({s.energy, s.power, s.utc.toMSecsSinceEpoch()});
        if (!r.meterStart)
            r.meterStart = s.energy;
        r.meterEnd = o.meter.Last();
        r.energyKwh = o.meter.Added();
        if (step.glitch)
            r.gaps = true;
    }
    if (!Reads(s))
        return;
    o.minute = minute;

    if (r.lastReading.secsTo(s.utc) > GapSeconds)
        r.gaps = true;
    r.lastReading = s.utc;

    const bool flowing = CurrentFlows(s);
    if (o.lastPoll.isValid()) {
        // Both ends flowing counts the whole interval, one end half of it.
        const qint64 interval = o.lastPoll.msecsTo(s.utc);
        o.chargingMs += interval * (int(o.lastPollFlowing) + int(flowing)) / 2;
        r.chargingSeconds = o.chargingMs / 1000;
    }
    o.lastPoll = s.utc;
    o.lastPollFlowing = flowing;

    if (s.power) {
        r.peakKw = std::max(r.peakKw, *s.power);
        o.minKw = std::min(o.minKw, *s.power);
        o.maxKw = std::max(o.maxKw, *s.power);
        o.sumKw += *s.power;
        ++o.powerReadings;
    }
    if (AboveZero(s)) {
        o.everFlowed = true;
        o.minuteFlowing = true;
        o.zeroSince = QDateTime();
    } else if (!o.zeroSince.isValid()) {
        o.zeroSince = s.utc;
    }
}

void ChargeHistory::FlushMinute()
{
    OpenSession& o = *open_;
    SampleRecord sample;
    sample.utc = o.minute;
    if (o.powerReadings > 0) {
        sample.minKw = o.minKw;
        sample.maxKw = o.maxKw;
        sample.meanKw = o.sumKw / o.powerReadings;
    }
    if (o.record.meterStart)
        sample.energyKwh = o.record.energyKwh;
    const bool flowing = o.minuteFlowing;
    o.minute = QDateTime();
    o.minKw = std::numeric_limits<double>::max();
    o.maxKw = o.sumKw = 0;
    o.powerReadings = 0;
    o.minuteFlowing = false;
    // Idle minutes cost nothing unless charging resumes and makes them a pause.
    o.held.append(sample);
    if (!flowing)
        return;
    o.unwritten.append(o.held);
    o.held.clear();
    Save(tr("the minute to %1").arg(LocalClock(sample.utc.addSecs(60))));
    TellRunningCost();
    emit Changed();
}

// Priced from the minutes written: the file is open for them anyway.
void ChargeHistory::TellRunningCost()
{
    const SessionRecord& r = open_->record;
    QString text;
    if (r.id != 0 && store_->IsOpen()) {
        // Its minutes written so far keep the price they are shown at.
        const QHash<qint64, SessionCost> costs = CostsOf(*store_, {r}, true);
        if (const auto found = costs.find(r.id); found != costs.end())
            text = LocalDecimal(MoneyText(found->Total())) + u' ' + found->currency;
    }
    emit RunningCost(selected_, text);
}

void ChargeHistory::Save(const QString& what)
{
    // What failed before goes first, then this; all of it again with the
    // next write or the next minute when this fails too.
    Flush(open_->record.lastReading, what);
}

void ChargeHistory::Close(const QDateTime& end, EndReason why)
{
    OpenSession& o = *open_;
    if (o.minute.isValid() && o.minuteFlowing)
        FlushMinute();
    SessionRecord& r = o.record;
    const bool keep = o.everFlowed;
    r.end = end;
    r.endedBy = why;
    if (!keep) {
        if (r.id != 0 && EnsureStore(end) && !store_->DeleteSession(r.id))
            WriteFailed(tr("the removal of an empty session"));
    }
    const SessionRecord closed = r;
    if (keep)
        unwritten_.append({r, o.unwritten});
    open_.reset();
    emit RunningCost(selected_, QString());
    Flush(end);
    stopReason_.reset();
    firstAbove_.reset();
    if (keep && why == EndReason::ChargerStopped) {
        emit Note(selected_, tr("Charging ended"),
            tr("%1 kWh in %2. The charger stopped by itself.")
                .arg(QLocale().toString(closed.energyKwh, 'f', 1),
                    DurationText(closed.chargingSeconds)));
    }
    emit Changed();
}

void ChargeHistory::Price(const SessionRecord& closed)
{
    // Priced whole at its end, its minutes priced while it ran as they
    // were; one that fails to be kept now is priced when it is next read.
    if (closed.id == 0 || !store_->IsOpen())
        return;
    CostsOf(*store_, {closed}, true);
}

void ChargeHistory::WriteFailed(const QString& what)
{
    writeProblem_ = tr("Not recorded: %1 (%2).").arg(what, store_->Error());
    failing_ = true;
    resumed_.clear();
    // Opened again for the next try: a file that was read-only, say, is
    // then found as it is by then.
    store_->Close();
    retry_->start();
}

QString ChargeHistory::Problem() const
{
    QStringList problems;
    const QString file = QFileInfo(store_->Path()).fileName();
    if (!checked_)
        problems << tr("%1 is being checked; its sessions show once that is done.").arg(file);
    if (!store_->SetAside().isEmpty()) {
        problems << tr("%1 could not be read (%2). It was kept as %3 and a new history "
                       "was started.")
                        .arg(file, store_->OpenProblem(), store_->SetAside());
    }
    if (store_->Newer()) {
        problems << tr("%1. It is left as it is, and no charging is recorded until that "
                       "version runs again.")
                        .arg(store_->OpenProblem());
    } else if (openFailed_) {
        problems << tr("The charging history cannot be recorded in %1: %2.")
                        .arg(QDir::toNativeSeparators(store_->Path()), store_->Error());
    }
    if (!writeProblem_.isEmpty())
        problems << writeProblem_;
    if (failing_ && !store_->Newer()) {
        QString retry =
            tr("It is tried again every minute; what charges meanwhile is kept until then.");
        if (lostSamples_ > 0 || lostSessions_ > 0)
            retry += tr(" Beyond a day of samples and %1 sessions it is lost: %2 "
                        "minutes of samples, %3 sessions so far.")
                         .arg(MostUnwrittenSessions)
                         .arg(lostSamples_)
                         .arg(lostSessions_);
        problems << retry;
    }
    if (!resumed_.isEmpty())
        problems << resumed_;
    return problems.join(u'\n');
}

QList<double> ChargeHistory::SessionPowersKw(const QString& charger, int most)
{
    QList<SessionRecord> sessions;
    if (QFileInfo::exists(store_->Path())) {
        // A plan is drawn from them now: the check at start cannot wait.
        CheckNow();
        if (!failing_ && EnsureStore(QDateTime::currentDateTimeUtc()))
            sessions = store_->LatestFlowing(charger, most);
        CloseWhenIdle();
    }
    // Sessions that wait in memory for the file are newer than the file's.
    for (const Unwritten& ended : unwritten_)
        if (ended.record.charger == charger && !ended.record.open())
            sessions.prepend(ended.record);
    QList<double> powers;
    for (const SessionRecord& session : sessions) {
        if (powers.size() >= most)
            break;
        if (session.chargingSeconds >= 300 && session.energyKwh > 0)
            powers.append(session.energyKwh * 3600.0 / double(session.chargingSeconds));
    }
    return powers;
}

QList<SessionRecord> ChargeHistory::Sessions()
{
    // Reading creates no file.
    if (!failing_ && QFileInfo::exists(store_->Path()))
        EnsureStore(QDateTime::currentDateTimeUtc());
    QList<SessionRecord> sessions = store_->Sessions();
    CloseWhenIdle();
    for (const Unwritten& ended : unwritten_) {
        sessions.removeIf([&ended](const SessionRecord& s) {
            return ended.record.id != 0 && s.id == ended.record.id;
        });
        sessions.append(ended.record);
    }
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const SessionRecord& a, const SessionRecord& b) { return a.start > b.start; });
    QList<const OpenSession*> open;
    if (open_)
        open.append(open_.get());
    for (const auto& [charger, parked] : parked_)
        if (parked.open)
            open.append(parked.open.get());
    for (const OpenSession* o : open) {
        const SessionRecord& current = o->record;
        // The file's row lags by up to a minute; one that never flowed is no
        // session yet.
        sessions.removeIf(
            [&current](const SessionRecord& s) { return current.id != 0 && s.id == current.id; });
        if (o->everFlowed)
            sessions.prepend(current);
    }
    return sessions;
}

QStringList ChargeHistory::Chargers()
{
    QStringList chargers;
    for (const SessionRecord& session : Sessions())
        if (!chargers.contains(session.charger))
            chargers.append(session.charger);
    return chargers;
}

QList<MonthReport> ChargeHistory::Months(
    const QList<SessionRecord>& sessions, const QHash<qint64, SessionCost>& costs)
{
    return MonthReports(
        sessions, [this](qint64 id) { return Samples(id); }, costs, Tariffs());
}

QList<SampleRecord> ChargeHistory::Samples(qint64 sessionId)
{
    if (!failing_ && QFileInfo::exists(store_->Path()))
        EnsureStore(QDateTime::currentDateTimeUtc());
    const QList<SampleRecord> samples = store_->Samples(sessionId);
    CloseWhenIdle();
    return samples;
}

QHash<qint64, SessionCost> ChargeHistory::Costs(const QList<SessionRecord>& sessions)
{
    return CostsOf(*store_, sessions, true);
}

QList<DatedTariff> ChargeHistory::Tariffs()
{
    if (!QFileInfo::exists(store_->Path()))
        return {};
    // A plan is drawn from them now: the check at start cannot wait.
    CheckNow();
    if (!failing_)
        EnsureStore(QDateTime::currentDateTimeUtc());
    const QList<DatedTariff> tariffs = store_->Tariffs();
    CloseWhenIdle();
    return tariffs;
}

bool ChargeHistory::SetTariff(const QDate& from, const Tariff& tariff, QString* problem)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Someone waits for this: the check at start cannot wait for its turn.
    CheckNow();
    if (!EnsureStore(now) || !store_->AddTariff(from, tariff, now)) {
        if (problem)
            *problem =
                tr("The tariff could not be kept in %1: %2.").arg(store_->Path(), store_->Error());
        return false;
    }
    emit Changed();
    return true;
}

bool ChargeHistory::ExportCsv(
    const QString& file, std::optional<QDate> from, std::optional<QDate> to, QString* error)
{
    if (!failing_ && QFileInfo::exists(store_->Path()))
        EnsureStore(QDateTime::currentDateTimeUtc());
    if (!store_->IsOpen()) {
        // Nothing recorded here: the file may still be read as it is.
        return ExportHistoryCsv(store_->Path(), file, from, to, error);
    }
    const auto [begin, before] = LocalDateRange(from, to);
    const QList<SessionRecord> sessions = store_->Sessions(begin, before, true);
    const bool written = WriteHistoryCsv(file, sessions, Costs(sessions), error);
    CloseWhenIdle();
    return written;
}
