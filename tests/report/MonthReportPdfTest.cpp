/*
 * Writes charging sessions into a history file, has WriteMonthReportPdf() turn a month of it into
 * a PDF and reads that back with poppler's command-line tools. initTestCase() plays the sessions
 * once and the tests after it only report on them, so a change there shifts the figures that
 * several rows expect. Text goes through ReportText() and is matched line by line with HasLine();
 * the page's size and layout are judged from a picture of it. Calls that fail must give a reason
 * and leave no file.
 */
#include "charge/history/HistoryScript.h"
#include "support/TestMain.h"

#include "report/MonthReportPdf.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTranslator>

namespace {

// A relative name, like those of the PDFs, so all of them end up in the current directory.
const QString File = QStringLiteral("history.sqlite");
// Two minutes adding 0.5 kWh, then the charger stops by itself.
const QString Charge = QStringLiteral("polls 0-120 16 11 3+0.02; polls 125-725 0 0 3.5");

// Gives the program's output, or a text naming the program when it cannot be started, takes over a
// minute or exits with an error. The callers check the text, so such a failure appears in their
// own message. Success without output gives an empty string, which rendersAsAnA4Page() relies on.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The report's text as poppler lays it out.
QString ReportText(const QString& file)
{
    // The -layout option keeps the cells of a table row on one line, which the row patterns need;
    // the last "-" sends the text to standard output.
    const QString text = Run(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    // Ligatures come back as their own characters.
    return QString(text).replace(QChar(0xFB00), QStringLiteral("ff"));
}

// The pattern has to cover a whole line, apart from blanks at both ends, and the line must end in
// a newline. It goes in as a regular expression: a literal plus needs a backslash, and " +" stands
// for a column gap of one or more blanks.
bool HasLine(const QString& text, const QString& pattern)
{
    return QRegularExpression(QStringLiteral("(^|\\n) *") + pattern + QStringLiteral(" *\\n"))
        .match(text)
        .hasMatch();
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
    void unknownChargerIsRefused();
    void namesAndGermanTitlesAreWhole();

private:
    TestSupport::TempWorkDir dir_;
};

// Plays the sessions into one file; those without a charger's name belong to demo. The inner
// braces close each script before the next one opens the file, and the one-line scripts end with
// their statement.
void MonthReportPdfTest::initTestCase()
{
    // Tariff: nights at 0.12, the rest at 0.30, 9.90 a month.
    {
        // Berlin is one hour ahead of UTC in winter and two in summer, so 11:00 here is noon, as
        // is 10:00 in the June and September sessions.
        HistoryScript day(File, QDateTime(QDate(2025, 1, 15), QTime(11, 0), Qt::UTC));
        QVERIFY(day.History().SetTariff(QDate(2025, 1, 1),
            *ParseTariff(QStringLiteral("EUR 0.12 23:00-07:00, 0.30 + 9.90/month")), nullptr));
        day.Run(Charge); // 12:00 local: 0.5 kWh at 0.30
    }
    // 23:00 UTC on the 20th is already the 21st in Berlin, the date the report gives.
    HistoryScript(File, QDateTime(QDate(2025, 1, 20), QTime(23, 0), Qt::UTC))
        .Run(Charge); // midnight local: 0.5 kWh at 0.12
    // 23:59 local on 31 January: its first minute in January, the rest in
    // February, all at night.
    HistoryScript(File, QDateTime(QDate(2025, 1, 31), QTime(22, 59), Qt::UTC)).Run(Charge);
    // June: two chargers, and francs from the 16th.
    HistoryScript(File, QDateTime(QDate(2025, 6, 10), QTime(10, 0), Qt::UTC),
        QStringLiteral("Garage Nord 1"))
        .Run(Charge); // 12:00 local: 0.5 kWh at 0.30 EUR
    {
        HistoryScript later(File, QDateTime(QDate(2025, 6, 20), QTime(10, 0), Qt::UTC),
            QStringLiteral("Garage Nord 2"));
        QVERIFY(later.History().SetTariff(
            QDate(2025, 6, 16), *ParseTariff(QStringLiteral("CHF 0.50 + 20/month")), nullptr));
        later.Run(Charge); // 0.5 kWh at 0.50 CHF
    }
    // September: a market tariff, the session's last minute's price not
    // known yet.
    {
        HistoryScript market(File, QDateTime(QDate(2025, 9, 10), QTime(10, 0), Qt::UTC));
        const QString feed = QStringLiteral("energy-charts:DE-LU");
        QVERIFY(market.History().SetPriceFeed(QDate(2025, 9, 1), feed, nullptr));
        QVERIFY(market.History().SetTariff(
            QDate(2025, 9, 1), *ParseTariff(QStringLiteral("EUR market + 0.15 + 19%")), nullptr));
        const QDateTime from(QDate(2025, 9, 10), QTime(10, 0), Qt::UTC);
        // 100 EUR per MWh is 0.10 per kWh. The price covers the first 120 seconds and nothing
        // after them.
        QVERIFY(market.History().KeepPrices(feed,
            {{from, from.addSecs(120), QStringLiteral("100"), QStringLiteral("EUR"), false,
                PriceUnit::PerMwh}},
            from, nullptr));
        market.Run(Charge);
    }
}

// In January the energy costs 0.2364 EUR for 1.220 kWh, so the average is 0.194; the fee is not
// part of it. The session over midnight is in both months, with 0.220 and 0.280 kWh of its 0.500.
// Costs are rounded for display: 0.0264 shows as 0.03, and the total of 10.1364 as 10.14.
void MonthReportPdfTest::totals_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QString>("charger"); // empty for all
    // Patterns, each a whole line; one after "!" is on none.
    QTest::addColumn<QStringList>("lines");

    // January: 0.15 + 0.06 + 0.22 kWh × 0.12 = 0.2364; the month's fee.
    QTest::newRow("January")
        << QDate(2025, 1, 1) << QString()
        << QStringList{"Charging costs, January 2025", "Charger: demo",
               "Tariff from 2025-01-01: EUR 0.12 23:00-07:00, 0.30 \\+ 9.90/month",
               "2025-01-15 +12:00–12:02 .* 0.500 +0.30 +0.15",
               "2025-01-21 +00:00–00:02 .* 0.500 +0.12 +0.06",
               "2025-01-31\\* +23:59–00:01 \\+1 .* 0.220 +0.12 +0.03",
               "Energy: 1.220 kWh +0.24 EUR", "Monthly fee +9.90 EUR", "Total +10.14 EUR",
               "Average price per kWh +0.194 EUR", "!Market prices:.*"};
    // February: the rest of the night session, and a whole month's fee.
    QTest::newRow("February") << QDate(2025, 2, 1) << QString()
                              << QStringList{"Charging costs, February 2025",
                                     "2025-01-31\\* +23:59–00:01 \\+1 .* 0.280 +0.12 +0.03",
                                     "Energy: 0.280 kWh +0.03 EUR", "Monthly fee +9.90 EUR",
                                     "Total +9.93 EUR"};
    // The fee is due even when nothing was charged, hence 9.90 and not zero.
    QTest::newRow("a month without charging")
        << QDate(2025, 3, 1) << QString()
        << QStringList{"No charging this month.", "Energy: 0.000 kWh +0.00 EUR", "Total +9.90 EUR"};
    // The first tariff starts on 1 January 2025, so December 2024 has no price and no currency to
    // put behind its total.
    QTest::newRow("before the first tariff")
        << QDate(2024, 12, 1) << QString() << QStringList{"No tariff was in force.", "Total +0.00"};
    // Euros, then francs from the 16th: each currency its own sums, never
    // one; the fees each for their 15 days.
    QTest::newRow("two currencies")
        << QDate(2025, 6, 1) << QString()
        << QStringList{"Chargers: Garage Nord 1, Garage Nord 2",
               "Tariff from 2025-06-16: CHF 0.50 \\+ 20.00/month",
               "2025-06-10 +12:00–12:02 +Garage Nord 1 .* 0.500 +0.30 +0.15 EUR",
               "2025-06-20 +12:00–12:02 +Garage Nord 2 .* 0.500 +0.50 +0.25 CHF",
               "Energy: 1.000 kWh +0.15 EUR", "0.25 CHF", "Monthly fee +4.95 EUR", "10.00 CHF",
               "Total +5.10 EUR", "10.25 CHF", "!.*(4.80|5.35|15.35).*"};
    // The filter takes out the other charger's energy but not the fees, so euros still appear with
    // 9.90 × 15 / 30 = 4.95. For francs it is 20 × 15 / 30 = 10.00, plus 0.5 × 0.50 = 0.25 for the
    // energy.
    QTest::newRow("one charger") << QDate(2025, 6, 1) << QStringLiteral("Garage Nord 2")
                                 << QStringList{"Charger: Garage Nord 2",
                                        "2025-06-20 .* 0.500 +0.50 +0.25 CHF",
                                        "Energy: 0.500 kWh +0.00 EUR", "0.25 CHF",
                                        "Total +4.95 EUR", "10.25 CHF", "!.*Garage Nord 1.*"};
    // (0.10 + 0.15) x 1.19 for the minutes whose price is known.
    QTest::newRow("a market tariff, a price still missing")
        << QDate(2025, 9, 1) << QString()
        << QStringList{"Market prices: energy-charts:DE-LU",
               "2025-09-10 +12:00–12:02 .* 0.500 +0.2975 +≈ 0.1[0-9]",
               "Average price per kWh +0.298 EUR",
               "≈ Market prices of some minutes were not known yet: the cost of the minutes "
               "priced so far."};
    // Demo is the only charger used in January, so naming it gives the same total as the row
    // without a filter.
    QTest::newRow("one charger, one currency")
        << QDate(2025, 1, 1) << QStringLiteral("demo")
        << QStringList{
               "Charger: demo", "2025-01-15 +12:00–12:02 .* 0.500 +0.30 +0.15", "Total +10.14 EUR"};
}

void MonthReportPdfTest::totals()
{
    QFETCH(QDate, month);
    QFETCH(QString, charger);
    QFETCH(QStringList, lines);
    QString error;
    // Each row writes to the same report.pdf. A failed write has to end the row here, or the text
    // of an earlier row's report could be read below.
    QVERIFY2(WriteMonthReportPdf(File, month, QStringLiteral("report.pdf"), &error, charger),
        qPrintable(error));
    const QString plain = ReportText(QStringLiteral("report.pdf"));
    for (const QString& line : lines) {
        // mid(1) drops the mark, so the pattern itself is what must be missing.
        if (line.startsWith(u'!'))
            QVERIFY2(!HasLine(plain, line.mid(1)),
                qPrintable(QStringLiteral("a line '%1' in:\n%2").arg(line.mid(1), plain)));
        else
            QVERIFY2(HasLine(plain, line),
                qPrintable(QStringLiteral("no line '%1' in:\n%2").arg(line, plain)));
    }
}

void MonthReportPdfTest::rendersAsAnA4Page()
{
    QVERIFY(WriteMonthReportPdf(File, QDate(2025, 1, 1), QStringLiteral("report.pdf"), nullptr));
    const QString info = Run(QStringLiteral("pdfinfo"), {"report.pdf"});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +1\\n"))), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
    // At 36 dots per inch a point is half a pixel, and A4's 595 × 842 points become 298 × 421
    // pixels. With -singlefile the picture is called plain page.png, without a page number.
    QCOMPARE(
        Run(QStringLiteral("pdftoppm"), {"-png", "-r", "36", "-singlefile", "report.pdf", "page"}),
        QString());
    const QImage page(QStringLiteral("page.png"));
    QCOMPARE(page.size(), QSize(298, 421));
    // Ink on the upper half (the table), none in the lower margin.
    int inkTop = 0;
    // Pixels darker than mid-grey count as ink. 421 / 2 is 210 in whole numbers, so this count
    // takes in rows 210 to 420, and one dark pixel there fails the test.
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
    // The reason must name the file, and the failed call may not leave a PDF behind.
    QVERIFY(!WriteMonthReportPdf(
        QStringLiteral("missing.sqlite"), QDate(2025, 1, 1), QStringLiteral("none.pdf"), &error));
    QCOMPARE(
        error, QStringLiteral("Cannot read the charging history: missing.sqlite does not exist."));
    QVERIFY(!QFile::exists(QStringLiteral("none.pdf")));
}

// A name with no session is refused and not answered with an empty report. The message lists the
// known chargers by last use: September, 20 June, 10 June.
void MonthReportPdfTest::unknownChargerIsRefused()
{
    QString error;
    QVERIFY(!WriteMonthReportPdf(
        File, QDate(2025, 6, 1), QStringLiteral("none.pdf"), &error, QStringLiteral("Garage Süd")));
    // The one charged at last first: demo's market session in September.
    QCOMPARE(error,
        QStringLiteral("The charging history has no session of charger 'Garage Süd'; it knows "
                       "demo, Garage Nord 2, Garage Nord 1."));
    QVERIFY(!QFile::exists(QStringLiteral("none.pdf")));
}

// Each column as wide as its title and cells: no name cut short, in
// English or German.
void MonthReportPdfTest::namesAndGermanTitlesAreWhole()
{
    QTranslator german;
    // Qt looks for tolvane_de_DE first and falls back to the shorter tolvane_de.
    QVERIFY(german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("tolvane"),
        QStringLiteral("_"), QStringLiteral(":/i18n")));
    for (const bool inGerman : {false, true}) {
        if (inGerman)
            QCoreApplication::installTranslator(&german);
        // Removes the translator at the end of each pass, also when a check returns early, so
        // German does not spill over into other tests. In the first pass none is installed, and
        // the call changes nothing.
        const auto english = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });
        // June has both long charger names, which the table has to fit beside the titles.
        QVERIFY(WriteMonthReportPdf(File, QDate(2025, 6, 1), QStringLiteral("names.pdf"), nullptr));
        const QString plain = ReportText(QStringLiteral("names.pdf"));
        const QString titles = inGerman
            ? QStringLiteral("Datum +Beginn–Ende +Ladestation +Zähler Beginn +Zähler Ende +kWh "
                             "+Preis/kWh +Kosten")
            : QStringLiteral("Date +Start–end +Charger +Meter start +Meter end +kWh +Price/kWh "
                             "+Cost");
        // Matched as one whole line, so a shortened or wrapped title fails.
        QVERIFY2(HasLine(plain, titles), qPrintable(plain));
        QVERIFY2(
            HasLine(plain, QStringLiteral("2025-06-10 .* Garage Nord 1 .*")), qPrintable(plain));
        QVERIFY2(
            HasLine(plain, QStringLiteral("2025-06-20 .* Garage Nord 2 .*")), qPrintable(plain));
    }
}

// Drawing text needs Qt's fonts, and those need a QGuiApplication. No widgets are used, so a
// QApplication is not required.
TOLVANE_TEST_MAIN_WITH(QGuiApplication, MonthReportPdfTest)
#include "MonthReportPdfTest.moc"
