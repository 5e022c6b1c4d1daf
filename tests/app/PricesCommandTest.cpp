/*
 * Walks the price commands through one story in a single folder: no feed, a market tariff refused,
 * a feed set, the same tariff accepted, prices stored, and the listing. Each step depends on what
 * the one before left in the folder, so their order matters. The prices are written straight into
 * the folder's history database, so the listing can be checked without fetching any.
 */
#include "Programs.h"
#include "support/TestMain.h"

#include "charge/history/HistoryStore.h"
#include "service/prices/PriceSource.h"

#include <QTemporaryDir>

using namespace Programs;

namespace {

// A whole day of hourly prices, the day the German market's.
QList<PriceSlot> Day(QDate day)
{
    const QTimeZone zone("Europe/Berlin");
    QList<PriceSlot> prices;
    // Both ends are the day's starts in UTC, so a day on which the clocks change gets 23 or 25
    // hourly slots instead of 24.
    for (QDateTime t = DayStartUtc(day, zone); t < DayStartUtc(day.addDays(1), zone);
         t = t.addSecs(3600))
        prices.append({t, t.addSecs(3600), QStringLiteral("50.5"), QStringLiteral("EUR"), false,
            PriceUnit::PerMwh});
    return prices;
}

} // namespace

// --prices through the real program: a feed set, the market tariff it lets
// in, and the listing of what is kept and missing.
class PricesCommandTest : public QObject {
    Q_OBJECT
private slots:
    void feedIsKeptAndListed();
};

void PricesCommandTest::feedIsKeptAndListed()
{
    QTemporaryDir folder;
    const QString path = folder.path();
    const QDate today = QDate::currentDate();
    const QString source = QStringLiteral("energy-charts:DE-LU");

    Run run = RunTolvane({"--prices"}, path);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("No price feed set: market tariffs are refused.\n"));
    run = RunTolvane({"--tariff", "EUR market + 0.15"}, path);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("a market tariff needs a price feed, and none is set"),
        qPrintable(run.err));

    run = RunTolvane({"--prices", source, "--from", today.toString(Qt::ISODate)}, path);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "Prices from " + today.toString(Qt::ISODate) + ": " + source + "\n");
    run = RunTolvane({"--tariff", "EUR market + 0.15"}, path);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    {
        // The inner block closes the database before the program opens it in its own process.
        HistoryStore store(path + QStringLiteral("/history.sqlite"));
        QVERIFY(store.OpenForRecording(QDateTime::currentDateTimeUtc()));
        // Only today is stored, so tomorrow is listed as missing.
        QVERIFY(store.KeepPrices(source, Day(today), QDateTime::currentDateTimeUtc()));
    }
    run = RunTolvane({"--prices"}, path);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // Yesterday had no feed yet.
    QCOMPARE(lines.size(), 3);
    // The time of setting varies, so only the text before and after it is compared.
    QVERIFY2(
        lines[0].startsWith("From " + today.toString(Qt::ISODate) + ": " + source + " (set ") &&
            lines[0].endsWith(" (in force)"),
        qPrintable(lines[0]));
    QCOMPARE(lines.mid(1),
        QStringList({"Prices of " + today.toString(Qt::ISODate) + ": kept",
            "Prices of " + today.addDays(1).toString(Qt::ISODate) + ": missing"}));
}

TOLVANE_CORE_TEST_MAIN(PricesCommandTest)
#include "PricesCommandTest.moc"
