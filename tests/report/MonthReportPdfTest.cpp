#include "charge/history/HistoryScript.h"
#include "support/TestMain.h"

#include "report/MonthReportPdf.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

namespace {

const QString File = QStringLiteral("history.sqlite");
// Two minutes adding 0.5 kWh, then the charger stops by itself.
const QString Charge = QStringLiteral("polls 0-120 16 11 3+0.02; polls 125-725 0 0 3.5");

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Runs under TZ=Europe/Berlin. The report is read back as poppler reads it.
class MonthReportPdfTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void totals_data();
    void totals();
    void rendersAsAnA4Page();
    void unreadableHistoryWritesNothing();

private:
    TestSupport::TempWorkDir dir_;
};

void MonthReportPdfTest::initTestCase()
{
    // Tariff: nights at 0.12, the rest at 0.30, 9.90 a month.
    {
        HistoryScript day(File, QDateTime(QDate(2025, 1, 15), QTime(11, 0), Qt::UTC));
        QVERIFY(day.History().SetTariff(QDate(2025, 1, 1),
            *ParseTariff(QStringLiteral("EUR 0.12 23:00-07:00, 0.30 + 9.90/month")), nullptr));
        day.Run(Charge); // 12:00 local: 0.5 kWh at 0.30
    }
    HistoryScript(File, QDateTime(QDate(2025, 1, 20), QTime(23, 0), Qt::UTC))
        .Run(Charge); // midnight local: 0.5 kWh at 0.12
    // 23:59 local on 31 January: its first minute in January, the rest in
    // February, all at night.
    HistoryScript(File, QDateTime(QDate(2025, 1, 31), QTime(22, 59), Qt::UTC)).Run(Charge);
}

void MonthReportPdfTest::totals_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QStringList>("lines"); // patterns, each a whole line

    // January: 0.15 + 0.06 + 0.22 kWh × 0.12 = 0.2364; the month's fee.
    QTest::newRow("January")
        << QDate(2025, 1, 1)
        << QStringList{"Charging costs, January 2025", "Charger: demo",
               "Tariff from 2025-01-01: EUR 0.12 23:00-07:00, 0.30 \\+ 9.90/month",
               "2025-01-15 +12:00–12:02 .* 0.500 +0.30 +0.15",
               "2025-01-21 +00:00–00:02 .* 0.500 +0.12 +0.06",
               "2025-01-31\\* +23:59–00:01 \\+1 .* 0.220 +0.12 +0.03",
               "Energy: 1.220 kWh +0.24 EUR", "Monthly fee +9.90 EUR", "Total +10.14 EUR"};
    // February: the rest of the night session, and a whole month's fee.
    QTest::newRow("February") << QDate(2025, 2, 1)
                              << QStringList{"Charging costs, February 2025",
                                     "2025-01-31\\* +23:59–00:01 \\+1 .* 0.280 +0.12 +0.03",
                                     "Energy: 0.280 kWh +0.03 EUR", "Monthly fee +9.90 EUR",
                                     "Total +9.93 EUR"};
    QTest::newRow("a month without charging")
        << QDate(2025, 3, 1)
        << QStringList{"No charging this month.", "Energy: 0.000 kWh +0.00 EUR", "Total +9.90 EUR"};
    QTest::newRow("before the first tariff")
        << QDate(2024, 12, 1) << QStringList{"No tariff was in force.", "Total +0.00"};
}

void MonthReportPdfTest::totals()
{
    QFETCH(QDate, month);
    QFETCH(QStringList, lines);
    QString error;
    QVERIFY2(
        WriteMonthReportPdf(File, month, QStringLiteral("report.pdf"), &error), qPrintable(error));
    const QString text = Run(QStringLiteral("pdftotext"), {"-layout", "report.pdf", "-"});
    // Ligatures come back as their own characters.
    const QString plain = QString(text).replace(QChar(0xFB00), QStringLiteral("ff"));
    for (const QString& line : lines)
        QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n) *") + line + QStringLiteral(" *\\n"))
                     .match(plain)
                     .hasMatch(),
            qPrintable(QStringLiteral("no line '%1' in:\n%2").arg(line, plain)));
}

void MonthReportPdfTest::rendersAsAnA4Page()
{
    QVERIFY(WriteMonthReportPdf(File, QDate(2025, 1, 1), QStringLiteral("report.pdf"), nullptr));
    const QString info = Run(QStringLiteral("pdfinfo"), {"report.pdf"});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +1\\n"))), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
    QCOMPARE(
        Run(QStringLiteral("pdftoppm"), {"-png", "-r", "36", "-singlefile", "report.pdf", "page"}),
        QString());
    const QImage page(QStringLiteral("page.png"));
    QCOMPARE(page.size(), QSize(298, 421));
    // Ink on the upper half (the table), none in the lower margin.
    int inkTop = 0;
    int inkBottom = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ++(y < page.height() / 2 ? inkTop : inkBottom);
    QVERIFY2(inkTop > 500, qPrintable(QString::number(inkTop)));
    QCOMPARE(inkBottom, 0);
}

void MonthReportPdfTest::unreadableHistoryWritesNothing()
{
    QString error;
    QVERIFY(!WriteMonthReportPdf(
        QStringLiteral("missing.sqlite"), QDate(2025, 1, 1), QStringLiteral("none.pdf"), &error));
    QCOMPARE(
        error, QStringLiteral("Cannot read the charging history: missing.sqlite does not exist."));
    QVERIFY(!QFile::exists(QStringLiteral("none.pdf")));
}

TOLVANE_TEST_MAIN_WITH(QGuiApplication, MonthReportPdfTest)
#include "MonthReportPdfTest.moc"
