#include "HistoryScript.h"
#include "support/TestMain.h"

#include "charge/history/HistoryCsv.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

const QString File = QStringLiteral("history.sqlite");

const QByteArray Header =
    "charger,start,end,energy_kwh,charging_minutes,peak_kw,ended_by,gaps,cost,currency,price_"
    "source\r\n";
const QByteArray Winter = "\"Garage, "
                          "\"\"left\"\"\",2025-01-15T20:00:00+01:00,2025-01-15T20:02:05+01:00,0."
                          "500,2,11.00,stop,no,,,\r\n";
const QByteArray Midnight =
    "\"Carport\nnorth\",2025-02-01T00:30:00+01:00,2025-02-01T00:31:05+01:00,0.600,1,11.00,"
    "charger-stopped,no,,,\r\n";
const QByteArray Summer =
    "demo,2025-07-15T20:00:00+02:00,2025-07-15T20:03:25+02:00,2.250,3,7.40,stop,yes,,,\r\n";

} // namespace

// Runs under TZ=Europe/Berlin (see CMakeLists.txt), in a German locale: the
// file must not care.
class HistoryCsvTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void range_data();
    void range();
    void openSessionIsNotExported();
    void costColumns();
    void formulasStayText_data();
    void formulasStayText();

private:
    TestSupport::TempWorkDir dir_;
};

void HistoryCsvTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    HistoryScript winter(File, QDateTime(QDate(2025, 1, 15), QTime(19, 0), Qt::UTC),
        QStringLiteral("Garage, \"left\""));
    winter.Run("polls 0-120 16 11 3+0.02; stop 121; poll 125 0 0 3.5");
    HistoryScript summer(File, QDateTime(QDate(2025, 7, 15), QTime(18, 0), Qt::UTC));
    summer.Run("polls 0-60 16 7.4 10+0.02; polls 65-125 ? ? ?; polls 130-200 16 7.4 11.97+0.02;"
               "stop 201; poll 205 0 0 12.25");
    // Still 31 January in UTC, already 1 February here.
    HistoryScript midnight(File, QDateTime(QDate(2025, 1, 31), QTime(23, 30), Qt::UTC),
        QStringLiteral("Carport\nnorth"));
    midnight.Run("polls 0-60 16 11 1+0.01; polls 65-665 0 0 1.6");
    QCOMPARE(midnight.History().Problem(), QString());
}

void HistoryCsvTest::range_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QByteArray>("rows");
    QTest::newRow("all") << QDate() << QDate() << Winter + Midnight + Summer;
    QTest::newRow("from a local date") << QDate(2025, 2, 1) << QDate() << Midnight + Summer;
    QTest::newRow("to a local date") << QDate() << QDate(2025, 1, 31) << Winter;
    QTest::newRow("one day") << QDate(2025, 7, 15) << QDate(2025, 7, 15) << Summer;
    QTest::newRow("an empty day") << QDate(2025, 1, 31) << QDate(2025, 1, 31) << QByteArray();
}

void HistoryCsvTest::range()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QByteArray, rows);
    auto given = [](const QDate& date) {
        return date.isValid() ? std::optional(date) : std::nullopt;
    };
    QString error;
    QVERIFY2(ExportHistoryCsv(File, QStringLiteral("out.csv"), given(from), given(to), &error),
        qPrintable(error));
    QCOMPARE(TestSupport::ReadBytes(QStringLiteral("out.csv")), Header + rows);
}

void HistoryCsvTest::openSessionIsNotExported()
{
    HistoryScript open(File, QDateTime(QDate(2025, 8, 1), QTime(6, 0), Qt::UTC));
    open.Run("polls 0-300 16 11 1+0.01");
    QString error;
    QVERIFY(
        open.History().ExportCsv(QStringLiteral("window.csv"), std::nullopt, std::nullopt, &error));
    QCOMPARE(
        TestSupport::ReadBytes(QStringLiteral("window.csv")), Header + Winter + Midnight + Summer);
}

void HistoryCsvTest::costColumns()
{
    SessionRecord priced;
    priced.id = 1;
    priced.charger = QStringLiteral("demo");
    priced.start = QDateTime(QDate(2025, 9, 1), QTime(20, 0), Qt::UTC);
    priced.end = priced.start.addSecs(3600);
    priced.energyKwh = 7.5;
    SessionRecord unpriced = priced;
    unpriced.id = 2;
    unpriced.start = priced.start.addDays(1);
    unpriced.end = unpriced.start.addSecs(60);
    SessionRecord market = priced;
    market.id = 3;
    market.start = priced.start.addDays(2);
    market.end = market.start.addSecs(3600);
    // 2.5 kWh at 0.12 and 5 kWh at 0.305: 0.30 + 1.525, rounded once to 1.83.
    SessionCost fixed;
    fixed.currency = QStringLiteral("EUR");
    fixed.parts = {{QDate(2025, 9, 1), 120000, 2500}, {QDate(2025, 9, 1), 305000, 5000}};
    SessionCost byFeed;
    byFeed.currency = QStringLiteral("EUR");
    byFeed.parts = {{QDate(2025, 9, 1), 297500, 7500}};
    byFeed.priceSource = QStringLiteral("energy-charts:DE-LU");
    const QHash<qint64, SessionCost> costs{{1, fixed}, {3, byFeed}};
    const QList<QByteArray> lines = HistoryCsv({unpriced, market, priced}, costs).split('\n');
    QCOMPARE(lines.size(), 5);
    // A fixed tariff names no feed.
    QVERIFY2(lines[1].endsWith(",no,1.83,EUR,\r"), lines[1].constData());
    // No cost is empty, never 0.
    QVERIFY2(lines[2].endsWith(",no,,,\r"), lines[2].constData());
    QVERIFY2(lines[3].endsWith(",no,2.23,EUR,energy-charts:DE-LU\r"), lines[3].constData());
}

void HistoryCsvTest::formulasStayText_data()
{
    QTest::addColumn<QString>("charger");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("plain") << "demo" << QByteArray("demo");
    QTest::newRow("=") << "=HYPERLINK(\"http://x\")"
                       << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("+") << "+cmd|' /C calc'!A0" << QByteArray("'+cmd|' /C calc'!A0");
    QTest::newRow("-") << "-2+3" << QByteArray("'-2+3");
    QTest::newRow("@") << "@SUM(1+1)" << QByteArray("'@SUM(1+1)");
    QTest::newRow("tab") << "\t=1" << QByteArray("'\t=1");
    QTest::newRow("carriage return, quoted as well") << "\r=1" << QByteArray("\"'\r=1\"");
    QTest::newRow("inside the text is harmless") << "a=b" << QByteArray("a=b");
}

void HistoryCsvTest::formulasStayText()
{
    QFETCH(QString, charger);
    QFETCH(QByteArray, cell);
    SessionRecord session;
    session.charger = charger;
    session.start = QDateTime(QDate(2025, 1, 15), QTime(19, 0), Qt::UTC);
    session.end = session.start.addSecs(125);
    session.energyKwh = -0.5; // a number is never touched, a negative one neither
    session.endedBy = EndReason::StopClicked;
    QCOMPARE(HistoryCsv({session}),
        Header + cell +
            ",2025-01-15T20:00:00+01:00,2025-01-15T20:02:05+01:00,-0.500,0,0.00,stop,no,,,\r\n");
}

TOLVANE_CORE_TEST_MAIN(HistoryCsvTest)
#include "HistoryCsvTest.moc"
