#pragma once

#include "HistoryRecord.h"
#include "Pricing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One session in a month's report, with the month's share of it.
struct MonthReportRow {
    SessionRecord session;
    qint64 wh = 0; // added in this month
    bool partial = false; // the session crosses the month's boundary
    std::optional<Nanos> cost; // this month's share; none before any tariff
    QList<qint64> pricesMicro; // the prices per kWh it was charged at
};

// What a local calendar month of charging cost, for reimbursement.
struct MonthReport {
    QDate month; // its first day
    QStringList chargers;
    QList<MonthReportRow> rows; // oldest first
    QList<DatedTariff> tariffs; // those in force during the month
    QString currency;
    qint64 wh = 0;
    qint64 unpricedWh = 0; // of sessions without a cost, not in the total
    Nanos energyCost = 0;
    Nanos fee = 0;

    Nanos Total() const { return energyCost + fee; }
};

// Reads the closed sessions with minutes in the month from the history
// file, without changing it, and prices those no tariff priced yet as the
// window would. Nullopt and why when the file cannot be read.
std::optional<MonthReport> LoadMonthReport(
    const QString& databasePath, const QDate& month, QString* error);

// The local calendar month "2024-03"; invalid when the text is not one.
QDate ParseMonth(const QString& text);
