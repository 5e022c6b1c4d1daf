/*
 * Turns the polls of one charger into charging sessions with a sample per minute. A session opens
 * on an accepted start or when flow_ finds one in the polls; Feed then gathers each poll into the
 * record and the minute under way, EndMinute turns that minute into a sample, and Close hands the
 * result to the keeper. All state of a running session sits in open_, which is null between
 * sessions, so Feed, EndMinute and Close may be called only while it is set.
 */
#include "SessionTracker.h"

#include "charge/limits/MeterReading.h"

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
    // A current of 0 with power above 0 counts no charging time, though AboveZero still holds the
    // session open.
    return s.current ? *s.current > 0 : s.power && *s.power > 0;
}

QDateTime MinuteOf(const QDateTime& utc)
{
    return QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch() / 60 * 60, Qt::UTC);
}

} // namespace

// Made by Open and dropped whole by Close, so nothing carries over into the next session. Only
// `pending` is handed out; the rest is working state.
struct SessionTracker::OpenSession {
    UnwrittenSession pending;
    bool everFlowed = false;
    // The meter, counted in plausible steps.
    MeterSteps meter;
    QDateTime lastPoll; // the last poll with a current or power reading
    bool lastPollFlowing = false;
    // Kept in milliseconds so that short intervals lose no fractions; the record's seconds are
    // derived from this sum each time.
    qint64 chargingMs = 0;
    QDateTime zeroSince; // the first zero reading since anything flowed

    // The minute under way.
    QDateTime minute;
    // Starts at the largest value so that the first reading replaces it; EndMinute uses it only
    // when the minute had a power reading.
    double minKw = std::numeric_limits<double>::max();
    double maxKw = 0;
    double sumKw = 0;
    int powerReadings = 0;
    bool minuteFlowing = false;
    // Minutes of a pause, written only once charging resumes.
    QList<SampleRecord> held;
};

SessionTracker::SessionTracker(QString charger, Keeper& keeper)
    : charger_(std::move(charger))
    , keeper_(keeper)
{
}

SessionTracker::~SessionTracker() = default;

// The pointer is good until the session closes; null when none is open.
UnwrittenSession* SessionTracker::Pending()
{
    return open_ ? &open_->pending : nullptr;
}

const UnwrittenSession* SessionTracker::Pending() const
{
    return open_ ? &open_->pending : nullptr;
}

bool SessionTracker::Flowed() const
{
    return open_ && open_->everFlowed;
}

void SessionTracker::StartAccepted(const QDateTime& utc)
{
    // A new start cancels a stop still waiting for its zero reading, and a session already open
    // goes on instead of being split.
    stopReason_.reset();
    flow_.Reset();
    startWatched_ = utc;
    if (!open_) {
        Open(utc);
        keeper_.Opened(*this);
    }
}

void SessionTracker::StopConfirmed(EndReason why)
{
    startWatched_ = QDateTime();
    // The session is not closed yet: PollCompleted does that at the next zero reading, so what
    // still flows after the stop is counted. Without a session the reason is dropped.
    if (open_)
        stopReason_ = why;
}

void SessionTracker::PollCompleted(const PollSample& sample)
{
    const bool above = AboveZero(sample);
    WatchStart(sample, above);
    if (!open_) {
        const std::optional<PollSample> first = flow_.Read(sample, above);
        if (!first)
            return;
        // The session starts at the poll flow_ hands back, which is fed before the present one to
        // keep time in order. The keeper is told only after both are in the record.
        Open(first->utc);
        Feed(*first);
        Feed(sample);
        keeper_.Opened(*this);
    } else {
        Feed(sample);
    }
    // A poll without current or power says nothing about the flow and must not end a session. Past
    // this line Feed has set zeroSince.
    if (!Reads(sample) || above)
        return;
    // After a confirmed stop the session ends at this poll; otherwise it ends back at the first
    // zero reading, so the wait is not part of it.
    if (stopReason_)
        Close(sample.utc, *stopReason_);
    else if (open_->zeroSince.secsTo(sample.utc) >= ChargerStoppedAfterSeconds)
        Close(open_->zeroSince, EndReason::ChargerStopped);
}

void SessionTracker::WatchStart(const PollSample& sample, bool above)
{
    if (above) {
        startWatched_ = QDateTime();
        keeper_.Flowing(*this);
        return;
    }
    if (!startWatched_.isValid() || !Reads(sample) ||
        startWatched_.secsTo(sample.utc) < NotChargingAfterSeconds)
        return;
    // Cleared before the call, so one accepted start is reported at most once.
    const QDateTime start = std::exchange(startWatched_, QDateTime());
    keeper_.NothingFlows(*this, start);
}

void SessionTracker::Open(const QDateTime& start)
{
    open_ = std::make_unique<OpenSession>();
    SessionRecord& r = open_->pending.record;
    r.charger = charger_;
    r.start = start;
    r.lastReading = start;
}

void SessionTracker::Feed(const PollSample& s)
{
    OpenSession& o = *open_;
    SessionRecord& r = o.pending.record;
    // A new minute closes the one before, with the figures it ended with.
    const QDateTime minute = MinuteOf(s.utc);
    // Must come before the meter is read below: EndMinute copies the record's energy, which still
    // has to be that of the minute that ended.
    if (Reads(s) && o.minute.isValid() && minute != o.minute)
        EndMinute();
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
    // A poll with energy alone has updated the meter by now, but it neither begins a minute nor
    // moves lastReading, so the gap check still sees the silence.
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
        // With 10 seconds between polls, two flowing ends add 10,000 ms, one adds 5,000 and none
        // adds 0.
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

void SessionTracker::EndMinute()
{
    OpenSession& o = *open_;
    SampleRecord sample;
    sample.utc = o.minute;
    if (o.powerReadings > 0) {
        sample.minKw = o.minKw;
        sample.maxKw = o.maxKw;
        sample.meanKw = o.sumKw / o.powerReadings;
    }
    // Without any meter reading the energy stays empty rather than 0, so that pricing skips the
    // sample.
    if (o.pending.record.meterStart)
        sample.energyKwh = o.pending.record.energyKwh;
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
    // Minutes at 10:06 and 10:07 without flow wait in `held`; when 10:08 flows, all three are
    // added in order and the keeper is called once.
    o.pending.samples.append(o.held);
    o.held.clear();
    keeper_.MinuteEnded(*this, sample.utc);
}

void SessionTracker::Close(const QDateTime& end, EndReason why)
{
    // Only a last minute with flow is written. Idle minutes at the end remain in `held` and vanish
    // with open_.
    if (open_->minute.isValid() && open_->minuteFlowing)
        EndMinute();
    const bool keep = open_->everFlowed;
    // Everything needed is taken out before the reset, and the state is cleared before the keeper
    // is called, so it finds no session open.
    UnwrittenSession ended = std::move(open_->pending);
    ended.record.end = end;
    ended.record.endedBy = why;
    open_.reset();
    stopReason_.reset();
    flow_.Reset();
    keeper_.Closed(*this, std::move(ended), keep);
}
