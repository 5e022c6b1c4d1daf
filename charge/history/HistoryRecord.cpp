#include "HistoryRecord.h"

#include <array>
#include <map>

namespace {

struct ReasonName {
    EndReason reason;
    const char* code;
    const char* text;
};

constexpr std::array<ReasonName, 7> ReasonNames{{
    {EndReason::StopClicked, "stop", "Stop clicked"},
    {EndReason::Timer, "timer", "Timer"},
    {EndReason::EnergyLimit, "energy-limit", "Energy limit"},
    {EndReason::StopTime, "stop-time", "Stop time"},
    {EndReason::ChargerStopped, "charger-stopped", "The charger stopped"},
    {EndReason::NotRunning, "not-running", "Tolvane was not running"},
    {EndReason::PlanPause, "plan-pause", "Planned pause"},
}};

} // namespace

QString EndReasonText(EndReason reason)
{
    for (const ReasonName& name : ReasonNames)
        if (name.reason == reason)
            return QString::fromLatin1(name.text);
    return {};
}

QString EndReasonCode(EndReason reason)
{
    for (const ReasonName& name : ReasonNames)
        if (name.reason == reason)
            return QString::fromLatin1(name.code);
    return {};
}

std::optional<EndReason> EndReasonFromCode(const QString& code)
{
    for (const ReasonName& name : ReasonNames)
        if (code == QLatin1String(name.code))
            return name.reason;
    return std::nullopt;
}

QList<MonthTotal> TotalsPerMonth(const QList<SessionRecord>& sessions)
{
    std::map<QDate, MonthTotal> months;
    for (const SessionRecord& session : sessions) {
        const QDate day = session.start.toLocalTime().date();
        const QDate first(day.year(), day.month(), 1);
        MonthTotal& total = months[first];
        total.month = first;
        ++total.sessions;
        total.energyKwh += session.energyKwh;
        total.chargingSeconds += session.chargingSeconds;
    }
    QList<MonthTotal> newestFirst;
    for (auto it = months.crbegin(); it != months.crend(); ++it)
        newestFirst.append(it->second);
    return newestFirst;
}

QString DurationText(qint64 seconds)
{
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar(u'0'));
}
