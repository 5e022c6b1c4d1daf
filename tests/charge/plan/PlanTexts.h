#pragma once

// What the plan's tests write their cases in: local times, tariffs and runs
// as the wall clock shows them.

#include "charge/plan/ChargePlan.h"

#include <QDateTime>
#include <QStringList>

// Local wall-clock time in the test's zone, as UTC.
inline QDateTime Local(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

inline QString Hhmm(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// One tariff from long ago; none for an empty text.
inline QList<DatedTariff> TariffOf(const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::optional<Tariff> tariff = ParseTariff(text);
    if (!tariff)
        qFatal("bad tariff in a test: %s", qPrintable(text));
    return {DatedTariff{QDate(2000, 1, 1), *tariff}};
}

// Runs as the wall clock shows them: "01:00-04:10 05:00-05:15".
inline QString Spans(const QList<PlanSlot>& runs)
{
    QStringList spans;
    for (const PlanSlot& run : runs)
        spans.append(Hhmm(run.from) + u'-' + Hhmm(run.to));
    return spans.join(u' ');
}
