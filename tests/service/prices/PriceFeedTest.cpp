/*
 * Checks the way of electricity prices from a source text to one day of slots. ParsePriceSource
 * turns the text into a PriceSource, PriceRequestUrls builds the addresses to fetch, and
 * ReadPriceAnswer turns a status and a body into Slots, NotPublished or Refused. SlotsOfDay then
 * picks the slots of a local day and CheckPriceDay judges whether they are whole and alike. The
 * bodies come from fixture files or short JSON literals, and the helpers Source and Read chain the
 * first steps for the tests. Error texts are compared word for word, so a change of wording has to
 * be made here as well.
 */
#include "support/TestMain.h"

#include "service/prices/PriceCheck.h"
#include "service/prices/PriceFeed.h"
#include "service/prices/PriceSource.h"

#include <QFile>

namespace {

// Days are local to a market, so its zone decides where a day starts and whether it has 23, 24 or
// 25 hours.
const QTimeZone Berlin("Europe/Berlin");
const QTimeZone London("Europe/London");

// PRICE_FIXTURES must be a string literal, as it is joined with the slash at compile time. A file
// that cannot be opened ends the whole run through qFatal, so no test goes on with an empty body.
QByteArray Fixture(const QString& name)
{
    QFile file(QStringLiteral(PRICE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(name));
    return file.readAll();
}

// For sources a test takes for granted. A refusal ends the whole run and prints the reason, so the
// optional is dereferenced only when it holds a value. Tests of refusals call ParsePriceSource
// themselves.
PriceSource Source(const QString& text)
{
    QString why;
    const std::optional<PriceSource> source = ParsePriceSource(text, &why);
    if (!source)
        qFatal("source %s refused: %s", qPrintable(text), qPrintable(why));
    return *source;
}

// Reads a body as if it had answered the source's first request for 15 June 2026 in UTC. The date
// stays the same for the fixtures of the spring and autumn days, so these tests also rely on the
// reader not cutting the slots to the requested day.
PriceAnswer Read(const QString& source, const QByteArray& body, int status = 200)
{
    const PriceSource s = Source(source);
    const QList<QUrl> urls =
        PriceRequestUrls(s, QDate(2026, 6, 15), QDate(2026, 6, 15), QTimeZone::utc());
    // value(0) gives an empty QUrl if no address was built, where at(0) would assert or read past
    // the end.
    return ReadPriceAnswer(s, urls.value(0), status, body);
}

const char* const EnergyCharts = "energy-charts:DE-LU";
const char* const NordPool = "nordpool:SE3:SEK";
const char* const Edk = "energidataservice:DK1:EUR";
// The base has to match the address in the octopus fixtures, because a next page at another port
// or scheme is not followed.
const char* const Octopus = "octopus:AGILE-24-10-01:C@http://127.0.0.1:1";
// A list of objects: list= names the array, start= and end= name the time fields with their form
// after the colon, and value= names the price field.
const char* const JsonList =
    "json:https://prices.example/v1/marketdata?start={start_ms}&end={end_ms} list=data "
    "start=start_timestamp:ms end=end_timestamp:ms value=marketprice unit=MWh currency=EUR";
// Parallel arrays under one object. Neither end= nor minutes= is given, so the length of a slot
// has to come from the times themselves.
const char* const JsonArrays = "json:https://prices.example/day/{date} arrays=result "
                               "start=from:iso value=ct unit=cent currency=EUR vat=incl";

} // namespace

class PriceFeedTest : public QObject {
    Q_OBJECT
private slots:
    void readsDay_data();
    void readsDay();
    void notPublished_data();
    void notPublished();
    void refused_data();
    void refused();
    void octopusPages();
    void figures_data();
    void figures();
    void hourlyMeans_data();
    void hourlyMeans();
    void urls_data();
    void urls();
    void sources_data();
    void sources();
    void sourceRefused_data();
    void sourceRefused();
    void dayRefused_data();
    void dayRefused();
    void repeatedDay();
};

void PriceFeedTest::readsDay_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index"); // a slot to look at closely
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("micro");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<bool>("vatIncluded");

    const QDate june(2026, 6, 15);
    const QDate spring(2026, 3, 29);
    const QDate autumn(2026, 10, 25);
    // Slot 52 of the fixtures' days is below zero.
    for (const auto& [kind, day, count] : {std::tuple{"normal", june, 96},
             std::tuple{"spring", spring, 92}, std::tuple{"autumn", autumn, 100}}) {
        // At 15 minutes a slot, 24 hours give 96 slots, the 23 hours of the spring change 92 and
        // the 25 hours of the autumn change 100. A price of -3.48 per MWh is -0.00348 per kWh,
        // which is -3480 millionths.
        QTest::addRow("energy-charts %s", kind)
            << EnergyCharts << QStringLiteral("energy-charts-%1.json").arg(kind) << day << Berlin
            << count << 52 << "-3.48" << qint64(-3480) << "EUR" << false;
        QTest::addRow("nordpool %s", kind)
            << NordPool << QStringLiteral("nordpool-%1.json").arg(kind) << day << Berlin << count
            << 52 << "-3.48" << qint64(-3480) << "SEK" << false;
        QTest::addRow("energidataservice %s", kind)
            << Edk << QStringLiteral("energidataservice-%1.json").arg(kind) << day << Berlin
            << count << 52 << "-3.48" << qint64(-3480) << "EUR" << false;
    }
    // A source without a currency means DKK, so the fixture read in EUR above gives its DKK
    // figures here.
    QTest::newRow("energidataservice in DKK")
        << "energidataservice:DK1"
        << "energidataservice-normal.json" << june << Berlin << 96 << 0 << "522.2" << qint64(522200)
        << "DKK" << false;
    // The page lists its 30 half-hours newest first, but the reader returns them oldest first, so
    // index 0 is the earliest one. 14.0173 pence are 0.140173 pounds, or 140173 millionths.
    QTest::newRow("octopus, first page (newest first)")
        << Octopus << "octopus-page1.json" << june << London << 30 << 0 << "14.0173"
        << qint64(140173) << "GBP" << true;
    QTest::newRow("octopus, a price below zero")
        << Octopus << "octopus-page2.json" << june << London << 18 << 6 << "-1.05" << qint64(-10500)
        << "GBP" << true;
    QTest::newRow("json list, epoch ms") << JsonList << "json-list.json" << june << Berlin << 24
                                         << 1 << "74.99" << qint64(74990) << "EUR" << false;
    // The price keeps its own unit: 7.499 cents are 0.07499 EUR, so the millionths equal those of
    // 74.99 per MWh in the row above.
    QTest::newRow("json parallel arrays, ISO with offset, cents as strings")
        << JsonArrays << "json-arrays.json" << june << Berlin << 24 << 1 << "7.499" << qint64(74990)
        << "EUR" << true;
}

void PriceFeedTest::readsDay()
{
    QFETCH(QString, source);
    QFETCH(QString, fixture);
    QFETCH(QDate, day);
    QFETCH(QTimeZone, zone);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, value);
    QFETCH(qint64, micro);
    QFETCH(QString, currency);
    QFETCH(bool, vatIncluded);

    const PriceAnswer answer = Read(source, Fixture(fixture));
    QVERIFY2(answer.outcome == PriceAnswer::Outcome::Slots, qPrintable(answer.reason));
    QCOMPARE(answer.prices.size(), count);
    // Strictly rising starts rule out a wrong order as well as duplicates, and the look at one
    // index below depends on that order.
    for (qsizetype i = 1; i < answer.prices.size(); ++i)
        QVERIFY(answer.prices[i - 1].start < answer.prices[i].start);
    const PriceSlot& slot = answer.prices.at(index);
    QCOMPARE(slot.value, value);
    QCOMPARE(slot.MicroPerKwh(), micro);
    QCOMPARE(slot.currency, currency);
    QCOMPARE(slot.vatIncluded, vatIncluded);
    // In UTC the local hour that the autumn change repeats stays two separate hours.
    QCOMPARE(slot.start.timeSpec(), Qt::UTC);
    // An octopus fixture is one page of a day and cannot pass as a whole day. The method
    // octopusPages joins both pages for that check.
    if (count >= 24 && !fixture.startsWith(u"octopus")) {
        // The first slot starts at local midnight, which for 15 June in Berlin is 22:00 UTC on the
        // 14th.
        QCOMPARE(answer.prices.first().start, DayStartUtc(day, zone));
        QCOMPARE(CheckPriceDay(SlotsOfDay(answer.prices, day, zone), day, zone), std::nullopt);
    }
}

// Answers that are in order but hold no prices for the source. They are kept apart from Refused,
// which stands for an answer that cannot be used.
void PriceFeedTest::notPublished_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("status");

    QTest::newRow("energy-charts, empty arrays")
        << EnergyCharts << "energy-charts-unpublished.json" << 200;
    QTest::newRow("nordpool, empty body") << NordPool << "nordpool-unpublished.json" << 200;
    // Status 204 is taken as an answer without prices, not as an error like the 500 in
    // refused_data.
    QTest::newRow("nordpool, 204") << NordPool << "nordpool-unpublished.json" << 204;
    QTest::newRow("energidataservice, no records")
        << Edk << "energidataservice-unpublished.json" << 200;
    QTest::newRow("octopus, no results") << Octopus << "octopus-unpublished.json" << 200;
    // Records of other areas are passed over. When none is left, that counts as not published and
    // not as a malformed answer.
    QTest::newRow("another area's records only") << "energidataservice:DK2"
                                                 << "energidataservice-normal.json" << 200;
}

void PriceFeedTest::notPublished()
{
    QFETCH(QString, source);
    QFETCH(QString, fixture);
    QFETCH(int, status);
    const PriceAnswer answer = Read(source, Fixture(fixture), status);
    QCOMPARE(answer.outcome, PriceAnswer::Outcome::NotPublished);
    QCOMPARE(answer.reason, QStringLiteral("The prices are not published yet."));
    QVERIFY(answer.prices.isEmpty());
}

// Answers that ReadPriceAnswer has to turn down as a whole. Where a body would fail more than one
// check, the expected reason also settles which check comes first.
void PriceFeedTest::refused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    const QString noNumber = QStringLiteral("The price server gave a price that is no number.");
    // The status is judged before the body: {} is valid JSON, yet the reason names the 500.
    QTest::newRow("server error") << EnergyCharts << QByteArray("{}") << 500
                                  << "The price server answered with HTTP status 500.";
    QTest::newRow("not JSON") << NordPool << QByteArray("<html>busy</html>") << 200
                              << "The price server's answer is no JSON: illegal value.";
    QTest::newRow("JSON of another shape")
        << NordPool << QByteArray("[1,2]") << 200
        << "The price server's answer lacks {…} or gives it in another form.";
    // JSON allows leading spaces, so the padded {} is well formed. Its size, three bytes over the
    // limit, is what the reason has to name.
    QTest::newRow("too large") << EnergyCharts << QByteArray(MaxPriceAnswerBytes + 1, ' ') + "{}"
                               << 200 << "The price server's answer is too large.";
    // One bad price refuses the whole answer; the good price beside it is not returned alone.
    QTest::newRow("NaN as a string")
        << EnergyCharts
        << QByteArray(R"({"unix_seconds":[1781560800,1781561700],"price":["NaN",1]})") << 200
        << noNumber;
    QTest::newRow("price null")
        << EnergyCharts
        << QByteArray(R"({"unix_seconds":[1781560800,1781561700],"price":[null,1]})") << 200
        << noNumber;
    // 1e300 is a valid JSON number, but far beyond the nine digits before the point that a figure
    // may have.
    QTest::newRow("a figure too large")
        << EnergyCharts
        << QByteArray(R"({"unix_seconds":[1781560800,1781561700],"price":[1e300,1]})") << 200
        << noNumber;
    QTest::newRow("times and prices of different counts")
        << EnergyCharts << QByteArray(R"({"unix_seconds":[1781560800],"price":[1,2]})") << 200
        << "The price server gave a different number of times and prices.";
    // This source gives start times without ends, so the length of a slot comes from the distance
    // between starts: 1781561700 - 1781560800 = 900 seconds. A single start leaves nothing to
    // measure.
    QTest::newRow("a lone price") << EnergyCharts
                                  << QByteArray(R"({"unix_seconds":[1781560800],"price":[1]})")
                                  << 200
                                  << "The price server gave one price alone, without a length.";
    QTest::newRow("time as a string")
        << EnergyCharts << QByteArray(R"({"unix_seconds":["1781560800",1781561700],"price":[1,2]})")
        << 200 << "The price server's answer lacks unix_seconds or gives it in another form.";
    // Times in seconds must be whole numbers; the half second is refused, not rounded away.
    QTest::newRow("fractional seconds")
        << EnergyCharts << QByteArray(R"({"unix_seconds":[1781560800.5,1781561700],"price":[1,2]})")
        << 200 << "The price server's answer lacks unix_seconds or gives it in another form.";
    // The unit is compared, not converted. Taking a price per kWh as one per MWh would make it a
    // thousand times too small.
    QTest::newRow("another unit")
        << EnergyCharts
        << QByteArray(
               R"({"unix_seconds":[1781560800,1781561700],"price":[1,2],"unit":"EUR / kWh"})")
        << 200 << "The price server gave prices in EUR / kWh, not EUR/MWh.";
    // The source asks for SE3 and the entry has only SE4. Here a missing area is a refusal that
    // names the full path of the field, unlike the energidataservice records of another area,
    // which count as not published.
    QTest::newRow("nordpool without the area")
        << NordPool
        << QByteArray(R"({"multiAreaEntries":[{"deliveryStart":"2026-06-15T10:00:00Z",)"
                      R"("deliveryEnd":"2026-06-15T10:15:00Z","entryPerArea":{"SE4":1}}]})")
        << 200 << "The price server's answer lacks entryPerArea.SE3 or gives it in another form.";
    // Without the Z it would be open which instant the time means, so the start is refused
    // although the end is well formed.
    QTest::newRow("nordpool time without zone")
        << NordPool
        << QByteArray(R"({"multiAreaEntries":[{"deliveryStart":"2026-06-15T10:00:00",)"
                      R"("deliveryEnd":"2026-06-15T10:15:00Z","entryPerArea":{"SE3":1}}]})")
        << 200
        << "The price server's answer lacks deliveryStart, deliveryEnd or gives it in another "
           "form.";
    // The empty entry lacks its times and its area too, but the reason is the currency, so that is
    // checked before the entries.
    QTest::newRow("nordpool in another currency")
        << NordPool << QByteArray(R"({"currency":"EUR","multiAreaEntries":[{}]})") << 200
        << "The price server gave prices in EUR, not SEK.";
    QTest::newRow("nordpool ends before it starts")
        << NordPool
        << QByteArray(R"({"multiAreaEntries":[{"deliveryStart":"2026-06-15T10:00:00Z",)"
                      R"("deliveryEnd":"2026-06-15T09:45:00Z","entryPerArea":{"SE3":1}}]})")
        << 200 << "The price server gave a price that ends before it starts.";
    // JSON true must not count as 1. TimeUTC carries no Z in this record, and the reason still
    // concerns the price and not the time.
    QTest::newRow("energidataservice price of wrong type")
        << Edk
        << QByteArray(R"({"records":[{"TimeUTC":"2026-06-15T10:00:00","PriceArea":"DK1",)"
                      R"("DayAheadPriceEUR":true}]})")
        << 200 << noNumber;
    // An object in place of the list must not be mistaken for a list without records, which would
    // mean not published.
    QTest::newRow("energidataservice records not a list")
        << Edk << QByteArray(R"({"records":{"TimeUTC":"x"}})") << 200
        << "The price server's answer lacks records or gives it in another form.";
    // A slot needs both ends, so a rate with no end is refused instead of being given an assumed
    // length.
    QTest::newRow("octopus open-ended rate")
        << Octopus
        << QByteArray(R"({"results":[{"value_inc_vat":24.5,"valid_from":"2026-06-15T10:00:00Z",)"
                      R"("valid_to":null}]})")
        << 200
        << "The price server's answer lacks valid_from, valid_to or gives it in another form.";
    // The two times are in order, 3600000 ms or one hour apart, so the missing marketprice is the
    // cause. A missing field gets the same reason as a price that is no number.
    QTest::newRow("json value missing")
        << JsonList
        << QByteArray(R"({"data":[{"start_timestamp":1781560800000,)"
                      R"("end_timestamp":1781564400000}]})")
        << 200 << noNumber;
}

void PriceFeedTest::refused()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, reason);
    const PriceAnswer answer = Read(source, body, status);
    QCOMPARE(answer.outcome, PriceAnswer::Outcome::Refused);
    QCOMPARE(answer.reason, reason);
    // A refused answer carries no prices, so a caller that overlooks the outcome does not pick up
    // part of a bad answer.
    QVERIFY(answer.prices.isEmpty());
}

// Follows a day split over two answers: 30 half-hours on the first page and 18 on the second make
// the 48 of a normal day.
void PriceFeedTest::octopusPages()
{
    const PriceSource source = Source(QString::fromLatin1(Octopus));
    // London is on summer time, so 15 June runs from 23:00 UTC on the 14th to 23:00 UTC on the
    // 15th. The query of the next page has to show the same period.
    const QUrl requested =
        PriceRequestUrls(source, QDate(2026, 6, 15), QDate(2026, 6, 15), London).value(0);
    // The requested address goes in with the body, because the link to the next page is judged
    // against it.
    const PriceAnswer first =
        ReadPriceAnswer(source, requested, 200, Fixture("octopus-page1.json"));
    QCOMPARE(first.next.query(),
        QStringLiteral("page=2&period_from=2026-06-14T23%3A00%3A00Z&"
                       "period_to=2026-06-15T23%3A00%3A00Z"));
    const PriceAnswer second =
        ReadPriceAnswer(source, first.next, 200, Fixture("octopus-page2.json"));
    QVERIFY(second.next.isEmpty());
    // The first page holds the later half-hours, so the joined list is not in time order.
    // SlotsOfDay and CheckPriceDay together have to cope with that.
    const QList<PriceSlot> day = first.prices + second.prices;
    const QDate date(2026, 6, 15);
    QCOMPARE(CheckPriceDay(SlotsOfDay(day, date, London), date, London), std::nullopt);

    // A next page elsewhere is not followed.
    QByteArray elsewhere = Fixture("octopus-page1.json");
    // Here the port alone differs from the requested address.
    elsewhere.replace("http://127.0.0.1:1/", "http://127.0.0.1:2/");
    QVERIFY(ReadPriceAnswer(source, requested, 200, elsewhere).next.isEmpty());
    // The port is set back to 1, so now the scheme alone differs. Either difference has to leave
    // the next address empty.
    elsewhere.replace("http://127.0.0.1:2/", "https://127.0.0.1:1/");
    QVERIFY(ReadPriceAnswer(source, requested, 200, elsewhere).next.isEmpty());
}

// A text, the form PriceFigure brings it to, and its worth in millionths of the currency per kWh.
// The factor is 1000 for a price per MWh, 10000 for cents or pence per kWh and 1000000 for a price
// per kWh.
void PriceFeedTest::figures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<qint64>("micro");

    QTest::newRow("per MWh") << "85.32"
                             << "MWh"
                             << "85.32" << qint64(85320);
    QTest::newRow("below zero per MWh") << "-0.01"
                                        << "MWh"
                                        << "-0.01" << qint64(-10);
    // -0.0005 per MWh times 1000 is -0.5 millionths. The half goes away from zero, which gives -1
    // and not 0.
    QTest::newRow("sub-micro per MWh rounds half away from zero") << "-0.0005"
                                                                  << "MWh"
                                                                  << "-0.0005" << qint64(-1);
    QTest::newRow("pence") << "24.1505"
                           << "cent"
                           << "24.1505" << qint64(241505);
    // Trailing zeros are dropped from the figure. 0.1234565 is 123456.5 millionths, and the half
    // rounds up to 123457.
    QTest::newRow("per kWh, nine decimals") << "0.123456500"
                                            << "kWh"
                                            << "0.1234565" << qint64(123457);
    QTest::newRow("just under half a micro") << "0.0000004"
                                             << "kWh"
                                             << "0.0000004" << qint64(0);
    // Zero has a single form, without a sign or spare zeros.
    QTest::newRow("leading zeros, minus zero") << "-000.000"
                                               << "MWh"
                                               << "0" << qint64(0);
    // Nine digits before the point are the most a figure may have. Times 1000000 that is about
    // 1e15, well inside the range of a qint64 at about 9.2e18.
    QTest::newRow("largest figure") << "999999999"
                                    << "kWh"
                                    << "999999999" << qint64(999'999'999'000'000);
}

void PriceFeedTest::figures()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(QString, figure);
    QFETCH(qint64, micro);
    QCOMPARE(PriceFigure(text), figure);
    PriceSlot slot;
    slot.value = figure;
    slot.unit = *PriceUnitFromWord(unit);
    QCOMPARE(slot.MicroPerKwh(), micro);
    // A double gives the same text as the decimal it was written as.
    QCOMPARE(PriceFigure(text.toDouble()), figure);
    // The form is strict: a point needs digits on both sides, ten digits before it or ten decimals
    // are too many even if the last one is 0, and spaces are not trimmed.
    for (const char* bad : {"1e3", "1,5", "", "-", ".5", "1.", "1234567890", "0.1234567890", " 1"})
        QCOMPARE(PriceFigure(QString::fromLatin1(bad)), std::nullopt);
}

void PriceFeedTest::hourlyMeans_data()
{
    // "MINUTE LENGTH FIGURE UNIT [CURRENCY]" after 10:00 UTC; the means as
    // "HH:MM-HH:MM FIGURE" per kWh.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("means");

    // (100 + 200 + 300 + 401) / 4 is 250.25 per MWh, which is 0.25025 per kWh.
    QTest::newRow("four quarters")
        << QStringList{"0 15 100 MWh", "15 15 200 MWh", "30 15 300 MWh", "45 15 401 MWh"}
        << QStringList{"10:00-11:00 0.25025"};
    // The mean is -0.0000015. Rounded to six decimals, the half goes away from zero to -0.000002.
    QTest::newRow("halves in mixed units, rounded half away from zero")
        << QStringList{"0 30 -0.000001 kWh", "30 30 -0.000002 kWh"}
        << QStringList{"10:00-11:00 -0.000002"};
    // 12.5 cents become 0.125. The second hour has prices up to 11:30 only, so it is left out
    // instead of being averaged from half its time.
    QTest::newRow("an hour passes as it is, the next one half known")
        << QStringList{"0 60 12.5 cent", "60 15 100 MWh", "75 15 100 MWh"}
        << QStringList{"10:00-11:00 0.125"};
    // The first hour lacks 10:30 to 10:45. The second is covered in full, but its last quarter is
    // in SEK, so neither hour gives a mean.
    QTest::newRow("a gap, a currency changing: not whole")
        << QStringList{"0 15 1 MWh", "15 15 1 MWh", "45 15 1 MWh", "60 15 1 MWh", "75 15 1 MWh",
               "90 15 1 MWh", "105 15 1 MWh SEK"}
        << QStringList{};
}

void PriceFeedTest::hourlyMeans()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, means);
    // The minutes in a row count from here: "15 15 200 MWh" becomes a slot from 10:15 to 10:30 at
    // 200 per MWh.
    const QDateTime ten(QDate(2026, 6, 15), QTime(10, 0), QTimeZone::utc());
    QList<PriceSlot> prices;
    for (const QString& line : given) {
        const QStringList w = line.split(u' ');
        const QDateTime start = ten.addSecs(w[0].toInt() * 60);
        // The currency is an optional fifth word; without it the slot is in EUR.
        prices.append({start, start.addSecs(w[1].toInt() * 60), w[2],
            w.size() > 4 ? w[4] : QStringLiteral("EUR"), false, *PriceUnitFromWord(w[3])});
    }
    std::reverse(prices.begin(), prices.end()); // any order
    QStringList got;
    for (const PriceSlot& hour : HourlyMeans(prices)) {
        // A mean comes per kWh whatever the unit of its slots, so even the hour given whole in
        // cents is converted.
        QCOMPARE(hour.unit, PriceUnit::PerKwh);
        got << QStringLiteral("%1-%2 %3")
                   .arg(hour.start.toString(QStringLiteral("HH:mm")),
                       hour.end.toString(QStringLiteral("HH:mm")), hour.value);
    }
    QCOMPARE(got, means);
}

void PriceFeedTest::urls_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("urls");

    const QDate spring(2026, 3, 29);
    // Midnight in Berlin is 23:00 UTC before the change and 22:00 UTC after it, so the two days
    // span 47 hours. The end is the midnight that follows the last day.
    QTest::newRow("energy-charts over the spring change")
        << "energy-charts:DE-LU" << spring << spring.addDays(1)
        << QStringList{"https://api.energy-charts.info/price?bzn=DE-LU&"
                       "start=2026-03-28T23%3A00%3A00Z&end=2026-03-30T22%3A00%3A00Z"};
    // The path of the base is kept, and its closing slash is not doubled before "price".
    QTest::newRow("energy-charts at a base with a path")
        << "energy-charts:AT@http://127.0.0.1:8080/mirror/" << spring << spring
        << QStringList{"http://127.0.0.1:8080/mirror/price?bzn=AT&"
                       "start=2026-03-28T23%3A00%3A00Z&end=2026-03-29T22%3A00%3A00Z"};
    const QString nordpool =
        QStringLiteral("/api/DayAheadPrices?market=DayAhead&date=%1&deliveryArea=SE3&currency=SEK");
    // The local date goes into the address as it is, with no shift to UTC, and one address holds
    // one date, so two days need two requests.
    QTest::newRow("nordpool, one request a day")
        << "nordpool:SE3:SEK" << spring << spring.addDays(1)
        << QStringList{"https://dataportal-api.nordpoolgroup.com" + nordpool.arg("2026-03-29"),
               "https://dataportal-api.nordpoolgroup.com" + nordpool.arg("2026-03-30")};
    QTest::newRow("nordpool at 127.0.0.1")
        << "nordpool:SE3:SEK@http://127.0.0.1:9" << spring << spring
        << QStringList{"http://127.0.0.1:9" + nordpool.arg("2026-03-29")};
    // Start and end are local midnights written without a zone, and the end is that of the
    // following day. The filter is a piece of JSON, so its braces, quotes, colon and brackets are
    // percent-encoded.
    const QString edk =
        QStringLiteral("/dataset/DayAheadPrices?start=2026-03-29T00%3A00&end=2026-03-30T00%3A00&"
                       "filter=%7B%22PriceArea%22%3A%5B%22DK1%22%5D%7D&sort=TimeUTC%20asc&limit=0");
    QTest::newRow("energidataservice, the filter encoded")
        << "energidataservice:DK1" << spring << spring
        << QStringList{"https://api.energidataservice.dk" + edk};
    QTest::newRow("energidataservice at 127.0.0.1")
        << "energidataservice:DK1@https://127.0.0.1:4443" << spring << spring
        << QStringList{"https://127.0.0.1:4443" + edk};
    // The clocks change in London on this day too: it starts at 00:00 UTC in winter time and ends
    // at 23:00 UTC in summer time, which makes 23 hours.
    const QString octopus =
        QStringLiteral("/v1/products/AGILE-24-10-01/electricity-tariffs/E-1R-AGILE-24-10-01-C/"
                       "standard-unit-rates/?period_from=2026-03-29T00%3A00%3A00Z&"
                       "period_to=2026-03-29T23%3A00%3A00Z");
    // The product and the region are written in small letters here and reach the address in
    // capitals.
    QTest::newRow("octopus, the London day") << "octopus:agile-24-10-01:c" << spring << spring
                                             << QStringList{"https://api.octopus.energy" + octopus};
    QTest::newRow("octopus at 127.0.0.1") << "octopus:AGILE-24-10-01:C@http://127.0.0.1:1" << spring
                                          << spring << QStringList{"http://127.0.0.1:1" + octopus};
    // {date} can name one day only, so the range is split into a request per day. The two starts
    // lie 1774821600 - 1774738800 = 82800 seconds apart, the 23 hours of the spring day.
    QTest::newRow("json, one request per day")
        << "json:http://127.0.0.1:5/p/{date}?from={start_s} start=t:s value=v unit=kWh "
           "currency=EUR zone=Europe/Berlin"
        << spring << spring.addDays(1)
        << QStringList{"http://127.0.0.1:5/p/2026-03-29?from=1774738800",
               "http://127.0.0.1:5/p/2026-03-30?from=1774821600"};
    // With placeholders for a start and an end alone, one request covers both days. 1774908000000
    // ms is 22:00 UTC on 30 March, the midnight after the last day.
    QTest::newRow("json, one request for the range")
        << "json:https://p.example/x?a={start}&b={end_ms} start=t:s value=v unit=kWh currency=EUR "
           "zone=Europe/Berlin"
        << spring << spring.addDays(1)
        << QStringList{"https://p.example/x?a=2026-03-28T23%3A00%3A00Z&b=1774908000000"};
    // From 1 January to 1 February there are 32 days with both ends counted. Past the limit no
    // address is built at all; the range is not shortened.
    QTest::newRow("no more than 31 days")
        << "energy-charts:DE-LU" << QDate(2026, 1, 1) << QDate(2026, 2, 1) << QStringList{};
    // A last day before the first gives an empty list, so a caller has to be ready for no address.
    QTest::newRow("an empty range")
        << "energy-charts:DE-LU" << spring << spring.addDays(-1) << QStringList{};
}

void PriceFeedTest::urls()
{
    QFETCH(QString, source);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, urls);
    // Each market's own days, whatever the computer's zone.
    const QTimeZone zone = MarketZone(Source(source));
    // The json rows set zone=Europe/Berlin themselves, so the same rule holds for them.
    QCOMPARE(zone, source.startsWith(u"octopus") ? London : Berlin);
    QStringList built;
    for (const QUrl& url : PriceRequestUrls(Source(source), first, last, zone)) {
        QVERIFY(url.isValid());
        // FullyEncoded keeps the percent codes as they would be sent; a decoded form could hide a
        // wrong encoding.
        built << url.toString(QUrl::FullyEncoded);
    }
    QCOMPARE(built, urls);
}

void PriceFeedTest::sources_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");

    // Spaces around the text are dropped, and the name of the source is taken in any case.
    QTest::newRow("energy-charts") << " Energy-Charts:DE-LU "
                                   << "energy-charts:DE-LU";
    QTest::newRow("nordpool, small letters") << "nordpool:se3:sek"
                                             << "nordpool:SE3:SEK";
    // The default currency is written out, so the canonical text does not depend on the reader
    // knowing it.
    QTest::newRow("energidataservice in DKK by default") << "energidataservice:DK1"
                                                         << "energidataservice:DK1:DKK";
    QTest::newRow("octopus with a base, slash dropped")
        << "octopus:AGILE-24-10-01:c@http://127.0.0.1:8080/"
        << "octopus:AGILE-24-10-01:C@http://127.0.0.1:8080";
    // The keys come out in one fixed order, the double space becomes a single one, and the
    // currency is put in capitals.
    QTest::newRow("json, the keys in any order")
        << "json:https://p.example/v1?d={date}  currency=eur vat=incl unit=cent value=a.b "
           "minutes=30 start=t:iso list=data.rows"
        << "json:https://p.example/v1?d={date} list=data.rows start=t:iso minutes=30 value=a.b "
           "unit=cent currency=EUR vat=incl";
    // Prices count as without VAT unless the source says otherwise, and the canonical text states
    // this as vat=excl.
    QTest::newRow("json, parallel arrays with an end")
        << "json:http://127.0.0.1:1/ arrays=r start=s:ms end=e:s value=p unit=MWh currency=CHF"
        << "json:http://127.0.0.1:1/ arrays=r start=s:ms end=e:s value=p unit=MWh currency=CHF "
           "vat=excl";
    QTest::newRow("json on a market's clock")
        << "json:http://127.0.0.1:1/ zone=Europe/Zurich start=s:s value=p unit=MWh currency=CHF"
        << "json:http://127.0.0.1:1/ start=s:s value=p unit=MWh currency=CHF vat=excl "
           "zone=Europe/Zurich";
}

void PriceFeedTest::sources()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    // Starting from old text shows that a success clears the reason and does not merely leave it
    // alone.
    QString why = QStringLiteral("stale");
    const std::optional<PriceSource> source = ParsePriceSource(text, &why);
    QVERIFY2(source, qPrintable(why));
    QVERIFY(why.isEmpty());
    QCOMPARE(PriceSourceText(*source), canonical);
    // The canonical text has to parse back to an equal source, so writing a source out loses
    // nothing.
    QCOMPARE(ParsePriceSource(canonical), source);
}

// Texts that ParsePriceSource turns down, with the sentence it gives as the reason. A text with an
// unknown name gets the list of known sources; one with a known name gets advice for that source.
void PriceFeedTest::sourceRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");

    const QString name =
        QStringLiteral("Name the prices' source: energy-charts:ZONE, nordpool:AREA:CURRENCY, "
                       "energidataservice:AREA, octopus:PRODUCT:REGION or json:URL.");
    QTest::newRow("empty") << "" << name;
    QTest::newRow("unknown") << "epex:DE" << name;
    QTest::newRow("no zone") << "energy-charts:"
                             << "energy-charts takes a bidding zone: energy-charts:DE-LU.";
    QTest::newRow("nordpool without currency")
        << "nordpool:SE3"
        << "nordpool takes an area and a currency: nordpool:SE3:SEK.";
    QTest::newRow("energidataservice in SEK")
        << "energidataservice:DK1:SEK"
        << "energidataservice takes an area and optionally DKK or EUR: energidataservice:DK1.";
    // Z is a letter, but the regions end at P.
    QTest::newRow("octopus region Z")
        << "octopus:AGILE:Z"
        << "octopus takes a product and a region letter A to P: octopus:AGILE-24-10-01:C.";
    QTest::newRow("base of another scheme")
        << "energy-charts:DE-LU@file:///etc"
        << "After @ comes an http:// or https:// address without a query, such as "
           "http://127.0.0.1:8080.";
    QTest::newRow("base with a query")
        << "energy-charts:DE-LU@http://127.0.0.1:1/?x=1"
        << "After @ comes an http:// or https:// address without a query, such as "
           "http://127.0.0.1:8080.";
    // The space right after the colon leaves the address empty; start=t:s is not taken for one.
    QTest::newRow("json without URL")
        << "json: start=t:s"
        << "A json source starts with its http:// or https:// address.";
    QTest::newRow("json without unit")
        << "json:https://p.example/ start=t:s value=v currency=EUR"
        << "A json source needs start=, value=, unit= and currency=.";
    // The required keys are missing as well, yet the reason names the unknown one, so the words
    // are judged before the check for what is missing.
    QTest::newRow("json, unknown key") << "json:https://p.example/ colour=red"
                                       << "A json source has no key \"colour\".";
    QTest::newRow("json, a key twice") << "json:https://p.example/ value=a value=b"
                                       << "\"value=b\" is no KEY=VALUE of a json source, or its "
                                          "key is given twice.";
    QTest::newRow("json, a time form unknown")
        << "json:https://p.example/ start=t:days"
        << "\"t:days\" is not a value the json source's start takes.";
    // Both keys would settle the length of a slot and could disagree. The other required keys are
    // given, so this clash is the cause.
    QTest::newRow("json, end and minutes")
        << "json:https://p.example/ start=t:s end=e:s minutes=15 value=v unit=kWh currency=EUR"
        << "A json source takes end= or minutes=, not both.";
    QTest::newRow("json, a zone unknown")
        << "json:https://p.example/ zone=Europe/Atlantis"
        << "\"Europe/Atlantis\" is not a value the json source's zone takes.";
    // A text shaped like a path gets the same refusal as a zone that does not exist.
    QTest::newRow("json, a zone that is a path")
        << "json:https://p.example/ zone=../../etc/passwd"
        << "\"../../etc/passwd\" is not a value the json source's zone takes.";
    // The text has 2023 characters. Its length is judged before its keys, whose absence would
    // otherwise be the reason.
    QTest::newRow("too long") << "json:https://p.example/" + QString(2000, u'x')
                              << "The price source is too long.";
}

void PriceFeedTest::sourceRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, why);
    QString reason;
    QCOMPARE(ParsePriceSource(text, &reason), std::nullopt);
    QCOMPARE(reason, why);
}

// The change column names an edit that dayRefused makes to the parsed slots before it checks them;
// an empty text leaves them as they are.
void PriceFeedTest::dayRefused_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("why");

    const QDate june(2026, 6, 15);
    // The slots of 16 June are picked from prices for 15 June, which leaves an empty list.
    QTest::newRow("no prices") << "energy-charts-normal.json" << june.addDays(1) << "of-day"
                               << "There are no prices for 2026-06-16.";
    // The autumn fixture starts at 22:00 UTC on 24 October, the very moment at which that day ends
    // in Berlin.
    QTest::newRow("the autumn day's prices for the day before")
        << "energy-charts-autumn.json" << QDate(2026, 10, 24) << ""
        << "The prices do not cover all of 2026-10-24.";
    // Four quarters less than 100 leave 96 slots, the full count of a normal day. Coverage must
    // therefore follow the real length of the day and not a fixed number of slots.
    QTest::newRow("the autumn day short of its last hour")
        << "energy-charts-autumn.json" << QDate(2026, 10, 25) << "drop-last-4"
        << "The prices do not cover all of 2026-10-25.";
    // Slot 10 starts 10 × 15 = 150 minutes after local midnight, at 02:30.
    QTest::newRow("a gap") << "nordpool-normal.json" << june << "drop-10"
                           << "The prices for 2026-06-15 have a gap at 02:30.";
    QTest::newRow("an overlap") << "nordpool-normal.json" << june << "duplicate-10"
                                << "Two prices for 2026-06-15 overlap at 02:30.";
    QTest::newRow("a gap filled by a longer slot")
        << "energy-charts-normal.json" << june << "drop-10"
        << "The prices for 2026-06-15 hold for "
           "different lengths of time.";
    QTest::newRow("not a number") << "nordpool-normal.json" << june << "nan-5"
                                  << "A price for 2026-06-15 is no number.";
    QTest::newRow("another currency") << "nordpool-normal.json" << june << "currency-5"
                                      << "The prices for 2026-06-15 mix currencies, units or VAT.";
    // The edit shortens the first slot alone, which also leaves a gap behind it and unequal
    // lengths. The expected reason means that the length is judged before either of those.
    QTest::newRow("five-minute prices")
        << "nordpool-normal.json" << june << "five"
        << "The prices for 2026-06-15 hold for 5 minutes each; 15, 30 or 60 are taken.";
}

void PriceFeedTest::dayRefused()
{
    QFETCH(QString, fixture);
    QFETCH(QDate, day);
    QFETCH(QString, change);
    QFETCH(QString, why);
    // The fixture's name decides which source reads it, so a new fixture for another source needs
    // a case of its own here.
    const QString source = fixture.startsWith(u"nordpool") ? QString::fromLatin1(NordPool)
                                                           : QString::fromLatin1(EnergyCharts);
    QByteArray body = Fixture(fixture);
    if (change == u"drop-10" && fixture.startsWith(u"energy-charts")) {
        // Drop the eleventh time and price from the parallel arrays.
        const PriceAnswer all = Read(source, body);
        QList<PriceSlot> prices = all.prices;
        prices.removeAt(10);
        // Slot 9 now runs from 02:15 to 02:45. The day has no gap any more, so the 30 minutes
        // among slots of 15 are what the check has to notice.
        prices[9].end = prices[10].start;
        QCOMPARE(CheckPriceDay(prices, day, Berlin), why);
        return;
    }
    const PriceAnswer answer = Read(source, body);
    QCOMPARE(answer.outcome, PriceAnswer::Outcome::Slots);
    QList<PriceSlot> prices = answer.prices;
    if (change == u"of-day") {
        prices = SlotsOfDay(prices, day, Berlin);
    } else if (change == u"drop-last-4") {
        prices.resize(prices.size() - 4);
    } else if (change == u"drop-10") {
        prices.removeAt(10);
    } else if (change == u"duplicate-10") {
        prices.insert(10, prices[10]);
    } else if (change == u"nan-5") {
        // The value of a slot is plain text, so CheckPriceDay has to test it again even though
        // ReadPriceAnswer refuses such prices.
        prices[5].value = QStringLiteral("NaN");
    } else if (change == u"currency-5") {
        // The NordPool source asks for SEK, so a single slot in EUR is enough to mix currencies.
        prices[5].currency = QStringLiteral("EUR");
    } else if (change == u"five") {
        prices[0].end = prices[0].start.addSecs(300);
    }
    QCOMPARE(CheckPriceDay(prices, day, Berlin), why);
}

// A server may give one day's figures again under the next day's times. The fixture holds two such
// days of 96 slots each, 192 in all.
void PriceFeedTest::repeatedDay()
{
    const PriceAnswer answer =
        Read(QString::fromLatin1(EnergyCharts), Fixture("energy-charts-repeated.json"));
    QCOMPARE(answer.prices.size(), 192);
    const QDate today(2026, 6, 15);
    const QList<PriceSlot> first = SlotsOfDay(answer.prices, today, Berlin);
    const QList<PriceSlot> second = SlotsOfDay(answer.prices, today.addDays(1), Berlin);
    // The second day is whole and well formed, so CheckPriceDay accepts it. The comparison with
    // the day before is what finds the repeat.
    QCOMPARE(CheckPriceDay(second, today.addDays(1), Berlin), std::nullopt);
    QCOMPARE(CheckNotRepeated(second, first),
        QStringLiteral("The new prices repeat the day before's figure for figure: the server "
                       "likely gave the same day twice."));
    QList<PriceSlot> changed = second;
    // One different figure is enough to count as new prices. It sits in the last of the 96 slots,
    // so a comparison that stops early would miss it.
    changed[95].value = QStringLiteral("1");
    QCOMPARE(CheckNotRepeated(changed, first), std::nullopt);
}

// The class with Q_OBJECT is declared in a .cpp file, so the .moc file made from it has to be
// included after the class.
TOLVANE_CORE_TEST_MAIN(PriceFeedTest)
#include "PriceFeedTest.moc"
