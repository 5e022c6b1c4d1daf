#pragma once

#include "charge/history/MonthReport.h"

#include <QByteArray>
#include <QString>

// The month's report as an A4 PDF, made in memory: the month, the
// chargers, the tariffs, every session with date, start–end, meter at start
// and end, kWh, price and cost, the monthly fee and the totals. Needs a
// QGuiApplication (fonts); any platform will do, offscreen too.
QByteArray MonthReportPdf(const MonthReport& report);

// The whole thing for the command line and the window: reads the history,
// of one charger or (empty) all, and writes the PDF to `file` in one piece.
// False and why when it cannot.
bool WriteMonthReportPdf(const QString& databasePath, const QDate& month, const QString& file,
    QString* error, const QString& charger = {});
