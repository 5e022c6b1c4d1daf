#pragma once

#include "HistoryRecord.h"
#include "Pricing.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The local days from..to (both included) as [begin, before) in UTC; an
// empty end is open.
std::pair<std::optional<QDateTime>, std::optional<QDateTime>> LocalDateRange(
    std::optional<QDate> from, std::optional<QDate> to);

// The CSV text, oldest session first: UTF-8, a header row, CR LF line ends,
// quoting as RFC 4180 says; times ISO 8601 in local time with their offset,
// numbers with a decimal point whatever the locale. A session's cost,
// currency and market price feed come from `costs`, all empty when it has
// none; the feed is empty under a fixed tariff. A text cell that
// a spreadsheet would take for a formula starts with an apostrophe.
QByteArray HistoryCsv(
    const QList<SessionRecord>& sessions, const QHash<qint64, SessionCost>& costs = {});

// Writes the CSV to `file` in one piece: it is either complete or not there
// (WriteFileWhole); "-" is standard output.
bool WriteHistoryCsv(const QString& file, const QList<SessionRecord>& sessions,
    const QHash<qint64, SessionCost>& costs, QString* error);

// The whole export from the command line: reads the history file and
// writes the closed sessions that started on the local dates from..to, of
// one charger or (empty) all. It changes nothing in the file but keeps the
// costs it priced first (see CostsOf). False and a message for the user
// when it cannot.
bool ExportHistoryCsv(const QString& databasePath, const QString& file, std::optional<QDate> from,
    std::optional<QDate> to, QString* error, const QString& charger = {});
