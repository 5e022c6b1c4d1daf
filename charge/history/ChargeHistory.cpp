/*
 * Routes each charger's events to a tracker of its own and carries out what the trackers decide
 * through one shared writer. An event such as a completed poll goes in; the tracker answers
 * through Opened, MinuteEnded, Closed, Flowing or NothingFlows, which hand sessions to the writer
 * or emit signals. A session under way stays in its tracker, and the writer reaches the open ones
 * through the OpenSessions callback.
 */
#include "ChargeHistory.h"

#include <QLocale>

#include <algorithm>

namespace {

QString LocalClock(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

ChargeHistory::ChargeHistory(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , writer_(
          databasePath, [this] { return OpenSessions(); }, this)
{
    connect(&writer_, &HistoryWriter::Changed, this, &ChargeHistory::Changed);
}

ChargeHistory::~ChargeHistory() = default;

SessionTracker& ChargeHistory::Tracker(const QString& charger)
{
    // The name is given twice, as the map's key and for the tracker's constructor; nothing is
    // built when the charger is already known. Map nodes stay put, so the reference holds while
    // other chargers are added.
    return trackers_.try_emplace(charger, charger, static_cast<Keeper&>(*this)).first->second;
}

QList<UnwrittenSession*> ChargeHistory::OpenSessions()
{
    QList<UnwrittenSession*> open;
    for (auto& [charger, tracker] : trackers_)
        if (UnwrittenSession* session = tracker.Pending())
            open.append(session);
    return open;
}

bool ChargeHistory::SessionOpen() const
{
    return std::any_of(trackers_.begin(), trackers_.end(),
        [](const auto& tracker) { return tracker.second.SessionOpen(); });
}

bool ChargeHistory::SessionOpen(const QString& charger) const
{
    // Looks the charger up instead of calling Tracker, so that asking never creates a tracker.
    const auto found = trackers_.find(charger);
    return found != trackers_.end() && found->second.SessionOpen();
}

void ChargeHistory::ProgramStarted(const QDateTime& utc)
{
    writer_.ProgramStarted(utc);
}

QString ChargeHistory::Problem() const
{
    return writer_.Problem();
}

void ChargeHistory::StartAccepted(const QString& charger, const QDateTime& utc)
{
    Tracker(charger).StartAccepted(utc);
}

void ChargeHistory::StopConfirmed(const QString& charger, EndReason why, const QDateTime&)
{
    Tracker(charger).StopConfirmed(why);
}

void ChargeHistory::PollCompleted(const QString& charger, const PollSample& sample)
{
    Tracker(charger).PollCompleted(sample);
}

void ChargeHistory::Opened(SessionTracker& tracker)
{
    writer_.Insert(tracker.Pending()->record);
    emit Changed();
}

// `minute` is the minute's start: one that began at 22:40 local time is named "the minute to
// 22:41". The tracker must still have its pending session here.
void ChargeHistory::MinuteEnded(SessionTracker& tracker, const QDateTime& minute)
{
    // What failed before goes first, then this; all of it again with the
    // next write or the next minute when this fails too.
    writer_.Flush(tracker.Pending()->record.lastReading,
        tr("the minute to %1").arg(LocalClock(minute.addSecs(60))), tracker.Charger());
    TellRunningCost(tracker);
    emit Changed();
}

// Priced from the minutes written: the file is open for them anyway.
void ChargeHistory::TellRunningCost(const SessionTracker& tracker)
{
    // Stays empty when there is no cost, and is sent all the same.
    QString text;
    if (const std::optional<SessionCost> cost = writer_.CostSoFar(tracker.Pending()->record))
        text = CostText(*cost);
    emit RunningCost(tracker.Charger(), text);
}

void ChargeHistory::Closed(SessionTracker& tracker, UnwrittenSession ended, bool keep)
{
    // Copied before `ended` is moved into the writer, since the flush and the note below still
    // need the figures.
    const SessionRecord closed = ended.record;
    if (keep)
        writer_.Keep(std::move(ended));
    else
        writer_.Remove(closed, closed.end);
    emit RunningCost(tracker.Charger(), QString());
    writer_.Flush(closed.end);
    if (keep && closed.endedBy == EndReason::ChargerStopped) {
        emit Note(tracker.Charger(), tr("Charging ended"),
            tr("%1 kWh in %2. The charger stopped by itself.")
                .arg(QLocale().toString(closed.energyKwh, 'f', 1),
                    DurationText(closed.chargingSeconds)));
    }
    emit Changed();
}

void ChargeHistory::Flowing(SessionTracker&)
{
    // Only the first flow after a "Not charging" note emits the signal; later calls find the flag
    // down.
    if (notCharging_) {
        notCharging_ = false;
        emit NotChargingCleared();
    }
}

void ChargeHistory::NothingFlows(SessionTracker& tracker, const QDateTime& start)
{
    notCharging_ = true;
    emit Note(tracker.Charger(), tr("Not charging"),
        tr("Start was accepted at %1, but no current flows. The car may be full, "
           "unplugged or waiting for its own schedule.")
            .arg(LocalClock(start)));
}
