#include "support/TestMain.h"

#include "charge/limits/EnergyCount.h"

#include <QCoreApplication>

using Saved = EnergyCount::Saved;
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(Saved)

namespace {

void ReadAll(EnergyCount& count, const QStringList& readings)
{
    for (const QString& reading : readings)
        count.Read(reading);
}

} // namespace

class EnergyCountTest : public QObject {
    Q_OBJECT
private slots:
    void meterReading_data();
    void meterReading();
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

void EnergyCountTest::meterReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("kwh");
    const std::optional<double> none;
    QTest::newRow("two decimals") << "12.34" << std::optional(12.34);
    QTest::newRow("whole") << "9999" << std::optional(9999.0);
    QTest::newRow("zero") << "0.00" << std::optional(0.0);
    QTest::newRow("unreadable") << "?" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("point last") << "12." << none;
    QTest::newRow("point first") << ".5" << none;
    QTest::newRow("sign") << "-1.0" << none;
    QTest::newRow("plus") << "+1.0" << none;
    QTest::newRow("blank") << " 1.0" << none;
    QTest::newRow("comma") << "1,5" << none;
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("other digits") << QStringLiteral("\u0661\u0662") << none;
}

void EnergyCountTest::meterReading()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, kwh);
    QCOMPARE(MeterReading(text), kwh);
}

void EnergyCountTest::counts_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<double>("added");
    QTest::addColumn<bool>("reached");

    QTest::newRow("first reading is the baseline") << 10.0 << QStringList{"50.0"} << 0.0 << false;
    QTest::newRow("rise") << 10.0 << QStringList{"12.3", "13.0", "15.5"} << 3.2 << false;
    QTest::newRow("reached to the hundredth")
        << 0.05 << QStringList{"1.23", "1.25", "1.28"} << 0.05 << true;
    QTest::newRow("a hundredth short") << 0.05 << QStringList{"1.23", "1.27"} << 0.04 << false;
    QTest::newRow("past the target") << 1.0 << QStringList{"0.00", "3.00"} << 3.0 << true;
    QTest::newRow("same reading") << 1.0 << QStringList{"5.0", "5.0", "5.0"} << 0.0 << false;
    QTest::newRow("reset to zero keeps what was added")
        << 10.0 << QStringList{"5.00", "7.00", "0.00", "1.50"} << 3.5 << false;
    QTest::newRow("reset counts on from the new reading")
        << 10.0 << QStringList{"5.00", "7.00", "2.00", "2.50"} << 2.5 << false;
    QTest::newRow("two resets") << 10.0
                                << QStringList{"5.00", "6.00", "1.00", "3.00", "0.50", "1.00"}
                                << 3.5 << false;
    QTest::newRow("meter rolls over")
        << 5.0 << QStringList{"9998", "9999", "0.50", "1.00"} << 1.5 << false;
    QTest::newRow("no number leaves the count")
        << 10.0 << QStringList{"5.00", "?", "", "-1.0", " 6.00", "6e0", "HTTP 500", "7.00"} << 2.0
        << false;
    QTest::newRow("no number before the first")
        << 10.0 << QStringList{"?", "0.00", "4.00"} << 4.0 << false;
    QTest::newRow("no reading at all") << 0.05 << QStringList{"?", "?"} << 0.0 << false;
}

void EnergyCountTest::counts()
{
    QFETCH(double, target);
    QFETCH(QStringList, readings);
    QFETCH(double, added);
    QFETCH(bool, reached);
    EnergyCount count(target);
    ReadAll(count, readings);
    QVERIFY2(
        qAbs(count.Added() - added) < 1e-9, qPrintable(QString::number(count.Added(), 'g', 17)));
    QCOMPARE(count.Reached(), reached);
    QCOMPARE(count.Left() == 0.0, reached);
    QVERIFY(count.Left() >= 0.0);
    QVERIFY(!count.MissedWhileClosed());
}

void EnergyCountTest::savesWhatARestartNeeds()
{
    EnergyCount count(10.0);
    QCOMPARE(count.Save(), (Saved{std::nullopt, std::nullopt, 0.0}));
    ReadAll(count, {"5.00", "7.00", "1.00", "2.00"});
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
    QTest::newRow("above: the meter counted on")
        << charging << QStringList{"110.0"} << 10.0 << false;
    QTest::newRow("equal: nothing charged meanwhile")
        << charging << QStringList{"106.6"} << 6.6 << false;
    QTest::newRow("below: reset meanwhile, counted on from it")
        << charging << QStringList{"2.0", "3.0"} << 7.6 << true;
    QTest::newRow("no number first") << charging << QStringList{"?", "108.0"} << 8.0 << false;
    QTest::newRow("a later drop is a plain reset")
        << charging << QStringList{"107.0", "1.0", "1.5"} << 7.5 << false;
    // After a reset before closing, the meter stands below baseline + added;
    // only the last reading tells whether it went on.
    QTest::newRow("above the last after an earlier reset")
        << Saved{0.0, 2.0, 5.0} << QStringList{"4.0"} << 7.0 << false;
    QTest::newRow("closed before the first reading")
        << Saved{} << QStringList{"50.0", "51.0"} << 1.0 << false;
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

    QTest::newRow("charging") << 10.0 << 6.62 << std::optional(8.0) << false
                              << "Charging stops after 10 kWh: 6.6 added, about 25 minutes left "
                                 "at 8.0 kW";
    QTest::newRow("no power reading")
        << 10.0 << 6.62 << none << false << "Charging stops after 10 kWh: 6.6 added";
    QTest::newRow("power zero") << 10.0 << 6.62 << std::optional(0.0) << false
                                << "Charging stops after 10 kWh: 6.6 added";
    QTest::newRow("under a minute") << 0.05 << 0.01 << std::optional(22.8) << false
                                    << "Charging stops after 0.05 kWh: 0.0 added, about 1 minute "
                                       "left at 22.8 kW";
    QTest::newRow("two hours") << 20.0 << 8.0 << std::optional(6.0) << false
                               << "Charging stops after 20 kWh: 8.0 added, about 2 hours left at "
                                  "6.0 kW";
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

TOLVANE_CORE_TEST_MAIN(EnergyCountTest)
#include "EnergyCountTest.moc"
