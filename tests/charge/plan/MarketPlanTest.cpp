/*
 * Checks plans drawn from market prices that come in slots and may not yet be known up to the
 * deadline. A made-up feed is turned into prices per kWh by the tariff's charges and VAT, and
 * those go into the planner together with the deadline. Rows cover three outcomes: a plan in whole
 * slots, waiting for prices, and charging at once when waiting would miss the deadline. The last
 * test redraws a plan around a run already under way. Local time matters throughout, so the zone
 * is set first.
 */
#include "support/TestMain.h"

#include "charge/limits/StopTime.h"
#include "charge/plan/MarketPlan.h"

#include "PlanTexts.h"

#include <QCoreApplication>

#include <ctime>

namespace {

// A feed's EUR/MWh slots of `minutes` from `from` to `until` (local), 100
// but where "02:00-03:30=20 14:00-14:30=-10" says otherwise for the local
// time a slot begins at.
QList<PriceSlot> Feed(const QString& from, const QString& until, int minutes, const QString& prices)
{
    QList<PriceSlot> feed;
    // addSecs moves on in real time, so a day with a clock change gets its 92 or 100 quarter
    // hours, and a repeated hour appears twice.
    for (QDateTime at = Local(from); at < Local(until); at = at.addSecs(minutes * 60)) {
        QString value = QStringLiteral("100");
        const QString begins = Hhmm(at);
        // A later part overrides an earlier one where they overlap.
        for (const QString& part : prices.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList span = part.section(u'=', 0, 0).split(u'-');
            // Zero-padded times sort as text just as they do as times. The end is excluded, and a
            // span across midnight would match nothing, so it has to be given as two. The date
            // plays no part: a span applies to each day of the feed.
            if (begins >= span.value(0) && begins < span.value(1))
                value = part.section(u'=', 1);
        }
        feed.append(
            {at, at.addSecs(minutes * 60), value, QStringLiteral("EUR"), false, PriceUnit::PerMwh});
    }
    return feed;
}

std::optional<qint64> Micro(const QString& text)
{
    // Empty means the option is off, which differs from "0", where negative prices are charged.
    if (text.isEmpty())
        return std::nullopt;
    // Rounded, not cut: a product such as 0.03 × 1,000,000 may fall just short of the whole number
    // in binary.
    return qint64(std::llround(text.toDouble() * 1'000'000));
}

// Every run and every pause at least 15 minutes.
void CheckNoFlapping(const QList<PlanSlot>& runs, const QDateTime& now)
{
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // The run under way may have less left, never less planned.
        QVERIFY2(runs[i].from.secsTo(runs[i].to) >= PlanSlotFloorMinutes * 60 ||
                (i == 0 && runs[i].from <= now),
            qPrintable(Spans(runs)));
        if (i > 0)
            QVERIFY2(runs[i - 1].to.secsTo(runs[i].from) >= PlanSlotFloorMinutes * 60,
                qPrintable(Spans(runs)));
    }
}

} // namespace

// Europe/Berlin, as the plan's other tests: in 2026 the clocks go from 02:00
// to 03:00 on 29 March (a day of 92 quarter hours) and from 03:00 back to
// 02:00 on 25 October (100). 10 kWh at 10 kW take 66 minutes with the margin.
class MarketPlanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pricesOf_data();
    void pricesOf();
    void daylightSavingDays();
    void plans_data();
    void plans();
    void waitingSaysSo();
    void redraw_data();
    void redraw();
};

void MarketPlanTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void MarketPlanTest::pricesOf_data()
{
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<QString>("value"); // EUR/MWh of an hour from 23:00 on 15 January
    QTest::addColumn<bool>("vatIncluded");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("prices"); // local, micro-units per kWh

    // 100 EUR/MWh are 0.10 per kWh. The charge drops at 23:30, so one market slot becomes two
    // prices: 0.10 + 0.15, then 0.10 + 0.08.
    QTest::newRow("charges change inside the slot")
        << "EUR market + 0.08 23:30-07:00, market + 0.15"
        << "100" << false << "EUR"
        << "23:00-23:30=250000 23:30-00:00=180000";
    // The VAT applies to the sum: (0.10 + 0.10) × 1.2 = 0.24.
    QTest::newRow("VAT on market and charges") << "EUR market + 0.10 + 20%"
                                               << "100" << false << "EUR"
                                               << "23:00-00:00=240000";
    // The market price already contains VAT, so it is put on the charge alone: 0.10 + 0.10 × 1.2 =
    // 0.22.
    QTest::newRow("VAT included is not added again") << "EUR market + 0.10 + 20%"
                                                     << "100" << true << "EUR"
                                                     << "23:00-00:00=220000";
    // The floor applies to the finished price: -0.05 + 0.02 is -0.03, raised to 0. The next row
    // has no floor and keeps the negative price.
    QTest::newRow("negative, floored at zero") << "EUR market + 0.02 min 0"
                                               << "-50" << false << "EUR"
                                               << "23:00-00:00=0";
    QTest::newRow("negative") << "EUR market + 0.02"
                              << "-50" << false << "EUR"
                              << "23:00-00:00=-30000";
    // Nothing is converted: a slot in a currency other than the tariff's gives no price.
    QTest::newRow("another currency: none") << "EUR market"
                                            << "100" << false << "SEK"
                                            << "";
    QTest::newRow("a fixed tariff: none") << "EUR 0.30"
                                          << "100" << false << "EUR"
                                          << "";
    // Unlike a meter reading, a feed's value with a comma is no number.
    QTest::newRow("no number: none") << "EUR market"
                                     << "1,5" << false << "EUR"
                                     << "";
}

void MarketPlanTest::pricesOf()
{
    QFETCH(QString, tariff);
    QFETCH(QString, value);
    QFETCH(bool, vatIncluded);
    QFETCH(QString, currency);
    QFETCH(QString, prices);
    const QDateTime from = Local("2026-01-15T23:00:00");
    const PriceSlot slot{from, from.addSecs(3600), value, currency, vatIncluded, PriceUnit::PerMwh};
    // The same hour again overlaps the first and is left out.
    const MarketPrices market = MarketPricesOf({slot, slot}, TariffOf(tariff));
    QStringList shown;
    for (const MarketPrice& price : market.known)
        shown.append(QStringLiteral("%1-%2=%3")
                         .arg(Hhmm(price.from), Hhmm(price.to))
                         .arg(price.microPerKwh));
    QCOMPARE(shown.join(u' '), prices);
    // With no price known, the end must be an invalid QDateTime, not the start of the feed.
    QCOMPARE(market.knownUntil, prices.isEmpty() ? QDateTime() : from.addSecs(3600));
}

// The days the clocks change have 92 and 100 quarter hours; a plan across
// the night still takes whole quarters.
void MarketPlanTest::daylightSavingDays()
{
    // A day of 23 hours has 23 × 4 = 92 quarters, one of 25 hours has 100.
    const QList<DatedTariff> tariffs = TariffOf("EUR market");
    QCOMPARE(MarketPricesOf(Feed("2026-03-29T00:00:00", "2026-03-30T00:00:00", 15, ""), tariffs)
                 .known.size(),
        92);
    QCOMPARE(MarketPricesOf(Feed("2026-10-25T00:00:00", "2026-10-26T00:00:00", 15, ""), tariffs)
                 .known.size(),
        100);
}

void MarketPlanTest::plans_data()
{
    QTest::addColumn<QString>("now"); // local
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<int>("slot"); // minutes
    QTest::addColumn<QString>("known"); // local: prices known from now's day until this
    QTest::addColumn<QString>("prices"); // where they are not 100 EUR/MWh
    QTest::addColumn<QString>("below"); // also charged below this per kWh
    QTest::addColumn<QString>("spans");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("priced");

    const QString market = QStringLiteral("EUR market");
    const QString night = QStringLiteral("02:00-03:30=20");
    // 66 minutes do not fit four quarters, so five are taken, 75 minutes, although the cheap span
    // is longer.
    QTest::newRow("quarters: whole slots")
        << "2026-01-15T20:00:00"
        << "07:00" << market << 15 << "2026-01-17T00:00:00" << night << ""
        << "02:00-03:15" << false << true;
    // With hourly slots the same 66 minutes take two whole hours.
    QTest::newRow("hours: whole slots") << "2026-01-15T20:00:00"
                                        << "07:00" << market << 60 << "2026-01-17T00:00:00"
                                        << "02:00-04:00=20"
                                        << ""
                                        << "02:00-04:00" << false << true;
    QTest::newRow("charges and VAT on the market price")
        << "2026-01-15T20:00:00"
        << "07:00"
        << "EUR market + 0.08 23:00-07:00, market + 0.15 + 19%" << 15 << "2026-01-17T00:00:00"
        << ""
        << ""
        << "23:00-00:15" << false << true;
    // The slot under way counts with what is left of it: 8 minutes from 13:07 and four more
    // quarters make 68, enough for 66.
    QTest::newRow("from within a slot") << "2026-01-15T13:07:00"
                                        << "07:00" << market << 15 << "2026-01-17T00:00:00"
                                        << "13:00-14:15=-10"
                                        << ""
                                        << "13:07-14:15" << false << true;
    // Prices end at midnight and the deadline is 07:00. A cheaper night may still be published, so
    // nothing is planned and no cost is given.
    QTest::newRow("tomorrow's prices not out: waits")
        << "2026-01-15T11:00:00"
        << "07:00" << market << 15 << "2026-01-16T00:00:00" << night << ""
        << "" << true << false;
    QTest::newRow("a minute before the latest safe moment: waits")
        << "2026-01-16T05:53:00"
        << "07:00" << market << 15 << "2026-01-16T00:00:00"
        << ""
        << ""
        << "" << true << false;
    // 66 minutes before 07:00 is 05:54. Waiting any longer would miss the deadline, so the charge
    // starts without prices and the plan has no cost.
    QTest::newRow("at the latest safe moment: at once")
        << "2026-01-16T05:54:00"
        << "07:00" << market << 15 << "2026-01-16T00:00:00"
        << ""
        << ""
        << "05:54-07:00" << false << false;
    // The 10 minutes without a price before the deadline are too short for a run, so there is no
    // point in waiting for them. The cheap hour holds four quarters; the fifth goes right before
    // it.
    QTest::newRow("less than a run after the last price: planned")
        << "2026-01-15T20:00:00"
        << "00:10" << market << 15 << "2026-01-16T00:00:00"
        << "22:00-23:00=20"
        << ""
        << "21:45-23:00" << false << true;
    // 01:30 to 03:30 is just one real hour on this night, four quarters, so a fifth at the full
    // price is added in front.
    QTest::newRow("spring day") << "2026-03-28T20:00:00"
                                << "07:00" << market << 15 << "2026-03-30T00:00:00"
                                << "01:30-03:30=20"
                                << ""
                                << "01:15-03:30" << false << true;
    // 02:00-03:00 comes twice: five quarters from the first 02:00.
    QTest::newRow("autumn day") << "2026-10-24T20:00:00"
                                << "07:00" << market << 15 << "2026-10-26T00:00:00"
                                << "02:00-03:00=20"
                                << ""
                                << "02:00-02:15" << false << true;
    const QString negative = QStringLiteral("13:00-16:00=-10 02:00-03:30=20");
    QTest::newRow("negative prices, option off")
        << "2026-01-15T12:00:00"
        << "07:00" << market << 15 << "2026-01-17T00:00:00" << negative << ""
        << "13:00-14:15" << false << true;
    // The option goes beyond the energy asked for: the whole stretch with negative prices is
    // charged, not just five quarters.
    QTest::newRow("negative prices, charged below 0")
        << "2026-01-15T12:00:00"
        << "07:00" << market << 15 << "2026-01-17T00:00:00" << negative << "0"
        << "13:00-16:00" << false << true;
    // The limit is per kWh and the feed per MWh: 20 EUR/MWh is 0.02, below 0.03, so the night is
    // charged as well.
    QTest::newRow("charged below 0.03: the cheap night too")
        << "2026-01-15T12:00:00"
        << "07:00" << market << 15 << "2026-01-17T00:00:00" << negative << "0.03"
        << "13:00-16:00 02:00-03:30" << false << true;
    // Waiting for prices does not hold back the cheap charging: the known negative hour is used,
    // while the plan itself stays open and without a cost.
    QTest::newRow("waiting: below 0 charged meanwhile")
        << "2026-01-15T11:00:00"
        << "07:00" << market << 15 << "2026-01-16T00:00:00"
        << "13:00-14:00=-10"
        << "0"
        << "13:00-14:00" << true << false;
    // A fixed tariff takes no price from the feed, so neither its slots nor the limit of 0 have
    // any effect, and the run ends to the minute.
    QTest::newRow("a fixed tariff: to the minute, as without prices")
        << "2026-01-15T20:00:00"
        << "07:00"
        << "EUR 0.10 01:00-05:00, 0.30" << 15 << "2026-01-17T00:00:00"
        << ""
        << "0"
        << "01:00-02:06" << false << true;
    QTest::newRow("no tariff: at once") << "2026-01-15T20:00:00"
                                        << "07:00"
                                        << "" << 15 << "2026-01-17T00:00:00"
                                        << ""
                                        << ""
                                        << "20:00-21:06" << false << false;
}

void MarketPlanTest::plans()
{
    QFETCH(QString, now);
    QFETCH(QString, by);
    QFETCH(QString, tariff);
    QFETCH(int, slot);
    QFETCH(QString, known);
    QFETCH(QString, prices);
    QFETCH(QString, below);
    QFETCH(QString, spans);
    QFETCH(bool, waiting);
    QFETCH(bool, priced);
    const QList<DatedTariff> tariffs = TariffOf(tariff);
    const QDateTime at = Local(now);
    // The feed starts at midnight of the day of `now`, so slots already past are in it too; a plan
    // must not use them.
    MarketPrices market = MarketPricesOf(
        Feed(now.left(10) + QStringLiteral("T00:00:00"), known, slot, prices), tariffs);
    market.chargeBelowMicro = Micro(below);
    const ChargePlan plan =
        PlanCharge(10, StopTime(QTime::fromString(by, u"HH:mm"), at), at, 10, tariffs, market);
    QCOMPARE(Spans(plan.runs), spans);
    QCOMPARE(plan.waiting, waiting);
    QCOMPARE(plan.cost.has_value(), priced);
    CheckNoFlapping(plan.runs, at);
    if (tariff.contains(u"market"))
        for (const PlanSlot& run : plan.runs) {
            // Berlin's offsets are whole hours, so a quarter or an hour on the local clock is also
            // one in UTC seconds. A run may begin off that grid only at `now`.
            QVERIFY(run.from == at || run.from.toSecsSinceEpoch() % (slot * 60) == 0);
            // Likewise, a run may end off the grid only at the deadline.
            QVERIFY(run.to == plan.deadline || run.to.toSecsSinceEpoch() % (slot * 60) == 0);
        }
}

void MarketPlanTest::waitingSaysSo()
{
    const QList<DatedTariff> tariffs = TariffOf("EUR market");
    const QDateTime now = Local("2026-01-15T11:00:00");
    const QDateTime deadline = Local("2026-01-16T07:00:00");
    MarketPrices market = MarketPricesOf(
        Feed("2026-01-15T00:00:00", "2026-01-16T00:00:00", 15, "13:00-14:00=-10"), tariffs);
    // 10 kWh at 10 kW take 66 minutes with the margin, and 07:00 less 66 minutes is 05:54.
    QCOMPARE(LatestSafeMoment(10, deadline, 10), Local("2026-01-16T05:54:00"));
    ChargePlan plan = PlanCharge(10, deadline, now, 10, tariffs, market);
    QCOMPARE(plan.decideBy, Local("2026-01-16T05:54:00"));
    QCOMPARE(DescribePlan(plan),
        QStringLiteral("Waiting for tomorrow's prices, usually published about 13:00; planned by "
                       "05:54 at the latest"));
    // A limit of 0 switches on charging at negative prices, so the known hour from 13:00 now
    // appears in the text although the plan is still waiting.
    market.chargeBelowMicro = 0;
    market.publishedAbout = QTime(12, 45);
    plan = PlanCharge(10, deadline, now, 10, tariffs, market);
    QCOMPARE(DescribePlan(plan, Wording::English),
        QStringLiteral("Waiting for tomorrow's prices, usually published about 12:45; planned by "
                       "05:54 at the latest; meanwhile charges 13:00–14:00"));
    // No price at all yet: not tomorrow's that are missing.
    plan = PlanCharge(10, deadline, now, 10, tariffs, MarketPrices{});
    QVERIFY2(DescribePlan(plan).startsWith(QStringLiteral("Waiting for market prices; ")),
        qPrintable(DescribePlan(plan)));
}

void MarketPlanTest::redraw_data()
{
    QTest::addColumn<QString>("underWay"); // local, on 16 January
    QTest::addColumn<double>("kwhLeft");
    QTest::addColumn<QString>("prices"); // the new ones, where not 100 EUR/MWh
    QTest::addColumn<QString>("spans");

    // At 01:20; a run under way from 01:00 to 02:00 gives 6.06 kWh more.
    QTest::newRow("the run under way goes on though dearer now")
        << "01:00-02:00" << 8.0 << "03:00-05:00=20"
        << "01:00-02:00 03:00-03:15";
    // 8 kWh take 53 minutes and the run has 40 left. The one further quarter needed starts where
    // the run ends, so both become a single run.
    QTest::newRow("the rest joins it") << "01:00-02:00" << 8.0 << "02:00-05:00=20"
                                       << "01:00-02:15";
    // The run has 32 of the 53 minutes left; the other 21 take two quarters from 02:00 to 02:30.
    // The pause of 8 minutes before them is below the floor, so it is filled in and not switched
    // off.
    QTest::newRow("a pause under 15 minutes is charged through")
        << "01:00-01:52" << 8.0 << "02:00-05:00=20"
        << "01:00-02:30";
    // 2 kWh take 14 minutes, less than the run still has. It keeps its end all the same, and
    // nothing is added.
    QTest::newRow("what is left fits the run") << "01:00-02:00" << 2.0 << "03:00-05:00=20"
                                               << "01:00-02:00";
    // 53 minutes need four quarters, which go into the new cheap hours at once.
    QTest::newRow("nothing under way: drawn afresh") << "" << 8.0 << "03:00-05:00=20"
                                                     << "03:00-04:00";
}

void MarketPlanTest::redraw()
{
    QFETCH(QString, underWay);
    QFETCH(double, kwhLeft);
    QFETCH(QString, prices);
    QFETCH(QString, spans);
    const QList<DatedTariff> tariffs = TariffOf("EUR market");
    const QDateTime now = Local("2026-01-16T01:20:00");
    ChargePlan previous;
    // The redraw keeps to this deadline; the previous plan's runs stay empty, and the run under
    // way is passed separately.
    previous.deadline = Local("2026-01-16T07:00:00");
    std::optional<PlanSlot> run;
    if (!underWay.isEmpty())
        run = PlanSlot{Local("2026-01-16T" + underWay.left(5) + ":00"),
            Local("2026-01-16T" + underWay.mid(6) + ":00")};
    const MarketPrices market =
        MarketPricesOf(Feed("2026-01-16T00:00:00", "2026-01-17T00:00:00", 15, prices), tariffs);
    const ChargePlan plan = RedrawPlan(previous, run, kwhLeft, now, 10, tariffs, market);
    QCOMPARE(Spans(plan.runs), spans);
    QCOMPARE(plan.deadline, previous.deadline);
    CheckNoFlapping(plan.runs, now);
    // The start stays at 01:00 although that is before `now`: a run under way is carried on, not
    // begun again.
    if (run)
        QCOMPARE(plan.runs.first().from, run->from);
}

TOLVANE_CORE_TEST_MAIN(MarketPlanTest)
#include "MarketPlanTest.moc"
