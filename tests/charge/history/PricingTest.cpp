/*
 * Checks how charging sessions and monthly fees are priced, by turning short text stories into the
 * inputs and comparing the result with expected text. Tariff, feed and slot lines become dated
 * tariffs and kept market prices, and Story builds a session with its minute samples; both go into
 * PriceSession, whose parts, total and state are then compared. Sessions are also priced in two
 * steps, the first cost handed to the second call, which must end at the same or a completed cost.
 * Times in the stories are Berlin local time, so the time zone has to be set before a row is
 * built.
 */
#include "support/TestMain.h"

#include "charge/history/Pricing.h"

#include <QCoreApplication>

#include <ctime>

namespace {

// Europe/Berlin: CET is UTC+1, CEST UTC+2. In 2024 the clocks went from
// 02:00 to 03:00 on 31 March (01:00 UTC) and from 03:00 back to 02:00 on
// 27 October (01:00 UTC).
QDateTime Local(const QString& text)
{
    // The text is read in the process's time zone, so this gives the intended instant only after
    // initTestCase has set TZ. In winter "2024-01-10 22:30" becomes 21:30 UTC.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm")).toUTC();
}

// "2024-01-01 EUR 0.30" per line: the day a tariff holds from, and its text.
QList<DatedTariff> Tariffs(const QStringList& lines)
{
    QList<DatedTariff> tariffs;
    for (const QString& line : lines) {
        // The date takes 10 characters and a space follows, so the tariff's own text starts at
        // index 11, with its currency.
        const std::optional<Tariff> tariff = ParseTariff(line.mid(11), nullptr, QLocale::c());
        if (!tariff)
            qFatal("bad tariff in a story: %s", qPrintable(line));
        // The order of the lines is kept, and it matters: of two tariffs from the same day the
        // later in the list wins.
        tariffs.append({QDate::fromString(line.left(10), Qt::ISODate), *tariff});
    }
    return tariffs;
}

// The market's side of a story: "feed 2024-01-01 SOURCE" for a feed from a
// day, "slot 2024-01-10 22:00 60 85.32 MWh [vat] [SEK]" for a price from a
// local minute for so many minutes (EUR unless named). Other lines are
// tariffs.
KeptMarketPrices Market(const QStringList& lines)
{
    KeptMarketPrices market;
    for (const QString& line : lines) {
        const QStringList words = line.split(u' ');
        if (words[0] == QLatin1String("feed")) {
            // A feed line has to come before the slot lines, because a slot is filed under the
            // feeds read so far. A slot ahead of its feed would be dropped without a message.
            market.feeds.append({QDate::fromString(words[1], Qt::ISODate), words[2], {}});
        } else if (words[0] == QLatin1String("slot")) {
            PriceSlot slot;
            slot.start = Local(words[1] + u' ' + words[2]);
            slot.end = slot.start.addSecs(60 * words[3].toInt());
            slot.value = words[4];
            // The unit is dereferenced unchecked, so a story must use a word that
            // PriceUnitFromWord knows.
            slot.unit = *PriceUnitFromWord(words[5]);
            slot.vatIncluded = words.contains(QLatin1String("vat"));
            // A seventh word is either "vat" or a currency. "1 kWh SEK" gives SEK, while "23.8
            // cent vat" ends in the VAT mark and stays EUR. With both, the currency has to come
            // last.
            slot.currency = words.size() > 6 && words.last() != QLatin1String("vat")
                ? words.last()
                : QStringLiteral("EUR");
            // One feed in these stories: its slots under its source.
            for (const DatedPriceFeed& feed : std::as_const(market.feeds))
                market.bySource[feed.source].append(slot);
        }
    }
    return market;
}

// Picks the lines that Market passes over, so one list can hold a whole story and be given to
// both.
QStringList TariffLines(const QStringList& lines)
{
    QStringList tariffs;
    for (const QString& line : lines)
        if (!line.startsWith(QLatin1String("feed ")) && !line.startsWith(QLatin1String("slot ")))
            tariffs << line;
    return tariffs;
}

// A session from `start` with a sample each minute adding kwhPerMinute, and
// afterLastSample read after the last one.
std::pair<SessionRecord, QList<SampleRecord>> Story(
    const QDateTime& start, int minutes, double kwhPerMinute, double afterLastSample)
{
    SessionRecord session;
    session.id = 1;
    session.start = start;
    QList<SampleRecord> samples;
    for (int i = 0; i < minutes; ++i) {
        SampleRecord sample;
        sample.utc = start.addSecs(60 * i);
        // The energy is a running sum since the start, not the minute's own share: at 0.1 kWh a
        // minute the third sample holds 0.3.
        sample.energyKwh = kwhPerMinute * (i + 1);
        sample.meanKw = kwhPerMinute * 60;
        samples.append(sample);
    }
    session.energyKwh = kwhPerMinute * minutes + afterLastSample;
    // The last reading lies 20 seconds into the minute after the last sample, so afterLastSample
    // belongs to that extra minute. One sample at 06:59 puts the last reading at 07:00:20, where
    // the day rate already holds.
    session.lastReading = start.addSecs(60 * minutes + 20);
    session.end = session.lastReading;
    return {session, samples};
}

// "2024-01 0.30 6000": month, price and Wh of each part.
QString PartsText(const SessionCost& cost)
{
    // Parts are written in the order the cost holds them, so the expected texts check that order
    // too: by month, then by price, not by time. When the price falls from 0.30 to 0.20 at
    // midnight, 0.20 is still listed first.
    QStringList parts;
    for (const CostPart& part : cost.parts)
        parts << QStringLiteral("%1 %2 %3")
                     .arg(part.month.toString(QStringLiteral("yyyy-MM")),
                         MicroText(part.microPerKwh))
                     .arg(part.wh);
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills the table, and the slot without
// that ending runs once for each row.
class PricingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stories_data();
    void stories();
    void market_data();
    void market();
    void monthlyFee_data();
    void monthlyFee();
};

void PricingTest::initTestCase()
{
    // Qt Test runs this before the _data slots, which already convert local times through Local.
    // tzset makes the C library take up the new TZ value.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void PricingTest::stories_data()
{
    QTest::addColumn<QStringList>("tariffs");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("minutes"); // samples, one a minute from the start
    QTest::addColumn<double>("kwhPerMinute");
    QTest::addColumn<double>("afterLastSample"); // kWh read after the last minute
    QTest::addColumn<QString>("parts"); // empty: no cost
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("average");

    // The first price holds in its range, which runs across midnight; the last one, without a
    // range, holds for the rest of the day.
    const QStringList nightAndDay{"2024-01-01 EUR 0.12 23:00-07:00, 0.30"};
    QTest::newRow("inside one zone")
        << nightAndDay << Local("2024-01-10 10:00") << 60 << 0.1 << 0.0 << "2024-01 0.30 6000"
        << "1.80"
        << "0.300";
    // 30 minutes of 100 Wh fall on each side of 23:00: 3 kWh x 0.30 + 3 kWh x 0.12 = 1.26, and
    // 1.26 / 6 kWh = 0.210.
    QTest::newRow("across a zone boundary") << nightAndDay << Local("2024-01-10 22:30") << 60 << 0.1
                                            << 0.0 << "2024-01 0.12 3000; 2024-01 0.30 3000"
                                            << "1.26"
                                            << "0.210";
    QTest::newRow("across midnight, in a range across it")
        << nightAndDay << Local("2024-01-10 23:30") << 60 << 0.1 << 0.0 << "2024-01 0.12 6000"
        << "0.72"
        << "0.120";
    // 0.1 x 0.12 + 0.5 x 0.30 = 0.162, shown as 0.16. The average comes from the unrounded sum:
    // 0.162 / 0.6 = 0.270, where 0.16 / 0.6 would show 0.267.
    QTest::newRow("energy read after the last minute, in the minute of the last reading")
        << nightAndDay << Local("2024-01-10 06:59") << 1 << 0.1 << 0.5
        << "2024-01 0.12 100; 2024-01 0.30 500"
        << "0.16"
        << "0.270";
    // Rounding each minute by itself would give 3 x 33 = 99 Wh, but the meter's 99.9 Wh round to
    // 100.
    QTest::newRow("minutes of 33.3 Wh add up to the meter's whole Wh")
        << QStringList{"2024-01-01 EUR 1"} << Local("2024-01-10 10:00") << 3 << 0.0333 << 0.0
        << "2024-01 1.00 100"
        << "0.10"
        << "1.000";

    // An hour at 01:00 and one at 03:00 local: 02:00 is skipped.
    const QStringList byHour{"2024-01-01 EUR 0.10 02:00-03:00, 0.20 03:00-04:00, 0.30"};
    // The start is given in UTC: 00:00 UTC is 01:00 local, and an hour later it is already 03:00.
    // So 6 kWh cost 0.30 and 6 kWh cost 0.20, 3.00 together, and the 0.10 range gets no minute.
    QTest::newRow("spring change: the skipped hour is priced at no rate")
        << byHour << QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::UTC) << 120 << 0.1 << 0.0
        << "2024-03 0.20 6000; 2024-03 0.30 6000"
        << "3.00"
        << "0.250";
    // 02:00 to 03:00 local comes twice: both hours at its rate.
    QTest::newRow("autumn change: the hour shown twice is priced twice at its rate")
        << byHour << QDateTime(QDate(2024, 10, 27), QTime(0, 0), Qt::UTC) << 120 << 0.1 << 0.0
        << "2024-10 0.10 12000"
        << "1.20"
        << "0.100";

    QTest::newRow("across a tariff's start date")
        << QStringList{"2024-01-01 EUR 0.30", "2024-01-11 EUR 0.20"} << Local("2024-01-10 23:30")
        << 60 << 0.1 << 0.0 << "2024-01 0.20 3000; 2024-01 0.30 3000"
        << "1.50"
        << "0.250";
    QTest::newRow("a later tariff of the same day wins")
        << QStringList{"2024-01-01 EUR 0.30", "2024-01-01 EUR 0.25"} << Local("2024-01-10 10:00")
        << 10 << 0.1 << 0.0 << "2024-01 0.25 1000"
        << "0.25"
        << "0.250";
    // The price is the same on both sides, yet there are two parts, since a part belongs to one
    // month. The month is the local one: in UTC this session runs from 22:30 to 23:30 and would
    // lie wholly in January.
    QTest::newRow("across a month boundary: each month its minutes")
        << QStringList{"2024-01-01 EUR 0.30"} << Local("2024-01-31 23:30") << 60 << 0.1 << 0.0
        << "2024-01 0.30 3000; 2024-02 0.30 3000"
        << "1.80"
        << "0.300";

    // An empty total stands for no cost at all, which is not the same as a cost of 0.00.
    QTest::newRow("no tariff") << QStringList{} << Local("2024-01-10 10:00") << 60 << 0.1 << 0.0
                               << ""
                               << ""
                               << "";
    QTest::newRow("before the first tariff")
        << QStringList{"2024-02-01 EUR 0.30"} << Local("2024-01-10 10:00") << 60 << 0.1 << 0.0 << ""
        << ""
        << "";
    // Half of the minutes do have a tariff, but a session that is only partly covered gets no cost
    // rather than a partial one.
    QTest::newRow("begun before the first tariff")
        << QStringList{"2024-01-11 EUR 0.30"} << Local("2024-01-10 23:30") << 60 << 0.1 << 0.0 << ""
        << ""
        << "";
    // A cost has a single currency, so amounts in EUR and CHF cannot share one, even at equal
    // numbers.
    QTest::newRow("across a change of currency")
        << QStringList{"2024-01-01 EUR 0.30", "2024-01-11 CHF 0.30"} << Local("2024-01-10 23:30")
        << 60 << 0.1 << 0.0 << ""
        << ""
        << "";
    // Here a cost exists, with no parts and a total of 0.00. The average is empty because there is
    // no energy to divide by.
    QTest::newRow("nothing flowed, a tariff in force")
        << nightAndDay << Local("2024-01-10 10:00") << 0 << 0.0 << 0.0 << ""
        << "0.00"
        << "";
}

// Prices each story in one go, then checks the split by month, then prices it again in two halves.
// Rows without a cost end after the first check.
void PricingTest::stories()
{
    QFETCH(QStringList, tariffs);
    QFETCH(QDateTime, start);
    QFETCH(int, minutes);
    QFETCH(double, kwhPerMinute);
    QFETCH(double, afterLastSample);
    QFETCH(QString, parts);
    QFETCH(QString, total);
    QFETCH(QString, average);

    const auto [session, samples] = Story(start, minutes, kwhPerMinute, afterLastSample);

    const std::optional<SessionCost> cost = PriceSession(session, samples, Tariffs(tariffs));
    if (total.isEmpty()) {
        QVERIFY2(!cost, cost ? qPrintable(PartsText(*cost)) : "");
        return;
    }
    QVERIFY(cost);
    QCOMPARE(PartsText(*cost), parts);
    QCOMPARE(MoneyText(cost->Total()), total);
    QCOMPARE(AveragePriceText(cost->Total(), cost->Wh()), average);
    // No energy may be lost or added by the split into minutes: the parts' sum is the meter's
    // energy rounded to whole Wh.
    QCOMPARE(cost->Wh(), qRound64(session.energyKwh * 1000));
    // The months' shares add up to the whole.
    QList<QDate> months;
    for (const CostPart& part : cost->parts)
        if (!months.contains(part.month))
            months.append(part.month);
    // Compared unrounded, so a share that is off by less than a cent still fails.
    Nanos shares = 0;
    qint64 wh = 0;
    for (const QDate& month : months) {
        shares += cost->TotalIn(month);
        wh += cost->WhIn(month);
    }
    QCOMPARE(shares, cost->Total());
    QCOMPARE(wh, cost->Wh());

    // Priced as a running session is, its first half kept: the same cost,
    // and the second pricing looks at the later minutes alone.
    const int kept = minutes / 2;
    // The session as it stood halfway: its energy is the running sum in the last kept sample, or 0
    // when nothing is kept, as with stories of 0 or 1 minutes.
    SessionRecord firstHalf = session;
    firstHalf.energyKwh = kept > 0 ? *samples[kept - 1].energyKwh : 0;
    std::optional<SessionCost> through =
        PriceSession(firstHalf, samples.mid(0, kept), Tariffs(tariffs));
    if (!through)
        return;
    // A cost with an empty pricedTo counts as whole and is handed back as it is, as market()
    // checks at its end. Setting the end of the kept minutes makes the next call go on from there:
    // 22:30 plus 30 kept minutes is 23:00.
    through->pricedTo = start.addSecs(60 * kept);
    const std::optional<SessionCost> again =
        PriceSession(session, samples, Tariffs(tariffs), &*through);
    QVERIFY(again);
    QCOMPARE(PartsText(*again), parts);
    int looked = 0;
    // Counts the minutes visited from pricedTo on. One more than the remaining samples is allowed,
    // for the minute of the last reading: 60 minutes with 30 kept may give 31.
    ForEachChargedMinute(
        session, samples, [&looked](const QDateTime&, qint64) { ++looked; }, through->pricedTo);
    QVERIFY2(looked <= minutes - kept + 1, qPrintable(QString::number(looked)));
}

void PricingTest::market_data()
{
    QTest::addColumn<QStringList>("lines"); // tariffs, feeds and slots
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("minutes"); // of 0.1 kWh each
    QTest::addColumn<QString>("parts"); // empty: no cost
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("pricedTo"); // local; empty: whole

    // Market prices are brought to a price per kWh before the charges are added: 100 per MWh is
    // 0.10, and 23.8 cent is 0.238.
    const QString feed = QStringLiteral("feed 2024-01-01 energy-charts:DE-LU");
    // (0.10 + 0.15) x 1.19 before 23:00, (0.05 + 0.08) x 1.19 after.
    QTest::newRow("priced by slots, charges by zone and VAT")
        << QStringList{"2024-01-01 EUR market + 0.08 23:00-07:00, market + 0.15 + 19%", feed,
               "slot 2024-01-10 22:00 60 100 MWh", "slot 2024-01-10 23:00 60 50 MWh"}
        << Local("2024-01-10 22:30") << 60 << "2024-01 0.1547 3000; 2024-01 0.2975 3000"
        << "1.36"
        << "";
    // VAT is added to the charges alone: 0.238 + 0.15 x 1.19.
    QTest::newRow("a price that includes VAT")
        << QStringList{"2024-01-01 EUR market + 0.15 + 19%", feed,
               "slot 2024-01-10 10:00 60 23.8 cent vat"}
        << Local("2024-01-10 10:00") << 10 << "2024-01 0.4165 1000"
        << "0.42"
        << "";
    // (-0.20 + 0.05) x 1.19 is below zero, so "min 0" lifts it to 0.00. The energy still appears
    // as a part of 1000 Wh.
    QTest::newRow("a negative price, floored at zero")
        << QStringList{"2024-01-01 EUR market + 0.05 + 19% min 0", feed,
               "slot 2024-01-10 10:00 60 -200 MWh"}
        << Local("2024-01-10 10:00") << 10 << "2024-01 0.00 1000"
        << "0.00"
        << "";
    // The same sum without "min 0" stays at -0.1785 per kWh, so the session's 1 kWh comes to
    // -0.18.
    QTest::newRow("a negative price without a floor")
        << QStringList{"2024-01-01 EUR market + 0.05 + 19%", feed,
               "slot 2024-01-10 10:00 60 -200 MWh"}
        << Local("2024-01-10 10:00") << 10 << "2024-01 -0.1785 1000"
        << "-0.18"
        << "";
    // The later minutes wait for their price, whatever is kept after them.
    QTest::newRow("a minute without a price: estimated, priced up to it")
        << QStringList{"2024-01-01 EUR market + 0.15 + 19%", feed,
               "slot 2024-01-10 10:00 5 100 MWh", "slot 2024-01-10 10:07 60 100 MWh"}
        << Local("2024-01-10 10:00") << 10 << "2024-01 0.2975 500"
        << "0.15"
        << "2024-01-10 10:05";
    // Billed by the hour: (0.10 + 0.20 + 0.30 + 0.40) / 4 for every minute.
    QTest::newRow("hourly: each minute at its hour's mean")
        << QStringList{"2024-01-01 EUR market hourly", feed, "slot 2024-01-10 10:00 15 100 MWh",
               "slot 2024-01-10 10:15 15 200 MWh", "slot 2024-01-10 10:30 15 300 MWh",
               "slot 2024-01-10 10:45 15 400 MWh"}
        << Local("2024-01-10 10:00") << 10 << "2024-01 0.25 1000"
        << "0.25"
        << "";
    // The ten minutes from 09:50 have their full hour and cost 0.10. The 10:00 hour has no prices,
    // so pricing stops at its start.
    QTest::newRow("hourly: the minutes of an hour not kept wait for it")
        << QStringList{"2024-01-01 EUR market hourly", feed, "slot 2024-01-10 09:00 15 100 MWh",
               "slot 2024-01-10 09:15 15 100 MWh", "slot 2024-01-10 09:30 15 100 MWh",
               "slot 2024-01-10 09:45 15 100 MWh"}
        << Local("2024-01-10 09:50") << 20 << "2024-01 0.10 1000"
        << "0.10"
        << "2024-01-10 10:00";
    // A feed is in force but has no prices, so the cost exists as an estimate: no parts, 0.00, and
    // priced up to the session's own start.
    QTest::newRow("no price kept yet") << QStringList{"2024-01-01 EUR market + 0.15 + 19%", feed}
                                       << Local("2024-01-10 10:00") << 10 << ""
                                       << "0.00"
                                       << "2024-01-10 10:00";
    // The price is not converted: a SEK price under a EUR tariff leaves the session without a
    // cost.
    QTest::newRow("a price in another currency")
        << QStringList{"2024-01-01 EUR market + 0.15", feed, "slot 2024-01-10 10:00 60 1 kWh SEK"}
        << Local("2024-01-10 10:00") << 10 << ""
        << ""
        << "";
    // The slot covers the session, but its feed holds only from February. That gives no cost, not
    // an estimate waiting for a price.
    QTest::newRow("no feed on its day")
        << QStringList{"2024-01-01 EUR market + 0.15", "feed 2024-02-01 energy-charts:DE-LU",
               "slot 2024-01-10 10:00 60 100 MWh"}
        << Local("2024-01-10 10:00") << 10 << ""
        << ""
        << "";
}

// Prices each story once. If the cost is estimated, the missing prices are added and pricing goes
// on from it, which must give a whole cost that a later tariff leaves alone.
void PricingTest::market()
{
    QFETCH(QStringList, lines);
    QFETCH(QDateTime, start);
    QFETCH(int, minutes);
    QFETCH(QString, parts);
    QFETCH(QString, total);
    QFETCH(QString, pricedTo);

    const auto [session, samples] = Story(start, minutes, 0.1, 0.0);
    const std::optional<SessionCost> cost =
        PriceSession(session, samples, Tariffs(TariffLines(lines)), nullptr, Market(lines));
    if (total.isEmpty()) {
        QVERIFY2(!cost, cost ? qPrintable(PartsText(*cost)) : "");
        return;
    }
    QVERIFY(cost);
    QCOMPARE(PartsText(*cost), parts);
    QCOMPARE(MoneyText(cost->Total()), total);
    QCOMPARE(cost->currency, QStringLiteral("EUR"));
    // The two go together: an estimated cost says how far it is priced, and a whole one has an
    // empty pricedTo.
    QCOMPARE(cost->estimated, !pricedTo.isEmpty());
    QCOMPARE(cost->pricedTo, pricedTo.isEmpty() ? QDateTime() : Local(pricedTo));
    // The source is named once a part has been priced from it; an estimate without parts leaves it
    // empty.
    QCOMPARE(cost->priceSource,
        cost->parts.isEmpty() ? QString() : QStringLiteral("energy-charts:DE-LU"));
    if (!cost->estimated) {
        QCOMPARE(cost->Wh(), minutes * 100);
        return;
    }
    // Its price kept later: priced on from where it stopped, then whole and
    // final, whatever tariff or feed comes after.
    KeptMarketPrices later = Market(lines);
    for (const DatedPriceFeed& feed : std::as_const(later.feeds)) {
        QList<PriceSlot>& prices = later.bySource[feed.source];
        // One hour from where pricing stopped is enough for the rest of these sessions, and in the
        // hourly row it fills the 10:00 hour that the mean needs.
        prices.append({cost->pricedTo, cost->pricedTo.addSecs(3600), QStringLiteral("100"),
            QStringLiteral("EUR"), false, PriceUnit::PerMwh});
        // The added slot can start before one already there: 10:05 is appended after 10:07, so the
        // list is put back in order of start.
        SortByStart(prices);
    }
    const std::optional<SessionCost> whole =
        PriceSession(session, samples, Tariffs(TariffLines(lines)), &*cost, later);
    QVERIFY(whole);
    QVERIFY(!whole->estimated);
    QCOMPARE(whole->pricedTo, QDateTime());
    QCOMPARE(whole->Wh(), minutes * 100);
    QCOMPARE(whole->priceSource, QStringLiteral("energy-charts:DE-LU"));
    // No market prices are passed and the tariff is far dearer, yet the result must equal the
    // earlier cost, since a whole cost is not priced again.
    QCOMPARE(PriceSession(session, samples, Tariffs({"2024-01-01 EUR 0.90"}), &*whole), whole);
}

void PricingTest::monthlyFee_data()
{
    QTest::addColumn<QStringList>("tariffs");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QString>("fee");

    QTest::newRow("a whole month")
        << QStringList{"2024-01-01 EUR 0.30 + 9.90/month"} << QDate(2024, 4, 1) << "9.90 EUR";
    // A fee is shared out by days: the 16th to the 30th are 15 of 30 days, so 9.90 x 15 / 30 =
    // 4.95.
    QTest::newRow("from the middle of a 30-day month")
        << QStringList{"2024-04-16 EUR 0.30 + 9.90/month"} << QDate(2024, 4, 1) << "4.95 EUR";
    // Each fee counts for its own half of the month: 6 x 15 / 30 + 12 x 15 / 30 = 3 + 6 = 9.00.
    QTest::newRow("a new fee from the 16th of a 30-day month")
        << QStringList{"2024-01-01 EUR 0.30 + 6/month", "2024-04-16 EUR 0.30 + 12/month"}
        << QDate(2024, 4, 1) << "9.00 EUR";
    // A tariff in force without a fee still gives an entry of 0.00, unlike a month with no tariff,
    // which gives none.
    QTest::newRow("a tariff without fee")
        << QStringList{"2024-01-01 EUR 0.30"} << QDate(2024, 4, 1) << "0.00 EUR";
    QTest::newRow("no tariff yet")
        << QStringList{"2024-05-01 EUR 0.30 + 9.90/month"} << QDate(2024, 4, 1) << "";
    // Fees of two currencies are owed apart, never added.
    QTest::newRow("a new currency from the 16th of a 30-day month")
        << QStringList{"2024-01-01 EUR 0.30 + 10/month", "2024-04-16 CHF 0.30 + 20/month"}
        << QDate(2024, 4, 1) << "5.00 EUR, 10.00 CHF";
}

// Joins the amounts owed, one per currency, into one text, so their order is checked as well. An
// empty list becomes the empty text expected when no tariff holds yet.
void PricingTest::monthlyFee()
{
    QFETCH(QStringList, tariffs);
    QFETCH(QDate, month);
    QFETCH(QString, fee);
    QStringList fees;
    for (const CurrencyAmount& owed : MonthlyFees(month, Tariffs(tariffs)))
        fees << MoneyText(owed.amount) + u' ' + owed.currency;
    QCOMPARE(fees.join(QStringLiteral(", ")), fee);
}

TOLVANE_CORE_TEST_MAIN(PricingTest)
#include "PricingTest.moc"
