/*
 * Checks the tariff language from typed text to computed price. ParseTariff must turn accepted
 * text into an exact Tariff, which TariffText writes in one canonical form that parses back to the
 * same value, and must refuse other text with an exact message for the user. The remaining tables
 * take parsed tariffs to a minute of the day, for fixed and for market prices, and check how
 * amounts are rounded to text. Prices are integers in millionths of the currency unit, times are
 * minutes since midnight, and VAT is in hundredths of a percent.
 */
#include "support/TestMain.h"

#include "config/Tariff.h"

namespace {

// Without a start the range fields keep their defaults, which is how the price for the rest of the
// day is expected. A to given without a from is ignored.
TariffRate Rate(qint64 micro, int from = -1, int to = -1)
{
    TariffRate rate;
    rate.microPerKwh = micro;
    if (from >= 0) {
        rate.fromMinute = from;
        rate.toMinute = to;
    }
    return rate;
}

// Leaves the market fields at their defaults, so a fixed-price row also checks that the parser did
// not set them.
Tariff Make(const QString& currency, QList<TariffRate> rates, qint64 feeMicro = 0)
{
    return Tariff{currency, std::move(rates), feeMicro};
}

// The fee comes last here but third in Tariff, since few rows need one. The rates hold the charges
// added to the market price, with 0 for none.
Tariff Market(const QString& currency, QList<TariffRate> charges, int vatBasisPoints = 0,
    bool floorAtZero = false, qint64 feeMicro = 0)
{
    return Tariff{currency, std::move(charges), feeMicro, true, vatBasisPoints, floorAtZero};
}

// Minutes in an hour: 23 * H is 1380, the minute at which 23:00 starts.
constexpr int H = 60;

} // namespace

class TariffTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void priceByMinute_data();
    void priceByMinute();
    void money_data();
    void money();
    void marketPrice_data();
    void marketPrice();
};

// Each row gives the text typed, the value it must parse to and the form TariffText must write.
// The two texts differ wherever the parser is lenient about case, spacing, order or trailing
// zeros.
void TariffTest::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tariff>("tariff");
    QTest::addColumn<QString>("canonical");

    // The locale given is German: its currency is the euro.
    QTest::newRow("a price alone, the locale's currency")
        << "0.30" << Make("EUR", {Rate(300000)}) << "EUR 0.30";
    QTest::newRow("with a code") << "CHF 0.3" << Make("CHF", {Rate(300000)}) << "CHF 0.30";
    // Six decimals are the finest step a price can hold: 0.123456 is exactly 123456 millionths.
    QTest::newRow("code in small letters, six decimals")
        << " usd 0.123456 " << Make("USD", {Rate(123456)}) << "USD 0.123456";
    // The start, 1380, is greater than the end, 420. That order is what marks a range across
    // midnight, and it is kept as typed.
    QTest::newRow("night range across midnight")
        << "EUR 0.12 23:00-07:00, 0.30" << Make("EUR", {Rate(120000, 23 * H, 7 * H), Rate(300000)})
        << "EUR 0.12 23:00-07:00, 0.30";
    QTest::newRow("two ranges and a fee")
        << "EUR 0.12 23:00-07:00, 0.22 12:00-14:00, 0.30 + 9.90/month"
        << Make("EUR", {Rate(120000, 23 * H, 7 * H), Rate(220000, 12 * H, 14 * H), Rate(300000)},
               9900000)
        << "EUR 0.12 23:00-07:00, 0.22 12:00-14:00, 0.30 + 9.90/month";
    // The prices keep the order in which they were typed, even with the one for the rest of the
    // day first. Only the spelling is normalised: 1:30, minute 90, becomes 01:30 and 9.9 becomes
    // 9.90.
    QTest::newRow("the rest first, tight spacing")
        << "0.30,0.12 1:30 - 6:00 +9.9 / Month"
        << Make("EUR", {Rate(300000), Rate(120000, 90, 6 * H)}, 9900000)
        << "EUR 0.30, 0.12 01:30-06:00 + 9.90/month";
    // An end equal to the next start is no overlap, since the end is not part of the range. An end
    // of 00:00 is stored as 0 and means the midnight that closes the day.
    QTest::newRow("ranges that touch")
        << "0.1 00:00-12:00, 0.2 12:00-00:00, 0.3"
        << Make("EUR", {Rate(100000, 0, 12 * H), Rate(200000, 12 * H, 0), Rate(300000)})
        << "EUR 0.10 00:00-12:00, 0.20 12:00-00:00, 0.30";
    QTest::newRow("free") << "0" << Make("EUR", {Rate(0)}) << "EUR 0.00";

    QTest::newRow("the market price alone")
        << "EUR market" << Market("EUR", {Rate(0)}) << "EUR market";
    // A charge of 0 is the same as none, so the canonical text leaves it out.
    QTest::newRow("market, the locale's currency, zero charges dropped")
        << "Market + 0" << Market("EUR", {Rate(0)}) << "EUR market";
    // 19% is stored as 1900 and the fee of 9.90 as 9900000. Three parts start with a plus, and the
    // percent sign and /month tell VAT and fee from the charge.
    QTest::newRow("market with charges, VAT and a fee")
        << "EUR market + 0.15 + 19% + 9.90/month"
        << Market("EUR", {Rate(150000)}, 1900, false, 9900000)
        << "EUR market + 0.15 + 19% + 9.90/month";
    QTest::newRow("market charges by zone")
        << "EUR market + 0.08 23:00-07:00, market + 0.15 + 19%"
        << Market("EUR", {Rate(80000, 23 * H, 7 * H), Rate(150000)}, 1900)
        << "EUR market + 0.08 23:00-07:00, market + 0.15 + 19%";
    // The endings may be typed in any order, but are written as VAT, floor, fee. The first zone
    // has no charge, so it is written as market with its range alone.
    QTest::newRow("market endings in any order, tight, floor")
        << "sek MARKET 22:00-06:00,market+0.5 +9.9/month min 0 +25.5 %"
        << Market("SEK", {Rate(0, 22 * H, 6 * H), Rate(500000)}, 2550, true, 9900000)
        << "SEK market 22:00-06:00, market + 0.50 + 25.5% min 0 + 9.90/month";
    // Market has no parameter for hourly, so a lambda called on the spot sets it. In the canonical
    // text it follows the VAT and comes before the fee.
    QTest::newRow("market billed by the hour, among the endings")
        << "EUR market + 0.15 hourly + 19% + 9.90/month" <<
        [] {
            Tariff tariff = Market("EUR", {Rate(150000)}, 1900, false, 9900000);
            tariff.hourly = true;
            return tariff;
        }()
        << "EUR market + 0.15 + 19% hourly + 9.90/month";
    QTest::newRow("market, VAT with two decimals, floor written 0.00")
        << "CHF market + 0.1 + 8.25% min 0.00" << Market("CHF", {Rate(100000)}, 825, true)
        << "CHF market + 0.10 + 8.25% min 0";
}

void TariffTest::accepted()
{
    QFETCH(QString, text);
    QFETCH(Tariff, tariff);
    QFETCH(QString, canonical);
    // Starts with text in it, so the check below proves that a successful parse clears the reason.
    QString why = QStringLiteral("stale");
    const std::optional<Tariff> parsed = ParseTariff(text, &why, QLocale(QLocale::German));
    // Ends the test before an empty optional is dereferenced, and shows the reason the parser
    // gave.
    QVERIFY2(parsed, qPrintable(why));
    QCOMPARE(*parsed, tariff);
    QVERIFY(why.isEmpty());
    QCOMPARE(TariffText(*parsed), canonical);
    // What is kept reads back as itself, whatever the locale.
    QCOMPARE(ParseTariff(canonical, nullptr, QLocale::c()), parsed);
}

// The whole message is compared, so a change of wording in the parser must be made here too. The
// locale is a column because a missing currency is an error only where the locale names none.
void TariffTest::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("why");

    const QLocale german(QLocale::German);
    QTest::newRow("empty") << "  " << german
                           << "Type a price per kWh, such as 0.30 or EUR 0.12 23:00-07:00, 0.30.";
    QTest::newRow("a code alone")
        << "EUR" << german << "Type a price per kWh, such as 0.30 or EUR 0.12 23:00-07:00, 0.30.";
    QTest::newRow("no currency in the locale")
        << "0.30" << QLocale::c()
        << "The language settings name no currency: write its code first, such as EUR 0.30.";
    QTest::newRow("a symbol") << "€0.30" << german
                              << "Write the currency as its three-letter code, such as EUR 0.30.";
    // A comma separates prices, so this could also be read as 0 and 30. It must get the advice
    // about the decimal point and not the one about two prices without a range.
    QTest::newRow("decimal comma")
        << "EUR 0,30" << german
        << "Write prices with a decimal point, such as 0.30: a comma separates one price from the "
           "next.";
    QTest::newRow("negative") << "-0.30" << german << "A price per kWh cannot be below 0.";
    // With no code before it the word is judged as a currency. In the next row EUR has been read
    // already, so the word is judged as a price and quoted.
    QTest::newRow("not a number")
        << "cheap" << german << "Write the currency as its three-letter code, such as EUR 0.30.";
    QTest::newRow("word for a price")
        << "EUR abc" << german
        << "A price per kWh is a number with a decimal point, such as 0.30 (not \"abc\").";
    // A seventh decimal would be lost in millionths, so it is refused and not rounded.
    QTest::newRow("seven decimals")
        << "0.1234567" << german << "A price per kWh has at most six decimals.";
    // The limit itself is allowed by the message, so the row goes just above it.
    QTest::newRow("too dear") << "1000.01" << german << "A price per kWh can be at most 1000.";
    // Together with the next row: exactly one price must go without a range, so that every minute
    // has one price.
    QTest::newRow("no price for the rest")
        << "0.12 23:00-07:00" << german
        << "Add a price without a time range for the rest of the day, such as \", 0.30\".";
    QTest::newRow("two prices for the rest")
        << "0.12, 0.30" << german << "Only one price may go without a time range.";
    // The shared hour, 06:00 to 07:00, lies after midnight. Comparing starts and ends as plain
    // numbers, 1380 to 420, would miss it.
    QTest::newRow("overlap across midnight") << "0.12 23:00-07:00, 0.20 06:00-08:00, 0.30" << german
                                             << "The ranges 23:00-07:00 and 06:00-08:00 overlap.";
    // Here the overlap lies before midnight, in the other part of the wrapped range.
    QTest::newRow("one inside another") << "0.12 22:00-06:00, 0.20 23:00-23:30, 0.30" << german
                                        << "The ranges 22:00-06:00 and 23:00-23:30 overlap.";
    // Equal times are not taken to mean a whole day.
    QTest::newRow("empty range") << "0.12 07:00-07:00, 0.30" << german
                                 << "The range 07:00-07:00 is empty: give it different start and "
                                    "end.";
    // A range that ends at midnight is written with 00:00, as in the accepted row of ranges that
    // touch.
    QTest::newRow("hour 24") << "0.12 23:00-24:00, 0.30" << german
                             << "A time range runs between clock times from 00:00 to 23:59, such "
                                "as 23:00-07:00.";
    QTest::newRow("12-hour clock")
        << "0.12 11pm-7am, 0.30" << german
        << "A time range runs between clock times from 00:00 to 23:59, such as 23:00-07:00.";
    QTest::newRow("trailing comma")
        << "0.12 23:00-07:00, 0.30," << german << "A comma must be followed by a price.";
    QTest::newRow("fee without period")
        << "0.30 + 9.90" << german << "A monthly fee is written at the end as + 9.90/month.";
    QTest::newRow("fee per year") << "0.30 + 99/year" << german
                                  << "A monthly fee is written at the end as + 9.90/month.";
    QTest::newRow("fee in words") << "0.30 + 9.90 per month" << german
                                  << "A monthly fee is written at the end as + 9.90/month.";
    QTest::newRow("negative fee") << "0.30 + -9.90/month" << german
                                  << "The monthly fee cannot be below 0.";

    // A market price anywhere makes the whole text a market tariff, so the fixed price is the part
    // quoted, although it comes first.
    QTest::newRow("market mixed with a fixed price")
        << "EUR 0.12 23:00-07:00, market" << german
        << "In a market tariff each price is market, with optional charges per kWh and a time "
           "range, such as market + 0.08 23:00-07:00 (not \"0.12 23:00-07:00\").";
    // Charges can only be added, so a minus makes the whole part unreadable. The quoted text
    // leaves out the currency code.
    QTest::newRow("market minus charges")
        << "EUR market - 0.02" << german
        << "In a market tariff each price is market, with optional charges per kWh and a time "
           "range, such as market + 0.08 23:00-07:00 (not \"market - 0.02\").";
    QTest::newRow("market with negative charges")
        << "EUR market + -0.02" << german << "Charges per kWh cannot be below 0.";
    QTest::newRow("market VAT in words") << "EUR market + 0.15 + nineteen%" << german
                                         << "VAT is written at the end as + 19% or + 7.7%.";
    QTest::newRow("market VAT over 100")
        << "EUR market + 150%" << german << "VAT can be at most 100%.";
    // VAT is kept in hundredths of a percent, and 7.125% would need 712.5 of them.
    QTest::newRow("market VAT with three decimals")
        << "EUR market + 7.125%" << german << "VAT is written at the end as + 19% or + 7.7%.";
    QTest::newRow("a floor other than zero")
        << "EUR market min 0.05" << german << "The only floor is zero: min 0.";
    QTest::newRow("market fee per year") << "EUR market + 99/year" << german
                                         << "A monthly fee is written at the end as + 9.90/month.";
    // The rules for ranges are the same as for fixed prices, and so are the messages: this one
    // still suggests 0.30.
    QTest::newRow("market, no rest of the day")
        << "EUR market + 0.08 23:00-07:00" << german
        << "Add a price without a time range for the rest of the day, such as \", 0.30\".";
    QTest::newRow("market twice without range")
        << "EUR market, market + 0.1" << german << "Only one price may go without a time range.";
    QTest::newRow("market ranges overlap")
        << "EUR market 23:00-07:00, market + 0.1 06:00-08:00, market" << german
        << "The ranges 23:00-07:00 and 06:00-08:00 overlap.";
    QTest::newRow("market, a symbol") << "€ market" << german
                                      << "Write the currency as its three-letter code, such as "
                                         "EUR 0.30.";
    QTest::newRow("market, no currency in the locale")
        << "market" << QLocale::c()
        << "The language settings name no currency: write its code first, such as EUR 0.30.";
    QTest::newRow("market, decimal comma")
        << "EUR market + 0,15" << german
        << "Write prices with a decimal point, such as 0.30: a comma separates one price from the "
           "next.";
    QTest::newRow("market, trailing comma")
        << "EUR market," << german << "A comma must be followed by a price.";
}

void TariffTest::refused()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(QString, why);
    QString reason;
    // An empty optional is the only sign of refusal; the reason is checked separately.
    QCOMPARE(ParseTariff(text, &reason, locale), std::nullopt);
    QCOMPARE(reason, why);
}

void TariffTest::priceByMinute_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<qint64>("micro");

    // EUR 0.12 23:00-07:00, 0.22 12:00-14:00, 0.30: a range holds from its
    // first minute up to, not including, its last.
    QTest::newRow("22:59") << 22 * H + 59 << qint64(300000);
    // The range wraps, so it holds from minute 1380 on and also below 420: minute 0 is inside,
    // minute 420 is not.
    QTest::newRow("23:00") << 23 * H << qint64(120000);
    QTest::newRow("00:00") << 0 << qint64(120000);
    QTest::newRow("06:59") << 6 * H + 59 << qint64(120000);
    QTest::newRow("07:00") << 7 * H << qint64(300000);
    QTest::newRow("12:00") << 12 * H << qint64(220000);
    QTest::newRow("14:00") << 14 * H << qint64(300000);
}

void TariffTest::priceByMinute()
{
    QFETCH(int, minute);
    QFETCH(qint64, micro);
    // The text names its currency, so the result does not depend on the locale used when none is
    // passed.
    const std::optional<Tariff> tariff =
        ParseTariff(QStringLiteral("EUR 0.12 23:00-07:00, 0.22 12:00-14:00, 0.30"));
    QVERIFY(tariff);
    QCOMPARE(tariff->MicroPerKwhAt(minute), micro);
}

// Amounts are in billionths of the currency unit, so a cent is 10,000,000 and half a cent
// 5,000,000. Halves go away from zero on both sides: 12.345 gives 12.35, and minus half a cent
// gives -0.01.
void TariffTest::money_data()
{
    QTest::addColumn<qint64>("nanos");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0.00";
    QTest::newRow("half a cent rounds up") << qint64(5'000'000) << "0.01";
    QTest::newRow("just below half") << qint64(4'999'999) << "0.00";
    QTest::newRow("euros") << qint64(12'345'000'000) << "12.35";
    QTest::newRow("negative half a cent") << qint64(-5'000'000) << "-0.01";
}

void TariffTest::money()
{
    QFETCH(qint64, nanos);
    QFETCH(QString, text);
    QCOMPARE(MoneyText(nanos), text);
}

void TariffTest::marketPrice_data()
{
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<int>("minute");
    QTest::addColumn<qint64>("market");
    QTest::addColumn<bool>("marketVatIncluded");
    QTest::addColumn<qint64>("total");

    const QString zones = QStringLiteral("EUR market + 0.08 23:00-07:00, market + 0.15 + 19%");
    QTest::newRow("market alone") << "EUR market" << 0 << qint64(85320) << false << qint64(85320);
    // (85320 + 150000) x 1.19 is 280030.8, which rounds to 280031.
    QTest::newRow("charges and VAT: (0.08532 + 0.15) x 1.19")
        << "EUR market + 0.15 + 19%" << 12 * H << qint64(85320) << false << qint64(280031);
    // The charge is chosen by the minute: (85320 + 80000) x 1.19 is 196730.8. At 07:00, in the
    // next row, the night range has ended and the day charge applies.
    QTest::newRow("night charges") << zones << 23 * H << qint64(85320) << false << qint64(196731);
    QTest::newRow("day charges") << zones << 7 * H << qint64(85320) << false << qint64(280031);
    // Only the charge is taxed: 20000 x 1.05 is 21000, and 241505 is added unchanged. Taxing the
    // sum would count the VAT on the market price twice.
    QTest::newRow("VAT already in the market price: on the charges alone")
        << "GBP market + 0.02 + 5%" << 0 << qint64(241505) << true << qint64(262505);
    // VAT applies below zero too: (-200000 + 150000) x 1.19 is -59500.
    QTest::newRow("negative market price")
        << zones << 12 * H << qint64(-200000) << false << qint64(-59500);
    // The same sum as in the row above, but min 0 raises the result to 0.
    QTest::newRow("negative, floored at zero")
        << "EUR market + 0.15 + 19% min 0" << 12 * H << qint64(-200000) << false << qint64(0);
    // The market price is negative but the total is not: (-100000 + 150000) x 1.19. The floor
    // applies to the total, not to the market price.
    QTest::newRow("floor leaves a positive price alone")
        << "EUR market + 0.15 + 19% min 0" << 12 * H << qint64(-100000) << false << qint64(59500);
    // 2 x 1.25 is 2.5, exactly half. With the next row this fixes rounding away from zero, as for
    // money.
    QTest::newRow("half a micro rounds up")
        << "EUR market + 25%" << 0 << qint64(2) << false << qint64(3);
    QTest::newRow("half a micro below zero rounds down")
        << "EUR market + 25%" << 0 << qint64(-2) << false << qint64(-3);
    QTest::newRow("one rounding for the sum: 1.5 + 1.5 is 3, not 2 + 2")
        << "EUR market + 0.000001 + 50%" << 0 << qint64(1) << false << qint64(3);
}

void TariffTest::marketPrice()
{
    QFETCH(QString, tariff);
    QFETCH(int, minute);
    QFETCH(qint64, market);
    QFETCH(bool, marketVatIncluded);
    QFETCH(qint64, total);
    const std::optional<Tariff> parsed = ParseTariff(tariff);
    QVERIFY(parsed);
    // A fixed tariff would make the comparison below meaningless, so the kind is checked first.
    QVERIFY(parsed->market);
    QCOMPARE(parsed->MarketMicroPerKwhAt(minute, market, marketVatIncluded), total);
}

TOLVANE_CORE_TEST_MAIN(TariffTest)
#include "TariffTest.moc"
