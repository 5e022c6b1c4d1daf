#include "ChargeHistory.h"

#include "HistoryCsv.h"
#include "HistoryStore.h"
#include "charge/limits/MeterReading.h"

#include <QFileInfo>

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
    , store_(std::make_unique<HistoryStore>(databasePath))
{
}

ChargeHistory::~ChargeHistory() = default;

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
    if (store_->IsOpen())
        return true;
    // A newer file stays untouched for as long as this program runs; any
    // other failure (a lock, say) is tried again at the next write.
    if (storeTried_ && store_->Newer())
        return false;
    storeTried_ = true;
    return store_->OpenForRecording(utc);
}

void ChargeHistory::ProgramStarted(const QDateTime& utc)
{
    if (!EnsureStore(utc))
        return;
    bool changed = false;
    for (SessionRecord session : store_->OpenSessions()) {
        if (open_ && session.id == open_->record.id)
            continue;
        changed = true;
        if (session.chargingSeconds == 0 && session.energyKwh == 0 && session.peakKw == 0) {
            if (!store_->DeleteSession(session.id))
                WriteFailed(QStringLiteral("the removal of an empty session"));
            continue;
        }
        session.end = session.lastReading;
        session.endedBy = EndReason::NotRunning;
        if (!store_->SaveSession(session, {}))
            WriteFailed(
                QStringLiteral("the end of the session of %1")
                    .arg(session.start.toLocalTime().toString(QStringLiteral("d MMM HH:mm"))));
    }
    if (changed)
        emit Changed();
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
    emit Note(QStringLiteral("Not charging"),
        QStringLiteral("Start was accepted at %1, but no current flows. The car may be full, "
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
    if (EnsureStore(r.start)) {
        if (const std::optional<qint64> id = store_->InsertSession(r))
            r.id = *id;
        else
            WriteFailed(QStringLiteral("the start of the session at %1").arg(LocalClock(r.start)));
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
    Save(QStringLiteral("the minute to %1").arg(LocalClock(sample.utc.addSecs(60))));
    emit Changed();
}

void ChargeHistory::Save(const QString& what)
{
    OpenSession& o = *open_;
    SessionRecord& r = o.record;
    // What failed is tried again with the next write; a day of it at most.
    constexpr qsizetype MostUnwritten = 24 * 60;
    if (o.unwritten.size() > MostUnwritten)
        o.unwritten.remove(0, o.unwritten.size() - MostUnwritten);
    if (!EnsureStore(r.lastReading))
        return;
    if (r.id == 0) {
        const std::optional<qint64> id = store_->InsertSession(r);
        if (!id) {
            WriteFailed(what);
            return;
        }
        r.id = *id;
    }
    if (!store_->SaveSession(r, o.unwritten)) {
        WriteFailed(what);
        return;
    }
    o.unwritten.clear();
    writeProblem_.clear();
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
        if (r.id != 0 && store_->IsOpen() && !store_->DeleteSession(r.id))
            WriteFailed(QStringLiteral("the removal of an empty session"));
    } else {
        Save(QStringLiteral("the end of the session at %1").arg(LocalClock(end)));
        if (o.unwritten.isEmpty())
            Price(r);
    }
    const SessionRecord closed = r;
    open_.reset();
    stopReason_.reset();
    firstAbove_.reset();
    if (keep && why == EndReason::ChargerStopped) {
        emit Note(QStringLiteral("Charging ended"),
            QStringLiteral("%1 kWh in %2. The charger stopped by itself.")
                .arg(QString::number(closed.energyKwh, 'f', 1),
                    DurationText(closed.chargingSeconds)));
    }
    emit Changed();
}

void ChargeHistory::Price(const SessionRecord& closed)
{
    // Priced once, at its end, with the tariffs of then; one that fails to
    // be kept now is priced when it is next read.
    if (closed.id == 0 || !store_->IsOpen())
        return;
    const QList<DatedTariff> tariffs = store_->Tariffs();
    if (tariffs.isEmpty())
        return;
    if (const std::optional<SessionCost> cost =
            PriceSession(closed, store_->Samples(closed.id), tariffs))
        store_->SaveCost(closed.id, *cost);
}

void ChargeHistory::WriteFailed(const QString& what)
{
    writeProblem_ = QStringLiteral("Not recorded: %1 (%2).").arg(what, store_->Error());
}

QString ChargeHistory::Problem() const
{
    QStringList problems;
    const QString file = QFileInfo(store_->Path()).fileName();
    if (!store_->SetAside().isEmpty()) {
        problems << QStringLiteral("%1 could not be read (%2). It was kept as %3 and a new history "
                                   "was started.")
                        .arg(file, store_->OpenProblem(), store_->SetAside());
    }
    if (store_->Newer()) {
        problems << QStringLiteral(
            "%1. It is left as it is, and no charging is recorded until that "
            "version runs again.")
                        .arg(store_->OpenProblem());
    } else if (storeTried_ && !store_->IsOpen()) {
        problems << QStringLiteral("The charging history cannot be recorded in %1: %2.")
                        .arg(store_->Path(), store_->Error());
    }
    if (!writeProblem_.isEmpty())
        problems << writeProblem_;
    return problems.join(u'\n');
}

QList<SessionRecord> ChargeHistory::Sessions()
{
    if (!storeTried_)
        EnsureStore(QDateTime::currentDateTimeUtc());
    QList<SessionRecord> sessions = store_->Sessions();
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

QList<MonthTotal> ChargeHistory::MonthTotals()
{
    return TotalsPerMonth(Sessions());
}

QList<SampleRecord> ChargeHistory::Samples(qint64 sessionId)
{
    return store_->Samples(sessionId);
}

QHash<qint64, SessionCost> ChargeHistory::Costs(const QList<SessionRecord>& sessions)
{
    return CostsOf(*store_, sessions, true);
}

QList<DatedTariff> ChargeHistory::Tariffs()
{
    if (!storeTried_)
        EnsureStore(QDateTime::currentDateTimeUtc());
    return store_->Tariffs();
}

bool ChargeHistory::SetTariff(const QDate& from, const Tariff& tariff, QString* problem)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!EnsureStore(now) || !store_->AddTariff(from, tariff, now)) {
        if (problem)
            *problem = QStringLiteral("The tariff could not be kept in %1: %2.")
                           .arg(store_->Path(), store_->Error());
        return false;
    }
    emit Changed();
    return true;
}

bool ChargeHistory::ExportCsv(
    const QString& file, std::optional<QDate> from, std::optional<QDate> to, QString* error)
{
    if (!store_->IsOpen()) {
        // Nothing recorded here: the file may still be read as it is.
        return ExportHistoryCsv(store_->Path(), file, from, to, error);
    }
    const auto [begin, before] = LocalDateRange(from, to);
    const QList<SessionRecord> sessions = store_->Sessions(begin, before, true);
    return WriteHistoryCsv(file, sessions, Costs(sessions), error);
}
