/*
 * Feeds series of meter readings to the energy count and checks how much it adds, when it calls
 * the target reached and what it reports. The checks climb in layers: text to number, single steps
 * with glitches and resets, the whole count during a charge and after a restart, and last the
 * texts shown for it. Readings come with a power and a time, since these decide whether a rise is
 * believed at once or held until the next reading confirms it. The tests that count build a new
 * counter for each row, so rows do not affect one another.
 */
#include "support/TestMain.h"

#include "charge/limits/EnergyCount.h"
#include "service/HtmlText.h"

#include <QCoreApplication>

using Saved = EnergyCount::Saved;
// Qt Test keeps the values of a row in QVariant, so these types have to be declared before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(Saved)

namespace {

// Milliseconds in a second: the counters take times in milliseconds, while the gaps here are given
// in seconds.
constexpr qint64 Seconds = 1000;

// Readings one poll apart, `seconds` each, with the power `kw` (negative:
// none reported).
void ReadAll(EnergyCount& count, const QStringList& readings, double kw = 11.0, qint64 seconds = 5,
    qint64 startMs = 0)
{
    const std::optional<double> power = kw < 0 ? std::nullopt : std::optional(kw);
    qint64 at = startMs;
    for (const QString& reading : readings) {
        // The text goes in unparsed, so an unreadable reading still takes up a poll and time
        // passes over it.
        count.Read(reading, power, at);
        // Moved on after the read, so the first reading falls at `startMs` itself: with 300
        // seconds the times are 0, 300000, 600000 ms.
        at += seconds * Seconds;
    }
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row. QFETCH finds a column by name and type, so a
// column renamed or retyped in the one must change in the other too.
class EnergyCountTest : public QObject {
    Q_OBJECT
private slots:
    void meterReading_data();
    void meterReading();
    void steps_data();
    void steps();
    void counts_data();
    void counts();
    void savesWhatARestartNeeds();
    void afterARestart_data();
    void afterARestart();
    void figure_data();
    void figure();
    void tip_data();
    void tip();
};

// The answer as the service sends it, through the answer-to-text step, as
// the poll reads it.
void EnergyCountTest::meterReading_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<std::optional<double>>("kwh");
    // A typed empty value: the type streamed into a row must match its column, which a bare
    // std::nullopt does not.
    const std::optional<double> none;
    QTest::newRow("two decimals") << "12.34" << std::optional(12.34);
    QTest::newRow("whole") << "9999" << std::optional(9999.0);
    QTest::newRow("zero") << "0.00" << std::optional(0.0);
    QTest::newRow("five characters") << "1237.3" << std::optional(1237.3);
    QTest::newRow("three decimals") << "20.005" << std::optional(20.005);
    QTest::newRow("long") << "123456789.0125" << std::optional(123456789.0125);
    QTest::newRow("comma") << "8,3" << std::optional(8.3);
    // A comma is a decimal separator here, not a thousands mark: "1237,30" is 1237.3. A text with
    // both signs is therefore refused further down, not guessed at.
    QTest::newRow("comma, long") << "1237,30" << std::optional(1237.3);
    QTest::newRow("markup") << "<html><body><p>13.30</p></body></html>" << std::optional(13.3);
    QTest::newRow("blanks around, in the page") << "<body>\n  8,3 \n</body>" << std::optional(8.3);
    // A number is not picked out of other text: "kWh: 12.5" as a whole is no number, so it gives
    // no reading.
    QTest::newRow("markup whose text is no number") << "<body><b>kWh:</b> 12.5</body>" << none;
    QTest::newRow("unreadable") << "?" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("empty page") << "<html><body></body></html>" << none;
    // A separator needs digits on both sides: "12." is refused, not read as 12.
    QTest::newRow("point last") << "12." << none;
    QTest::newRow("point first") << ".5" << none;
    QTest::newRow("comma last") << "12," << none;
    QTest::newRow("point and comma") << "1,237.3" << none;
    QTest::newRow("two points") << "1.2.3" << none;
    QTest::newRow("minus") << "-1.0" << none;
    QTest::newRow("plus") << "+1.0" << none;
    QTest::newRow("blank inside") << "1 237.3" << none;
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("exponent after a point") << "1.5E2" << none;
    QTest::newRow("not a number") << "nan" << none;
    QTest::newRow("infinity") << "inf" << none;
    // 400 nines lie far beyond the largest double, about 1.8e308. The answer must be no reading,
    // not infinity, which would look like an enormous rise.
    QTest::newRow("beyond a double") << QString(400, u'9') << none;
    QTest::newRow("hex") << "0x1F" << none;
    // Unicode classes these characters as decimal digits too, so a check by QChar::isDigit would
    // let them through; a reading takes 0 to 9.
    QTest::newRow("other digits") << QStringLiteral("\u0661\u0662") << none;
    QTest::newRow("full-width digits") << QStringLiteral("\uFF11\uFF12") << none;
}

void EnergyCountTest::meterReading()
{
    QFETCH(QString, answer);
    QFETCH(std::optional<double>, kwh);
    const QString text = HtmlToPlainText(answer);
    // Two empty values are equal, and two numbers are compared exactly, with no tolerance: the
    // parsed text must give the same double as the literal in the row.
    QVERIFY2(MeterReading(text) == kwh, qPrintable('"' + text + '"'));
}

// One poll every 5 s; "kwh" or "kwh/kw", "-" for no reading. The power
// stays as last given.
void EnergyCountTest::steps_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<double>("added");
    QTest::addColumn<int>("glitches");
    QTest::addColumn<int>("resets");
    QTest::addColumn<bool>("holding"); // the last reading waits for the next

    QTest::newRow("steady") << QStringList{"50.50/11", "50.52", "50.53"} << 0.03 << 0 << 0 << false;
    // 1.4 kW give about 0.002 kWh in 5 s, yet a meter with one decimal can only move by 0.1. Such
    // a tick must end up counted and not stay held.
    QTest::newRow("a digit ticks over at low power")
        << QStringList{"50.4/1.4", "50.5", "50.5"} << 0.1 << 0 << 0 << false;
    // The low reading is judged by the one after it: 50.53 is back at the old level, so 0.0 is
    // dropped and the rise is taken from 50.51, which makes 0.01 + 0.02.
    QTest::newRow("a single low reading is a glitch")
        << QStringList{"50.50/11", "50.51", "0.0", "50.53"} << 0.03 << 1 << 0 << false;
    // Until another reading comes, the low one is neither glitch nor reset, and the sum stays at
    // 0.01.
    QTest::newRow("a single low reading waits")
        << QStringList{"50.50/11", "50.51", "0.0"} << 0.01 << 0 << 0 << true;
    // 0.01 follows on from 0.0, which confirms the reset. Counting resumes from the held reading,
    // not from the one confirming it: 0.01 before, then 0.01 and 0.02 after, makes 0.04.
    QTest::newRow("a low reading continued is a reset")
        << QStringList{"50.50/11", "50.51", "0.0", "0.01", "0.03"} << 0.04 << 0 << 1 << false;
    // An unchanged reading is enough to confirm a reset; a car drawing nothing would otherwise
    // leave it held.
    QTest::newRow("a reset to the same reading")
        << QStringList{"50.50/11", "0.00", "0.00"} << 0.0 << 0 << 1 << false;
    // 0.0 does not follow on from 20.0, so 20.0 is the glitch and 0.0 takes its place as the held
    // reading. 0.01 then confirms that one as the reset.
    QTest::newRow("a low reading, then lower still")
        << QStringList{"50.50/11", "20.0", "0.0", "0.01"} << 0.01 << 1 << 1 << false;
    QTest::newRow("a single high reading is a glitch")
        << QStringList{"50.50/11", "9999", "50.52", "50.53"} << 0.03 << 1 << 0 << false;
    QTest::newRow("a single high reading waits")
        << QStringList{"50.50/11", "9999"} << 0.0 << 0 << 0 << true;
    // Once confirmed, the held rise is added as well, not just the step after it: 9.5 + 0.01.
    QTest::newRow("a jump continued counts in full")
        << QStringList{"50.50/11", "60.0", "60.01"} << 9.51 << 0 << 0 << false;
    // 70.0 is no return to the old level, so it confirms 60.0 while it is held itself; 70.01 then
    // confirms it in turn. Together 9.5 + 10 + 0.01.
    QTest::newRow("a jump confirmed, while the next jumps again")
        << QStringList{"50.50/11", "60.0", "70.0", "70.01"} << 19.51 << 0 << 0 << false;
    // 50.9 lies 0.4 above the last good reading, more than the 0.03 kWh that 11 kW give in 10 s,
    // but still shows 9999 to be the glitch. The rise from 50.50 counts in full.
    QTest::newRow("after a high glitch, back a little higher")
        << QStringList{"50.50/11", "9999", "50.9", "50.91"} << 0.41 << 1 << 0 << false;
    // "-1.0" yields no reading at all. Taken as a number, it would look like a fall and start a
    // reset.
    QTest::newRow("a sign is no reading, not a reset")
        << QStringList{"50.50/11", "-1.0", "50.52"} << 0.02 << 0 << 0 << false;
    // An empty poll neither confirms nor drops the held 0.0; the next real reading, 0.01, decides.
    QTest::newRow("no reading between keeps the held one")
        << QStringList{"50.50/11", "0.0", "-", "0.01"} << 0.01 << 0 << 1 << false;
    // The allowance grows with the time since the last reading: the empty polls stretch the gap to
    // 60 s, in which 11 kW give 0.18 kWh. The rise of 0.3 is then believed at once, while a
    // similar one after 5 s is held in the next row.
    QTest::newRow("a long gap lets a large rise count")
        << QStringList{"50.50/11", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "50.80"}
        << 0.3 << 0 << 0 << false;
    // 3.7 kW give about 0.005 kWh in 5 s, so a rise of 0.25 waits for confirmation.
    QTest::newRow("the power reported bounds the rise")
        << QStringList{"50.5/3.7", "50.75"} << 0.0 << 0 << 0 << true;
    // With no power to go by, the allowance is wide enough for 0.8 kWh in 5 s, but the next row
    // shows that it still has a limit.
    QTest::newRow("no power reported: the fastest charger's")
        << QStringList{"50.5", "51.3"} << 0.8 << 0 << 0 << false;
    QTest::newRow("no power reported, and a wild one")
        << QStringList{"50.5", "9999", "50.6"} << 0.1 << 1 << 0 << false;
    // The power that comes with the new reading counts: measured by the earlier 0 kW, any rise
    // would look impossible.
    QTest::newRow("power zero, a charge starting")
        << QStringList{"50.5/0", "50.52/11"} << 0.02 << 0 << 0 << false;
}

void EnergyCountTest::steps()
{
    QFETCH(QStringList, readings);
    QFETCH(double, added);
    QFETCH(int, glitches);
    QFETCH(int, resets);
    QFETCH(bool, holding);
    MeterSteps meter;
    std::optional<double> kw;
    qint64 at = 0;
    int glitched = 0;
    int reset = 0;
    for (const QString& reading : readings) {
        const QStringList parts = reading.split(u'/');
        if (parts.size() > 1)
            kw = parts[1].toDouble();
        // "-" becomes an empty reading, but the step is still taken, so `at` moves on and widens
        // the gap to the next real reading.
        const MeterStep step = meter.Read({MeterReading(parts[0]), kw, at});
        // The flags belong to a single step, so they are added up here as 0 or 1 over the run.
        glitched += step.glitch;
        reset += step.reset;
        at += 5 * Seconds;
    }
    // Sums of decimal fractions are seldom exact in binary, hence the tolerance; 17 digits in the
    // message show such small differences.
    QVERIFY2(
        qAbs(meter.Added() - added) < 1e-9, qPrintable(QString::number(meter.Added(), 'g', 17)));
    QCOMPARE(glitched, glitches);
    QCOMPARE(reset, resets);
    QCOMPARE(meter.Holding(), holding);
}

void EnergyCountTest::counts_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<double>("added");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<int>("uncounted");
    QTest::addColumn<QString>("why"); // the start of the reason

    // 22 kW and five minutes between readings, unless the name says otherwise.
    QTest::newRow("first reading is the baseline")
        << 10.0 << QStringList{"50.0"} << 0.0 << false << 0 << "";
    QTest::newRow("rise") << 10.0 << QStringList{"12.3", "13.0", "15.5"} << 3.2 << false << 0 << "";
    QTest::newRow("readings of any length")
        << 10.0 << QStringList{"1237.3", "1238.45", "1240,005"} << 2.705 << false << 0 << "";
    // 0.02 + 0.03 may land a hair beside 0.05 in binary. The target must count as reached all the
    // same, and nothing may be left over.
    QTest::newRow("reached to the hundredth")
        << 0.05 << QStringList{"1.23", "1.25", "1.28"} << 0.05 << true << 0 << "";
    QTest::newRow("a hundredth short")
        << 0.05 << QStringList{"1.23", "1.27"} << 0.04 << false << 0 << "";
    // The sum is not cut off at the target: 3.0 stays 3.0, while what is left stops at zero.
    QTest::newRow("past the target")
        << 1.0 << QStringList{"0.00", "3.00"} << 3.0 << true << 0 << "";
    QTest::newRow("same reading") << 1.0 << QStringList{"5.0", "5.0", "5.0"} << 0.0 << false << 0
                                  << "";
    QTest::newRow("reset to zero keeps what was added")
        << 10.0 << QStringList{"5.00", "7.00", "0.00", "1.50"} << 3.5 << false << 0 << "";
    // Energy between the reset and the first reading after it is unknown and not added: 2.0 up to
    // 7.00, then 0.5 from 2.00 on.
    QTest::newRow("reset counts on from the new reading")
        << 10.0 << QStringList{"5.00", "7.00", "2.00", "2.50"} << 2.5 << false << 0 << "";
    QTest::newRow("two resets") << 10.0
                                << QStringList{"5.00", "6.00", "1.00", "3.00", "0.50", "1.00"}
                                << 3.5 << false << 0 << "";
    // A roll-over is treated as a reset: 1.0 before it and 0.5 after it count, the stretch from
    // 9999 to 0.50 does not.
    QTest::newRow("meter rolls over")
        << 5.0 << QStringList{"9998", "9999", "0.50", "1.00"} << 1.5 << false << 0 << "";
    QTest::newRow("a glitch low does not stop the charge")
        << 5.0 << QStringList{"50.5", "0.0", "51.0"} << 0.5 << false << 0 << "";
    QTest::newRow("a glitch high does not stop the charge")
        << 5.0 << QStringList{"50.5", "9999", "51.0"} << 0.5 << false << 0 << "";
    // Several polls in a row fail, but a good reading at the end brings the number of uncounted
    // polls back to 0.
    QTest::newRow("no number leaves the count")
        << 10.0 << QStringList{"5.00", "?", "", "-1.0", " 6.00", "6e0", "HTTP 500", "7.00"} << 2.0
        << false << 0 << "";
    QTest::newRow("no number before the first")
        << 10.0 << QStringList{"?", "0.00", "3.00"} << 3.0 << false << 0 << "";
    QTest::newRow("no reading at all")
        << 0.05 << QStringList{"", ""} << 0.0 << false << 2 << "no energy reading came";
    QTest::newRow("no number, three polls") << 1.0 << QStringList{"5.0", "?", "n/a", "5.0.1"} << 0.0
                                            << false << 3 << "the energy reading is not a number";
    // A held reading counts as an uncounted poll too, and the reason names the two readings that
    // do not fit together.
    QTest::newRow("a held low one") << 1.0 << QStringList{"5.0", "0.0"} << 0.0 << false << 1
                                    << "the meter fell from 5 to 0 kWh";
    QTest::newRow("a held high one") << 1.0 << QStringList{"5.0", "?", "9999"} << 0.0 << false << 2
                                     << "the meter rose from 5 to 9999 kWh";
}

void EnergyCountTest::counts()
{
    QFETCH(double, target);
    QFETCH(QStringList, readings);
    QFETCH(double, added);
    QFETCH(bool, reached);
    QFETCH(int, uncounted);
    QFETCH(QString, why);
    EnergyCount count(target);
    ReadAll(count, readings, 22.0, 300);
    QVERIFY2(
        qAbs(count.Added() - added) < 1e-9, qPrintable(QString::number(count.Added(), 'g', 17)));
    QCOMPARE(count.Reached(), reached);
    // What is left must be exactly 0.0 when the target is reached and must not be 0.0 before that.
    QCOMPARE(count.Left() == 0.0, reached);
    QVERIFY(count.Left() >= 0.0);
    // Resets seen while counting do not set this; it concerns a fall found after a restart.
    QVERIFY(!count.MissedWhileClosed());
    QCOMPARE(count.UncountedPolls(), uncounted);
    // Any text starts with an empty one, so the case without a reason needs a check of its own.
    if (why.isEmpty())
        QCOMPARE(count.UncountedReason(), QString());
    else
        QVERIFY2(count.UncountedReason().startsWith(why), qPrintable(count.UncountedReason()));
}

void EnergyCountTest::savesWhatARestartNeeds()
{
    EnergyCount count(10.0);
    QCOMPARE(count.Save(), (Saved{std::nullopt, std::nullopt, 0.0}));
    ReadAll(count, {"5.00", "7.00", "1.00", "2.00"}, 22.0, 300);
    // The reset moves the baseline to 1.0; the last reading is 2.0, and the sum of 2.0 before and
    // 1.0 after the reset carries on as 3.0.
    QCOMPARE(count.Save(), (Saved{1.0, 2.0, 3.0}));
    // A restart with nothing read since changes nothing.
    QCOMPARE(EnergyCount::Resume(10.0, count.Save()).Save(), count.Save());
}

void EnergyCountTest::afterARestart_data()
{
    QTest::addColumn<Saved>("saved");
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<double>("added");
    QTest::addColumn<bool>("missed");

    const Saved charging{100.0, 106.6, 6.6};
    // The time since the last reading is unknown: a rise or a fall waits
    // for the next reading to confirm it.
    QTest::newRow("above: the meter counted on")
        << charging << QStringList{"108.0", "108.01"} << 8.01 << false;
    QTest::newRow("above: held until confirmed")
        << charging << QStringList{"108.0"} << 6.6 << false;
    QTest::newRow("a little above counts at once")
        << charging << QStringList{"106.65"} << 6.65 << false;
    QTest::newRow("equal: nothing charged meanwhile")
        << charging << QStringList{"106.6"} << 6.6 << false;
    // What was charged between 106.6 and the reset cannot be known, so the row expects the missed
    // flag and only the 0.01 after the reset on top of 6.6.
    QTest::newRow("below: reset meanwhile, counted on from it")
        << charging << QStringList{"2.0", "2.01"} << 6.61 << true;
    QTest::newRow("a wild first reading")
        << charging << QStringList{"9999", "106.61"} << 6.61 << false;
    // The fall proved to be a glitch, so nothing was missed: the flag waits for the confirmation.
    QTest::newRow("a low first reading, then the old level")
        << charging << QStringList{"0.0", "106.61"} << 6.61 << false;
    QTest::newRow("no number first")
        << charging << QStringList{"?", "108.0", "108.01"} << 8.01 << false;
    // The first readings after the restart joined on to the saved one, so the later reset happened
    // in plain view and sets no flag: 6.6 + 0.4 + 0.01 + 0.01.
    QTest::newRow("a later drop is a plain reset")
        << charging << QStringList{"107.0", "107.01", "1.0", "1.01"} << 7.02 << false;
    // After a reset before closing, the meter stands below baseline + added;
    // only the last reading tells whether it went on.
    QTest::newRow("above the last after an earlier reset")
        << Saved{0.0, 2.0, 5.0} << QStringList{"4.0", "4.01"} << 7.01 << false;
    // With no last reading saved there is nothing to compare with: 50.0 becomes the baseline and
    // adds nothing.
    QTest::newRow("closed before the first reading")
        << Saved{} << QStringList{"50.0", "50.01"} << 0.01 << false;
}

void EnergyCountTest::afterARestart()
{
    QFETCH(Saved, saved);
    QFETCH(QStringList, readings);
    QFETCH(double, added);
    QFETCH(bool, missed);
    EnergyCount count = EnergyCount::Resume(10.0, saved);
    ReadAll(count, readings);
    QVERIFY2(
        qAbs(count.Added() - added) < 1e-9, qPrintable(QString::number(count.Added(), 'g', 17)));
    QCOMPARE(count.MissedWhileClosed(), missed);
    QCOMPARE(count.Reached(), added >= 10.0);
}

void EnergyCountTest::figure_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 3.4 << "3.4";
    QTest::newRow("rounded") << 12.34 << "12.3";
    QTest::newRow("whole") << 10.0 << "10.0";
    QTest::newRow("none left") << 0.0 << "0.0";
    QTest::newRow("never negative") << -0.2 << "0.0";
    // Formatted to one decimal as it is, this value would show as "-0.0".
    QTest::newRow("never minus zero") << -1e-12 << "0.0";
}

void EnergyCountTest::figure()
{
    QFETCH(double, left);
    QFETCH(QString, text);
    QCOMPARE(EnergyLeftText(left), text);
    QCOMPARE(EnergyLeftAccessibleName(left), "kWh left " + text);
}

void EnergyCountTest::tip_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("added");
    QTest::addColumn<std::optional<double>>("kilowatts");
    QTest::addColumn<bool>("missed");
    QTest::addColumn<QString>("tip");
    const std::optional<double> none;

    // 3.38 kWh left at 8.0 kW take 25.35 minutes, shown as 25.
    QTest::newRow("charging") << 10.0 << 6.62 << std::optional(8.0) << false
                              << "Charging stops after 10 kWh: 6.6 added, about 25 minutes left "
                                 "at 8.0 kW";
    QTest::newRow("no power reading")
        << 10.0 << 6.62 << none << false << "Charging stops after 10 kWh: 6.6 added";
    // Dividing by zero power gives no time, so the estimate is left out, as it is without a power.
    QTest::newRow("power zero") << 10.0 << 6.62 << std::optional(0.0) << false
                                << "Charging stops after 10 kWh: 6.6 added";
    // 0.04 kWh at 22.8 kW take about 6 seconds, but the text does not go below 1 minute. The
    // target keeps its two decimals, while the 0.01 added shows as 0.0.
    QTest::newRow("under a minute") << 0.05 << 0.01 << std::optional(22.8) << false
                                    << "Charging stops after 0.05 kWh: 0.0 added, about 1 minute "
                                       "left at 22.8 kW";
    QTest::newRow("two hours") << 20.0 << 8.0 << std::optional(6.0) << false
                               << "Charging stops after 20 kWh: 8.0 added, about 2 hours left at "
                                  "6.0 kW";
    // 45 kWh at 7.4 kW take 364.9 minutes, rounded to 365: 6 hours 5 minutes.
    QTest::newRow("hours and minutes") << 50.0 << 5.0 << std::optional(7.4) << false
                                       << "Charging stops after 50 kWh: 5.0 added, about 6 hours "
                                          "5 minutes left at 7.4 kW";
    QTest::newRow("reached") << 7.5 << 7.5 << std::optional(7.4) << false
                             << "Charging stops after 7.5 kWh: 7.5 added";
    QTest::newRow("missed while closed")
        << 10.0 << 6.62 << std::optional(8.0) << true
        << "Charging stops after 10 kWh: 6.6 added, about 25 minutes left at 8.0 kW\n"
           "Energy charged while Tolvane was closed could not be counted.";
}

void EnergyCountTest::tip()
{
    QFETCH(double, target);
    QFETCH(double, added);
    QFETCH(std::optional<double>, kilowatts);
    QFETCH(bool, missed);
    QFETCH(QString, tip);
    QCOMPARE(EnergyLimitTip(target, added, kilowatts, missed), tip);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class.
TOLVANE_CORE_TEST_MAIN(EnergyCountTest)
#include "EnergyCountTest.moc"
