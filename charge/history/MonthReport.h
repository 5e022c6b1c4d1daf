#pragma once

#include "HistoryRecord.h"
#include "Pricing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A session's share of one local month.
struct MonthShare {
    QDate month; // its first day
    qint64 wh = 0;
    qint64 chargingSeconds = 0;
};

// A session's energy and charging time in each local month, by its minutes
// there: its energy as its minutes were priced, its time by the minutes
// that read power. The month it started in always has a share, another one
// only when something fell in it. `samples` is read only for a session that
// crosses a month's boundary.
QList<MonthShare> SplitByMonth(
    const SessionRecord& session, const std::function<QList<SampleRecord>()>& samples);

// One session in a month's report, with the month's share of it.
struct MonthReportRow {
    SessionRecord session;
    qint64 wh = 0; // added in this month
    qint64 chargingSeconds = 0; // in this month
    bool partial = false; // the session crosses the month's boundary
    std::optional<Nanos> cost; // this month's share; none before any tariff
    QString currency; // of the cost
    QList<qint64> pricesMicro; // the prices per kWh it was charged at
    qint64 pricedWh = 0; // of wh, in the cost
    // Waiting for market prices: the cost is of the minutes priced so far.
    bool estimated = false;
};

// What a month cost in one currency. Amounts of different currencies are
// never added.
struct MonthMoney {
    QString currency;
    qint64 wh = 0; // of the sessions priced in it
    Nanos energyCost = 0;
    Nanos fee = 0;

    Nanos Total() const { return energyCost + fee; }
};

// What a local calendar month of charging added up to, for the window and
// for reimbursement.
struct MonthReport {
    QDate month; // its first day
    QString charger; // the one charger it is limited to; empty for all
    QStringList chargers;
    QList<MonthReportRow> rows; // oldest first
    QList<DatedTariff> tariffs; // those in force during the month
    qint64 wh = 0;
    qint64 chargingSeconds = 0;
    qint64 unpricedWh = 0; // of sessions without a cost, not in any total
    QStringList priceSources; // the market price feeds that priced its sessions
    // One per currency of the month's tariffs and costs, in the order the
    // month meets them; empty when nothing had a cost.
    QList<MonthMoney> money;
};

// The months of `sessions` (in any order), newest first, each with its
// sessions' shares (see SplitByMonth), their costs and the monthly fees.
// With `only`, that month alone, also when nothing charged in it.
QList<MonthReport> MonthReports(const QList<SessionRecord>& sessions,
    const std::function<QList<SampleRecord>(qint64 sessionId)>& samples,
    const QHash<qint64, SessionCost>& costs, const QList<DatedTariff>& tariffs,
    std::optional<QDate> only = std::nullopt);

// Reads the closed sessions with minutes in the month from the history
// file, of one charger or (empty) all, and prices those no tariff priced
// yet as the window would, keeping their cost when the file can be written.
// Nullopt and why when the file cannot be read or knows no such charger.
std::optional<MonthReport> LoadMonthReport(
    const QString& databasePath, const QDate& month, const QString& charger, QString* error);

// The local calendar month "2024-03"; invalid when the text is not one.
QDate ParseMonth(const QString& text);
