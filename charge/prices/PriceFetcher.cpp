/*
 * Keeps a source's market prices for today and tomorrow at hand, fetching the days that are
 * missing and storing them in the history. Start loads what is kept and arms a timer; when the
 * time has come, Due calls FetchNow, and AskNext and Answered take turns, one request at a time,
 * until Complete checks and stores the days or Fail drops them. Both then have Schedule set the
 * next attempt. `fetch_` is set only while a fetch goes on, and `fetchId_` moves on at each start
 * and abort, so late answers are ignored.
 */
#include "PriceFetcher.h"

#include "charge/Clock.h"
#include "charge/history/ChargeHistory.h"
#include "service/prices/PriceCheck.h"
#include "service/prices/PriceFeed.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(PriceLog, "tolvane.prices", QtInfoMsg)

// A request may take this long; the next fetch comes anyway.
constexpr auto RequestLimit = std::chrono::seconds(20);
} // namespace

QDateTime NextPriceFetch(
    const QDateTime& nowUtc, bool tomorrowKnown, int offsetSeconds, const QTimeZone& zone)
{
    const QDateTime hourLater = nowUtc.addSecs(3600);
    if (tomorrowKnown)
        return hourLater;
    const QDateTime noon = QDateTime(nowUtc.toTimeZone(zone).date(), QTime(12, 0), zone)
                               .addSecs(offsetSeconds)
                               .toUTC();
    // The hourly step is cut short at noon: at 11:30 with no offset, the next fetch is at 12:00
    // and not at 12:30.
    if (nowUtc < noon)
        return std::min(hourLater, noon);
    // The next step, strictly after now, of a quarter-hour grid that begins at noon plus the
    // offset: 20 minutes past it, 1200 / 900 + 1 gives 2 steps, so 30 minutes past. Without the
    // added one, an exact hit would yield the same moment again.
    const qint64 quarters = noon.secsTo(nowUtc) / PriceFetcher::QuarterSeconds + 1;
    return noon.addSecs(quarters * PriceFetcher::QuarterSeconds);
}

PriceFetcher::PriceFetcher(const Clock& clock, ChargeHistory& history, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , history_(history)
    // Spread over the quarter hour, so that not every program asks at 12:00 sharp.
    , offsetSeconds_(int(QRandomGenerator::global()->bounded(quint32(QuarterSeconds))))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PriceFetcher::Due);
    runner_.SetTimeLimit(RequestLimit);
}

PriceFetcher::~PriceFetcher()
{
    // The runner's callbacks, run as it goes, find no fetch to answer.
    running_ = false;
    ++fetchId_;
}

void PriceFetcher::Start(const PriceSource& source)
{
    // The same source, already running, keeps its prices and its schedule. Any other start drops
    // them, as slots of two sources must not mix in `known_`.
    if (running_ && source == source_)
        return;
    Stop();
    source_ = source;
    key_ = PriceSourceText(source);
    zone_ = MarketZone(source);
    running_ = true;
    known_.clear();
    Load();
    if (!known_.isEmpty())
        emit PricesArrived();
    // With a day missing, the fetch is due now but still goes through the timer, so it begins only
    // after Start has returned.
    next_ = MissingDays().isEmpty()
        ? NextPriceFetch(clock_.NowUtc(), DayKnown(loadedOn_.addDays(1)), offsetSeconds_, zone_)
        : clock_.NowUtc();
    Arm();
}

void PriceFetcher::Stop()
{
    running_ = false;
    // The id moves on before the runner is cancelled, so a callback run by the cancelling counts
    // as out of date. `key_` and `known_` stay, and Slots can still answer from them.
    ++fetchId_;
    fetch_.reset();
    timer_.stop();
    runner_.CancelAll();
    next_ = QDateTime();
}

QTime PriceFetcher::PublishedAbout() const
{
    const QTime market = source_.kind == PriceSource::Kind::Octopus ? QTime(16, 0) : QTime(13, 0);
    const QDate today = clock_.NowUtc().toTimeZone(zone_).date();
    // Today's date picks the right side of a change to summer time. 16:00 in a zone one hour
    // behind the local one comes out as 17:00.
    return QDateTime(today, market, zone_).toLocalTime().time();
}

// Yesterday's, today's and tomorrow's prices as kept; older ones go.
void PriceFetcher::Load()
{
    loadedOn_ = clock_.NowUtc().toTimeZone(zone_).date();
    const QDateTime from = DayStartUtc(loadedOn_.addDays(-1), zone_);
    // Yesterday stays because Complete compares a new day with the one before. Nothing newer is
    // removed, so slots the history could not store survive a reload.
    known_.erase(known_.begin(), known_.lowerBound(from.toSecsSinceEpoch()));
    for (const PriceSlot& slot :
        history_.Prices(key_, from, DayStartUtc(loadedOn_.addDays(2), zone_)))
        known_.insert(slot.start.toSecsSinceEpoch(), slot);
}

QList<PriceSlot> PriceFetcher::KnownOfDay(const QDate& day) const
{
    QList<PriceSlot> prices;
    // The end is the next day's start in the market's zone, not 24 hours on, so days of 23 and 25
    // hours come whole.
    const qint64 end = DayStartUtc(day.addDays(1), zone_).toSecsSinceEpoch();
    for (auto it = known_.lowerBound(DayStartUtc(day, zone_).toSecsSinceEpoch());
         it != known_.end() && it.key() < end; ++it)
        prices.append(*it);
    return prices;
}

bool PriceFetcher::DayKnown(const QDate& day) const
{
    // The check returns a reason for refusal, so no reason means the day is known.
    return !CheckPriceDay(KnownOfDay(day), day, zone_);
}

// Today's prices when they are not known, and tomorrow's from the time
// they may be published on.
QList<QDate> PriceFetcher::MissingDays() const
{
    const QDateTime now = clock_.NowUtc();
    const QDate today = now.toTimeZone(zone_).date();
    QList<QDate> days;
    if (!DayKnown(today))
        days << today;
    // Must be the same noon and offset as in NextPriceFetch; otherwise the timer could come due
    // while tomorrow does not yet count as missing.
    const QDateTime noon = QDateTime(today, QTime(12, 0), zone_).addSecs(offsetSeconds_);
    if (now >= noon && !DayKnown(today.addDays(1)))
        days << today.addDays(1);
    return days;
}

void PriceFetcher::FetchNow()
{
    if (!running_ || fetch_)
        return;
    // Past midnight in the market's zone, the loaded days are one behind and have to move on
    // first.
    if (clock_.NowUtc().toTimeZone(zone_).date() != loadedOn_)
        Load();
    const QList<QDate> days = MissingDays();
    if (days.isEmpty()) {
        Schedule();
        return;
    }
    timer_.stop();
    fetch_ = Fetch{days.constFirst(), days.constLast(),
        PriceRequestUrls(source_, days.constFirst(), days.constLast(), zone_), {}, 0};
    ++fetchId_;
    AskNext();
}

void PriceFetcher::AskNext()
{
    if (fetch_->queue.isEmpty()) {
        Complete();
        return;
    }
    // Answers can add further addresses to the queue, so a feed that always names another is
    // stopped by this count, and what it gave so far is dropped.
    if (++fetch_->asked > MostRequests) {
        Fail(tr("The price server asked for more than %1 requests.").arg(MostRequests));
        return;
    }
    const QUrl url = fetch_->queue.takeFirst();
    const quint64 id = fetchId_;
    runner_.Get(url.toString(QUrl::FullyEncoded),
        [this, id, url](const ServiceAnswer& answer) { Answered(id, url, answer); });
}

void PriceFetcher::Answered(quint64 id, const QUrl& url, const ServiceAnswer& answer)
{
    // The fetch this answer belongs to was stopped, has failed or was replaced by a newer one.
    if (id != fetchId_ || !fetch_)
        return;
    if (!answer.ok) {
        Fail(tr("The prices could not be fetched from %1: %2.")
                 .arg(url.host(), ShownReason(answer.reason)));
        return;
    }
    const PriceAnswer read = ReadPriceAnswer(source_, url, answer.status, answer.document.toUtf8());
    switch (read.outcome) {
    case PriceAnswer::Outcome::Refused:
        Fail(read.reason);
        return;
    // No failure: the answer adds nothing, and the requests still queued go out.
    case PriceAnswer::Outcome::NotPublished:
        break;
    case PriceAnswer::Outcome::Slots:
        fetch_->prices += read.prices;
        if (!read.next.isEmpty())
            fetch_->queue.append(read.next);
        break;
    }
    AskNext();
}

// Every day of the fetch that came is checked before any is kept.
void PriceFetcher::Complete()
{
    const Fetch fetch = *fetch_;
    QList<PriceSlot> accepted;
    for (QDate day = fetch.first; day <= fetch.last; day = day.addDays(1)) {
        const QList<PriceSlot> ofDay = SlotsOfDay(fetch.prices, day, zone_);
        if (ofDay.isEmpty())
            continue; // not published yet
        const QString dayText = day.toString(Qt::ISODate);
        if (const std::optional<QString> why = CheckPriceDay(ofDay, day, zone_)) {
            Fail(tr("The prices of %1 are refused: %2").arg(dayText, *why));
            return;
        }
        const QDate before = day.addDays(-1);
        QList<PriceSlot> dayBefore = SlotsOfDay(fetch.prices, before, zone_);
        // The day before is taken from this fetch if it passes there, otherwise from the known
        // prices. If neither passes, there is nothing to compare with and the test for repeats is
        // left out.
        if (CheckPriceDay(dayBefore, before, zone_))
            dayBefore = KnownOfDay(before);
        if (!CheckPriceDay(dayBefore, before, zone_)) {
            if (const std::optional<QString> why = CheckNotRepeated(ofDay, dayBefore)) {
                Fail(tr("The prices of %1 are refused: %2").arg(dayText, *why));
                return;
            }
        }
        // A slot already known keeps its first figure; only new starts are stored and announced.
        for (const PriceSlot& slot : ofDay)
            if (!known_.contains(slot.start.toSecsSinceEpoch()))
                accepted.append(slot);
    }
    // Has to be cleared before Schedule, because Arm does nothing while a fetch is set.
    fetch_.reset();
    if (!accepted.isEmpty()) {
        QString problem;
        // Prices that passed are used even when the file cannot take them.
        if (!history_.KeepPrices(key_, accepted, clock_.NowUtc(), &problem)) {
            qCWarning(PriceLog).noquote() << problem;
            problem_ = {clock_.NowUtc(), problem};
            emit ProblemChanged();
        }
        for (const PriceSlot& slot : accepted)
            known_.insert(slot.start.toSecsSinceEpoch(), slot);
        qCInfo(PriceLog) << "kept" << accepted.size() << "market prices";
        emit PricesArrived();
    }
    Schedule();
}

void PriceFetcher::Fail(const QString& reason)
{
    fetch_.reset();
    ++fetchId_;
    runner_.CancelAll();
    // Not the feed's text: a json feed's address may hold a key of its own.
    qCWarning(PriceLog).noquote() << "market prices: nothing kept:" << reason;
    problem_ = {clock_.NowUtc(), reason};
    emit ProblemChanged();
    Schedule();
}

void PriceFetcher::Schedule()
{
    if (!running_)
        return;
    const QDateTime now = clock_.NowUtc();
    next_ = NextPriceFetch(
        now, DayKnown(now.toTimeZone(zone_).date().addDays(1)), offsetSeconds_, zone_);
    Arm();
}

// Looks at the clock now and then rather than trusting one long timer,
// which stands still while the machine sleeps.
void PriceFetcher::Arm()
{
    if (!running_ || fetch_)
        return;
    const qint64 due = clock_.NowUtc().msecsTo(next_);
    // An overdue fetch gives a wait of zero and a distant one at most `checkEveryMs_`, after which
    // Due compares the clock again and arms the next wait.
    timer_.start(int(std::clamp<qint64>(due, 0, checkEveryMs_)));
}

void PriceFetcher::Due()
{
    if (clock_.NowUtc() >= next_)
        FetchNow();
    else
        Arm();
}

QList<PriceSlot> PriceFetcher::Slots(const QDateTime& from, const QDateTime& before)
{
    if (key_.isEmpty())
        return {};
    QMap<qint64, PriceSlot> found;
    for (const PriceSlot& slot : history_.Prices(key_, from, before))
        found.insert(slot.start.toSecsSinceEpoch(), slot);
    // Those the file could not take.
    const qint64 end = before.toSecsSinceEpoch();
    // Inserted second, so a known slot replaces the stored one with the same start. The map also
    // puts the result in time order.
    for (auto it = known_.lowerBound(from.toSecsSinceEpoch()); it != known_.end() && it.key() < end;
         ++it)
        found.insert(it.key(), *it);
    return found.values();
}

QDateTime PriceFetcher::MissingSince() const
{
    if (!running_)
        return QDateTime();
    // Follows the slots without a gap from the one under way: at 10:20, with 10:00 to 11:00 and
    // 11:00 to 12:00 known, the answer is 12:00. If no slot covers the present moment, the answer
    // is now.
    QDateTime at = clock_.NowUtc();
    auto it = known_.upperBound(at.toSecsSinceEpoch());
    if (it == known_.begin())
        return at;
    --it;
    while (it != known_.end() && it->start <= at && it->end > at) {
        at = it->end;
        ++it;
    }
    return at;
}
