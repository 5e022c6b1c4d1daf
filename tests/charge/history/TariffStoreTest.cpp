#include "HistoryScript.h"
#include "support/TestMain.h"

#include "charge/history/HistoryCsv.h"
#include "charge/history/HistoryStore.h"
#include "charge/history/MonthReport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace {

const QString File = QStringLiteral("history.sqlite");
// 22:00 in Berlin.
const QDateTime Origin(QDate(2025, 3, 1), QTime(21, 0), Qt::UTC);
// Two minutes adding 0.5 kWh, then the charger stops by itself.
const QString Charge = QStringLiteral("polls 0-120 16 11 3+0.02; polls 125-725 0 0 3.5");

Tariff Parsed(const char* text)
{
    return *ParseTariff(QString::fromLatin1(text), nullptr, QLocale::c());
}

// Runs statements on the file through a connection of the test's own, as
// an older Tolvane would have; the first answer's first value.
QVariant Sql(const QStringList& statements)
{
    QVariant result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(File);
        if (!db.open())
            return QStringLiteral("error: ") + db.lastError().text();
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                return QStringLiteral("error: ") + query.lastError().text();
            if (query.next())
                result = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    return result;
}

QString CostOf(ChargeHistory& history, qint64 id)
{
    const QHash<qint64, SessionCost> costs = history.Costs(history.Sessions());
    const auto cost = costs.constFind(id);
    return cost == costs.cend() ? QStringLiteral("none")
                                : MoneyText(cost->Total()) + u' ' + cost->currency;
}

} // namespace

using Reader = std::function<QString(ChargeHistory& history)>;
Q_DECLARE_METATYPE(Reader)

namespace {

// What --report says a session of the month cost.
QString ReportedCost(ChargeHistory&)
{
    QString error;
    const std::optional<MonthReport> report =
        LoadMonthReport(File, QDate(2025, 3, 1), QString(), &error);
    if (!report)
        return error;
    if (report->rows.size() != 1 || !report->rows[0].cost)
        return QStringLiteral("none");
    return MoneyText(*report->rows[0].cost) + u' ' + report->rows[0].currency;
}

// What --export-history writes in its cost and currency fields.
QString ExportedCost(ChargeHistory&)
{
    QString error;
    if (!ExportHistoryCsv(File, QStringLiteral("out.csv"), std::nullopt, std::nullopt, &error))
        return error;
    const QList<QByteArray> fields =
        TestSupport::ReadBytes(QStringLiteral("out.csv")).trimmed().split('\n').last().split(',');
    return QString::fromUtf8(fields[8] + ' ' + fields[9]).trimmed();
}

} // namespace

class TariffStoreTest : public QObject {
    Q_OBJECT
private slots:
    void firstSchemaIsUpgradedWithItsSessions();
    void firstSchemaReadAsItIsHasNoCosts();
    void costIsKeptWhenALaterTariffComes();
    void firstPriceIsKept_data();
    void firstPriceIsKept();
    void runningCostKeepsItsMinutes();
    void tariffsAreKeptInOrder();
    void marketTariffNeedsAFeedOnItsDay();
    void marketCostWaitsForItsPrices();
};

void TariffStoreTest::firstSchemaIsUpgradedWithItsSessions()
{
    TestSupport::TempWorkDir dir;
    // The file as the first schema wrote it: one closed session of 0.5 kWh.
    QCOMPARE(Sql({"CREATE TABLE sessions (id INTEGER PRIMARY KEY, charger TEXT NOT NULL,"
                  " start_utc INTEGER NOT NULL, end_utc INTEGER, last_reading_utc INTEGER NOT NULL,"
                  " meter_start_kwh REAL, meter_end_kwh REAL, energy_kwh REAL NOT NULL DEFAULT 0,"
                  " charging_seconds INTEGER NOT NULL DEFAULT 0, peak_kw REAL NOT NULL DEFAULT 0,"
                  " ended_by TEXT, gaps INTEGER NOT NULL DEFAULT 0)",
                 "CREATE INDEX sessions_by_start ON sessions (start_utc)",
                 "CREATE TABLE samples (session_id INTEGER NOT NULL REFERENCES sessions (id) ON "
                 "DELETE CASCADE, minute_utc INTEGER NOT NULL, min_kw REAL, mean_kw REAL, max_kw "
                 "REAL, energy_kwh REAL, PRIMARY KEY (session_id, minute_utc)) WITHOUT ROWID",
                 QStringLiteral("INSERT INTO sessions VALUES (7, 'demo', %1, %2, %2, 3, 3.5, 0.5, "
                                "120, 11, 'stop', 0)")
                     .arg(Origin.toSecsSinceEpoch())
                     .arg(Origin.toSecsSinceEpoch() + 125),
                 QStringLiteral("INSERT INTO samples VALUES (7, %1, 11, 11, 11, 0.25), (7, %2, "
                                "11, 11, 11, 0.5)")
                     .arg(Origin.toSecsSinceEpoch())
                     .arg(Origin.toSecsSinceEpoch() + 60),
                 "PRAGMA user_version = 1", "PRAGMA user_version"}),
        QVariant(1));

    HistoryScript story(File, Origin.addDays(1));
    ChargeHistory& history = story.History();
    QCOMPARE(history.Problem(), QString());
    QCOMPARE(Sql({"PRAGMA user_version"}), QVariant(HistoryStore::SchemaVersion));
    QCOMPARE(history.Sessions().size(), 1);
    QCOMPARE(history.Samples(7).size(), 2);
    QCOMPARE(CostOf(history, 7), QStringLiteral("none"));
    // A tariff from the session's day prices it, and the price stays with it.
    QString problem;
    QVERIFY2(
        history.SetTariff(QDate(2025, 3, 1), Parsed("EUR 0.30"), &problem), qPrintable(problem));
    QCOMPARE(CostOf(history, 7), QStringLiteral("0.15 EUR"));
    QCOMPARE(Sql({"SELECT currency FROM sessions WHERE id = 7"}), QVariant(QStringLiteral("EUR")));
    QCOMPARE(Sql({"SELECT sum(wh * micro_per_kwh) FROM session_costs WHERE session_id = 7"}),
        QVariant(qint64(150'000'000)));
}

void TariffStoreTest::firstSchemaReadAsItIsHasNoCosts()
{
    TestSupport::TempWorkDir dir;
    {
        HistoryScript story(File, Origin);
        story.Run(Charge);
    }
    // As a file of the first schema is read: no tariff tables at all.
    Sql({"DROP TABLE session_costs", "DROP TABLE tariffs", "PRAGMA user_version = 1"});
    QString error;
    QVERIFY2(ExportHistoryCsv(File, QStringLiteral("out.csv"), std::nullopt, std::nullopt, &error),
        qPrintable(error));
    const QByteArray csv = TestSupport::ReadBytes(QStringLiteral("out.csv"));
    QVERIFY2(csv.endsWith(",charger-stopped,no,,,\r\n"), csv.constData());
    // Read only: left as it was.
    QCOMPARE(Sql({"PRAGMA user_version"}), QVariant(1));
}

void TariffStoreTest::costIsKeptWhenALaterTariffComes()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    ChargeHistory& history = story.History();
    QVERIFY(history.SetTariff(QDate(2025, 1, 1), Parsed("EUR 0.30"), nullptr));
    story.Run(Charge);
    QCOMPARE(history.Sessions().size(), 1);
    const qint64 first = history.Sessions().constFirst().id;
    // Priced at its end, before anyone looked.
    QCOMPARE(Sql({"SELECT currency FROM sessions"}), QVariant(QStringLiteral("EUR")));

    // A dearer tariff set later, even for the same days, never re-prices it.
    QVERIFY(history.SetTariff(QDate(2025, 1, 1), Parsed("EUR 0.50 + 10/month"), nullptr));
    QCOMPARE(CostOf(history, first), QStringLiteral("0.15 EUR"));
    // The next session is priced at the new one.
    story.Run("polls 1800-1920 16 11 3.5+0.02; polls 1925-2525 0 0 4");
    const QList<SessionRecord> sessions = history.Sessions();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(CostOf(history, sessions.constFirst().id), QStringLiteral("0.25 EUR"));
    QCOMPARE(CostOf(history, first), QStringLiteral("0.15 EUR"));
}

void TariffStoreTest::firstPriceIsKept_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("the window") << Reader(
        [](ChargeHistory& history) { return CostOf(history, history.Sessions().constFirst().id); });
    QTest::newRow("--report") << Reader(ReportedCost);
    QTest::newRow("--export-history") << Reader(ExportedCost);
}

// A session that ended before any tariff is priced by whatever reads it
// first, and a tariff set later for its day never changes that price.
void TariffStoreTest::firstPriceIsKept()
{
    QFETCH(Reader, reader);
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    ChargeHistory& history = story.History();
    story.Run(Charge);
    // As --tariff sets it, beside the running strip.
    const auto setTariff = [](const char* text) {
        HistoryStore store(File);
        return store.OpenForRecording(QDateTime::currentDateTimeUtc()) &&
            store.AddTariff(QDate(2025, 3, 1), Parsed(text), QDateTime::currentDateTimeUtc());
    };
    QVERIFY(setTariff("EUR 0.30"));
    QCOMPARE(reader(history), QStringLiteral("0.15 EUR"));
    QVERIFY(setTariff("EUR 0.90"));
    QCOMPARE(ReportedCost(history), QStringLiteral("0.15 EUR"));
    QCOMPARE(ExportedCost(history), QStringLiteral("0.15 EUR"));
    QCOMPARE(CostOf(history, history.Sessions().constFirst().id), QStringLiteral("0.15 EUR"));
}

// The strip's running cost prices each minute once it is written: a tariff
// set meanwhile prices the minutes after it, not those before.
void TariffStoreTest::runningCostKeepsItsMinutes()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    ChargeHistory& history = story.History();
    QStringList shown;
    QObject::connect(&history, &ChargeHistory::RunningCost,
        [&shown](const QString&, const QString& cost) { shown << cost; });
    // Until market prices are fetched, a market tariff would price minutes
    // with its charges alone, for good: it is refused, saying why.
    QString why;
    QVERIFY(!history.SetTariff(QDate(2025, 3, 1), Parsed("EUR market + 0.15 + 19%"), &why));
    QVERIFY2(why.contains(QStringLiteral("needs a price feed")), qPrintable(why));
    QVERIFY(history.SetTariff(QDate(2025, 3, 1), Parsed("EUR 0.30"), nullptr));
    // Two minutes written, 0.46 kWh, shown at 0.30.
    story.Run("polls 0-120 16 11 3+0.02");
    QVERIFY2(shown.contains(QStringLiteral("0.14 EUR")), qPrintable(shown.join(u'|')));
    QVERIFY(history.SetTariff(QDate(2025, 3, 1), Parsed("EUR 0.90"), nullptr));
    // The rest, 0.52 kWh, at 0.90: 0.138 + 0.468.
    story.Run("polls 125-245 16 11 3.5+0.02; polls 250-850 0 0 3.98");
    QCOMPARE(history.Sessions().size(), 1);
    QCOMPARE(CostOf(history, history.Sessions().constFirst().id), QStringLiteral("0.61 EUR"));
    QCOMPARE(ReportedCost(history), QStringLiteral("0.61 EUR"));
}

void TariffStoreTest::tariffsAreKeptInOrder()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    ChargeHistory& history = story.History();
    QVERIFY(history.SetTariff(QDate(2025, 6, 1), Parsed("EUR 0.25"), nullptr));
    QVERIFY(history.SetTariff(
        QDate(2025, 1, 1), Parsed("CHF 0.12 23:00-07:00, 0.3 + 9.9/month"), nullptr));
    QVERIFY(history.SetTariff(QDate(2025, 6, 1), Parsed("EUR 0.27"), nullptr));
    QStringList kept;
    for (const DatedTariff& t : history.Tariffs())
        kept << t.from.toString(Qt::ISODate) + u' ' + TariffText(t.tariff);
    QCOMPARE(kept,
        QStringList({"2025-01-01 CHF 0.12 23:00-07:00, 0.30 + 9.90/month", "2025-06-01 EUR 0.25",
            "2025-06-01 EUR 0.27"}));
    QCOMPARE(TariffText(TariffOn(history.Tariffs(), QDate(2025, 6, 1))->tariff),
        QStringLiteral("EUR 0.27"));
}

// A feed holds from its day on, so a market tariff is taken from that day,
// not before; feeds stay, each with its day.
void TariffStoreTest::marketTariffNeedsAFeedOnItsDay()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    ChargeHistory& history = story.History();
    const Tariff market = Parsed("EUR market + 0.15 + 19%");
    QVERIFY(
        history.SetPriceFeed(QDate(2025, 3, 5), QStringLiteral("energy-charts:DE-LU"), nullptr));
    QVERIFY(history.SetPriceFeed(QDate(2025, 4, 1), QStringLiteral("nordpool:SE3:SEK"), nullptr));
    QString why;
    QVERIFY(!history.SetTariff(QDate(2025, 3, 4), market, &why));
    QVERIFY2(why.contains(QStringLiteral("needs a price feed, and none is set")), qPrintable(why));
    QVERIFY(history.SetTariff(QDate(2025, 3, 5), market, nullptr));
    QVERIFY(history.SetTariff(QDate(2025, 5, 1), market, nullptr));
    QStringList feeds;
    for (const DatedPriceFeed& f : history.PriceFeeds())
        feeds << f.from.toString(Qt::ISODate) + u' ' + f.source;
    QCOMPARE(feeds, QStringList({"2025-03-05 energy-charts:DE-LU", "2025-04-01 nordpool:SE3:SEK"}));
    QCOMPARE(history.Tariffs().size(), 2);
}

// A minute whose market price is not kept yet leaves the session's cost
// estimated, priced up to it; once the price is kept the cost is whole, and
// later tariffs never touch it.
void TariffStoreTest::marketCostWaitsForItsPrices()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    ChargeHistory& history = story.History();
    const QString feed = QStringLiteral("energy-charts:DE-LU");
    QVERIFY(history.SetPriceFeed(QDate(2025, 3, 1), feed, nullptr));
    QVERIFY(history.SetTariff(QDate(2025, 3, 1), Parsed("EUR market + 0.15 + 19%"), nullptr));
    const auto slot = [](const QDateTime& start, int minutes, const char* value) {
        return PriceSlot{start, start.addSecs(60 * minutes), QString::fromLatin1(value),
            QStringLiteral("EUR"), false, PriceUnit::PerMwh};
    };
    // The first minute's price only: (0.10 + 0.15) x 1.19.
    QVERIFY(history.KeepPrices(feed, {slot(Origin, 1, "100")}, Origin, nullptr));
    story.Run(Charge);
    const qint64 id = history.Sessions().constFirst().id;
    const auto costNow = [&] { return history.Costs(history.Sessions()).value(id); };
    SessionCost cost = costNow();
    QVERIFY(cost.estimated);
    QCOMPARE(cost.pricedTo, Origin.addSecs(60));
    QCOMPARE(cost.priceSource, feed);
    QCOMPARE(cost.parts.size(), 1);
    QCOMPARE(cost.parts[0].microPerKwh, 297'500);
    QVERIFY(cost.Wh() > 0 && cost.Wh() < 500);
    QCOMPARE(Sql({"SELECT priced_to_utc FROM sessions"}),
        QVariant(Origin.addSecs(60).toSecsSinceEpoch()));

    // The rest of the hour at 0.20: (0.20 + 0.15) x 1.19; an open window
    // reads the costs again.
    QSignalSpy changed(&history, &ChargeHistory::Changed);
    QVERIFY(history.KeepPrices(feed, {slot(Origin.addSecs(60), 59, "200")}, Origin, nullptr));
    QCOMPARE(changed.size(), 1);
    cost = costNow();
    QVERIFY(!cost.estimated);
    QCOMPARE(cost.pricedTo, QDateTime());
    QCOMPARE(cost.Wh(), 500);
    QCOMPARE(cost.parts.size(), 2);
    QCOMPARE(cost.parts[1].microPerKwh, 416'500);
    QCOMPARE(Sql({"SELECT priced_to_utc IS NULL FROM sessions"}), QVariant(1));
    const SessionCost whole = cost;

    // Neither a new tariff nor a new feed for its day re-prices it.
    QVERIFY(history.SetTariff(QDate(2025, 3, 1), Parsed("EUR market + 0.50"), nullptr));
    QVERIFY(history.SetPriceFeed(QDate(2025, 3, 1), QStringLiteral("nordpool:DE:EUR"), nullptr));
    QCOMPARE(costNow(), whole);
    QString error;
    QVERIFY2(ExportHistoryCsv(File, QStringLiteral("out.csv"), std::nullopt, std::nullopt, &error),
        qPrintable(error));
    const QByteArray csv = TestSupport::ReadBytes(QStringLiteral("out.csv"));
    QVERIFY2(csv.endsWith(",charger-stopped,no," + MoneyText(whole.Total()).toLatin1() +
                 ",EUR,energy-charts:DE-LU\r\n"),
        csv.constData());
}

TOLVANE_CORE_TEST_MAIN(TariffStoreTest)
#include "TariffStoreTest.moc"
