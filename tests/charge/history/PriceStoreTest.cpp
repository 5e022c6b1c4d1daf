#include "support/TestMain.h"

#include "charge/history/HistoryStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

namespace {

const QString File = QStringLiteral("history.sqlite");
const QString Source = QStringLiteral("energy-charts:DE-LU");
const QTimeZone Berlin("Europe/Berlin");
const QDateTime Fetched(QDate(2026, 3, 28), QTime(12, 5), QTimeZone::utc());

// The quarters of a local day in Berlin, figures from `first` on, one cent a step.
QList<PriceSlot> Day(QDate day, int first = 0)
{
    QList<PriceSlot> prices;
    const QDateTime end = QDateTime(day.addDays(1), QTime(0, 0), Berlin).toUTC();
    for (QDateTime t = QDateTime(day, QTime(0, 0), Berlin).toUTC(); t < end; t = t.addSecs(900)) {
        PriceSlot slot;
        slot.start = t;
        slot.end = t.addSecs(900);
        slot.value = QStringLiteral("%1.%2")
                         .arg((first + prices.size()) / 100 - 2)
                         .arg((first + prices.size()) % 100, 2, 10, QChar(u'0'));
        slot.currency = QStringLiteral("EUR");
        prices << slot;
    }
    return prices;
}

// A statement through a connection of the test's own; its first value.
QVariant Sql(const QString& statement)
{
    QVariant result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("own"));
        db.setDatabaseName(File);
        if (!db.open())
            return QStringLiteral("error: ") + db.lastError().text();
        QSqlQuery query(db);
        if (!query.exec(statement))
            result = QStringLiteral("error: ") + query.lastError().text();
        else if (query.next())
            result = query.value(0);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("own"));
    return result;
}

QDateTime Start(QDate day)
{
    return QDateTime(day, QTime(0, 0), Berlin).toUTC();
}

} // namespace

class PriceStoreTest : public QObject {
    Q_OBJECT
private slots:
    void keptAsFetched();
    void keptOncePerSourceAndStart();
    void allOrNone();
    void olderFileGainsTheTable();
};

void PriceStoreTest::keptAsFetched()
{
    TestSupport::TempWorkDir dir;
    const QDate spring(2026, 3, 29);
    QList<PriceSlot> prices = Day(spring);
    QCOMPARE(prices.size(), 92);
    prices[3].value = QStringLiteral("85.123456789");
    prices[4].vatIncluded = true;
    prices[4].unit = PriceUnit::CentsPerKwh;
    {
        HistoryStore store(File);
        QVERIFY2(store.OpenForRecording(Fetched), qPrintable(store.Error()));
        QVERIFY2(store.KeepPrices(Source, prices, Fetched), qPrintable(store.Error()));
    }
    HistoryStore store(File);
    QVERIFY(store.OpenForReading());
    QCOMPARE(store.Prices(Source, Start(spring), Start(spring.addDays(1))), prices);
    QCOMPARE(store.Prices(Source, Start(spring), Start(spring.addDays(1)))[0].value,
        QStringLiteral("-2.00"));
    // [from, before): the day's first quarter and not the one at `before`.
    QCOMPARE(store.Prices(Source, prices[1].start, prices[3].start), prices.mid(1, 2));
    QVERIFY(
        store.Prices(QStringLiteral("nordpool:SE3:SEK"), Start(spring), Start(spring.addDays(1)))
            .isEmpty());
    QCOMPARE(Sql(QStringLiteral("SELECT fetched_utc FROM price_slots LIMIT 1")).toLongLong(),
        Fetched.toSecsSinceEpoch());
}

void PriceStoreTest::keptOncePerSourceAndStart()
{
    TestSupport::TempWorkDir dir;
    const QDate day(2026, 10, 25);
    HistoryStore store(File);
    QVERIFY(store.OpenForRecording(Fetched));
    const QList<PriceSlot> first = Day(day);
    QCOMPARE(first.size(), 100);
    QVERIFY(store.KeepPrices(Source, first, Fetched));
    // The same fetch again, then one that overlaps it with other figures.
    QVERIFY(store.KeepPrices(Source, first, Fetched.addSecs(3600)));
    QVERIFY(store.KeepPrices(Source, Day(day, 7) + Day(day.addDays(1)), Fetched.addSecs(7200)));
    QVERIFY(store.KeepPrices(QStringLiteral("nordpool:DE-LU:EUR"), first, Fetched));
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM price_slots")).toInt(), 100 + 96 + 100);
    QCOMPARE(store.Prices(Source, Start(day), Start(day.addDays(1))), first);
    QCOMPARE(store.Prices(Source, Start(day), Start(day.addDays(2))).size(), 196);
}

void PriceStoreTest::allOrNone()
{
    TestSupport::TempWorkDir dir;
    const QDate day(2026, 6, 15);
    HistoryStore store(File);
    QVERIFY(store.OpenForRecording(Fetched));
    QList<PriceSlot> prices = Day(day);
    prices[50].start = QDateTime();
    QVERIFY(!store.KeepPrices(Source, prices, Fetched));
    QVERIFY(store.Failed());
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM price_slots")).toInt(), 0);
}

void PriceStoreTest::olderFileGainsTheTable()
{
    TestSupport::TempWorkDir dir;
    {
        HistoryStore store(File);
        QVERIFY(store.OpenForRecording(Fetched));
    }
    QVERIFY(!Sql(QStringLiteral("DROP TABLE price_slots")).toString().startsWith(u"error"));
    Sql(QStringLiteral("PRAGMA user_version = 3"));
    {
        // Read as it is, the older file has no prices and takes none.
        HistoryStore store(File);
        QVERIFY(store.OpenForReading());
        QVERIFY(!store.KeepPrices(Source, Day(QDate(2026, 6, 15)), Fetched));
        QVERIFY(store.Prices(Source, Fetched.addDays(-1), Fetched.addDays(1)).isEmpty());
    }
    HistoryStore store(File);
    QVERIFY(store.OpenForRecording(Fetched));
    QCOMPARE(Sql(QStringLiteral("PRAGMA user_version")).toInt(), HistoryStore::SchemaVersion);
    QVERIFY(store.KeepPrices(Source, Day(QDate(2026, 6, 15)), Fetched));
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM price_slots")).toInt(), 96);
}

TOLVANE_CORE_TEST_MAIN(PriceStoreTest)
#include "PriceStoreTest.moc"
