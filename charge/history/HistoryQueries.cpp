// ChargeHistory's queries for the window, the report and the plans: the
// file and what waits in memory for it, read as one.
#include "ChargeHistory.h"

#include "HistoryCsv.h"
#include "HistoryStore.h"

#include <QFileInfo>

#include <algorithm>

QList<double> ChargeHistory::SessionPowersKw(const QString& charger, int most)
{
    QList<SessionRecord> sessions;
    if (QFileInfo::exists(writer_.Path())) {
        // A plan is drawn from them now: the check at start cannot wait.
        writer_.CheckNow();
        if (!writer_.Failing() && writer_.Ready(QDateTime::currentDateTimeUtc()))
            sessions = writer_.Store().LatestFlowing(charger, most);
        writer_.CloseWhenIdle();
    }
    // Sessions that wait in memory for the file are newer than the file's.
    for (const UnwrittenSession& ended : writer_.Unwritten())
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
    writer_.ReadyToRead();
    QList<SessionRecord> sessions = writer_.Store().Sessions();
    writer_.CloseWhenIdle();
    for (const UnwrittenSession& ended : writer_.Unwritten()) {
        sessions.removeIf([&ended](const SessionRecord& s) {
            return ended.record.id != 0 && s.id == ended.record.id;
        });
        sessions.append(ended.record);
    }
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const SessionRecord& a, const SessionRecord& b) { return a.start > b.start; });
    for (const auto& [charger, tracker] : trackers_) {
        const UnwrittenSession* open = tracker.Pending();
        if (!open)
            continue;
        const SessionRecord& current = open->record;
        // The file's row lags by up to a minute; one that never flowed is no
        // session yet.
        sessions.removeIf(
            [&current](const SessionRecord& s) { return current.id != 0 && s.id == current.id; });
        if (tracker.Flowed())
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
    writer_.ReadyToRead();
    const QList<SampleRecord> samples = writer_.Store().Samples(sessionId);
    writer_.CloseWhenIdle();
    return samples;
}

QHash<qint64, SessionCost> ChargeHistory::Costs(const QList<SessionRecord>& sessions)
{
    return CostsOf(writer_.Store(), sessions, true);
}

QList<DatedTariff> ChargeHistory::Tariffs()
{
    if (!QFileInfo::exists(writer_.Path()))
        return {};
    // A plan is drawn from them now: the check at start cannot wait.
    writer_.CheckNow();
    if (!writer_.Failing())
        writer_.Ready(QDateTime::currentDateTimeUtc());
    const QList<DatedTariff> tariffs = writer_.Store().Tariffs();
    writer_.CloseWhenIdle();
    return tariffs;
}

bool ChargeHistory::SetTariff(const QDate& from, const Tariff& tariff, QString* problem)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Someone waits for this: the check at start cannot wait for its turn.
    writer_.CheckNow();
    HistoryStore& store = writer_.Store();
    if (!writer_.Ready(now) || !store.AddTariff(from, tariff, now)) {
        if (problem)
            *problem =
                tr("The tariff could not be kept in %1: %2.").arg(store.Path(), store.Error());
        return false;
    }
    emit Changed();
    return true;
}

bool ChargeHistory::ExportCsv(
    const QString& file, std::optional<QDate> from, std::optional<QDate> to, QString* error)
{
    writer_.ReadyToRead();
    HistoryStore& store = writer_.Store();
    if (!store.IsOpen()) {
        // Nothing recorded here: the file may still be read as it is.
        return ExportHistoryCsv(store.Path(), file, from, to, error);
    }
    const auto [begin, before] = LocalDateRange(from, to);
    const QList<SessionRecord> sessions = store.Sessions(begin, before, true);
    const bool written = WriteHistoryCsv(file, sessions, Costs(sessions), error);
    writer_.CloseWhenIdle();
    return written;
}
