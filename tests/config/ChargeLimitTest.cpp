/*
 * Checks how typed text becomes a charge limit of one of four kinds (minutes, an energy, a clock
 * time, or an energy by a clock time) and how a limit is put into words. Small builders make the
 * expected limits, which accepted() compares field by field, while refused() compares the whole
 * reason given. A third test holds the parser against the integer parser: a text must mean minutes
 * exactly when that one takes it. The tests are driven by rows and touch no files.
 */
#include "support/TestMain.h"

#include "config/ChargeLimit.h"
#include "config/IntParser.h"

#include <QCoreApplication>

Q_DECLARE_METATYPE(std::optional<ChargeLimit>)

namespace {

// Sets no kind, so it counts on a new ChargeLimit being one of minutes.
ChargeLimit Minutes(int minutes)
{
    ChargeLimit limit;
    limit.minutes = minutes;
    return limit;
}

// The fields not set here keep their defaults, and accepted() compares them too. The parser must
// therefore leave alone what its kind does not use.
ChargeLimit Energy(double kwh)
{
    ChargeLimit limit;
    limit.kind = ChargeLimit::Kind::Energy;
    limit.kwh = kwh;
    return limit;
}

ChargeLimit Clock(int hours, int minutes)
{
    ChargeLimit limit;
    limit.kind = ChargeLimit::Kind::ClockTime;
    limit.clock = QTime(hours, minutes);
    return limit;
}

// The one kind that fills both the amount and the clock time.
ChargeLimit ReadyBy(double kwh, int hours, int minutes)
{
    ChargeLimit limit;
    limit.kind = ChargeLimit::Kind::ReadyBy;
    limit.kwh = kwh;
    limit.clock = QTime(hours, minutes);
    return limit;
}

} // namespace

class ChargeLimitTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void minutesFollowTheIntegerParser_data();
    void minutesFollowTheIntegerParser();
    void describes_data();
    void describes();
};

void ChargeLimitTest::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ChargeLimit>("limit");

    QTest::newRow("minutes") << "60" << Minutes(60);
    // Blanks may stand before the minutes but not after them; refused_data() has the counterpart,
    // "60 ".
    QTest::newRow("minutes, blanks before") << "  60" << Minutes(60);
    // The dollar sign marks hexadecimal: 3 * 16 + 12 = 60.
    QTest::newRow("minutes, hex") << "$3C" << Minutes(60);
    // Zero and negative minutes pass as well. The parser reads minutes without judging them,
    // whereas an energy has to be above 0.
    QTest::newRow("minutes, negative") << "-3" << Minutes(-3);
    QTest::newRow("minutes, zero") << "0" << Minutes(0);

    QTest::newRow("energy") << "10 kWh" << Energy(10);
    // Comma and point both work as the decimal separator, and the blank before the unit may be
    // left out.
    QTest::newRow("energy, comma, no space") << "7,5kWh" << Energy(7.5);
    QTest::newRow("energy, point, lower case") << "0.05 kwh" << Energy(0.05);
    QTest::newRow("energy, upper case") << "12KWH" << Energy(12);
    QTest::newRow("energy, blanks around") << "  3 kWh  " << Energy(3);
    // A no-break space can come in with copied text and counts as an ordinary blank.
    QTest::newRow("energy, no-break space") << QStringLiteral("3\u00a0kWh") << Energy(3);
    QTest::newRow("energy, many spaces") << "3    kWh" << Energy(3);
    QTest::newRow("energy, maximum") << "1000 kWh" << Energy(1000);
    // The comma is a decimal separator and not one for thousands: this is 1000.000, just at the
    // maximum, and not a million.
    QTest::newRow("energy, maximum with zeros") << "1000,000 kWh" << Energy(1000);
    QTest::newRow("energy, tiny") << "0.001 kWh" << Energy(0.001);
    // Leading zeros do not change the value or the base.
    QTest::newRow("energy, leading zero") << "007 kWh" << Energy(7);

    QTest::newRow("clock") << "06:30" << Clock(6, 30);
    QTest::newRow("clock, one digit hour") << "6:30" << Clock(6, 30);
    QTest::newRow("clock, midnight") << "0:00" << Clock(0, 0);
    QTest::newRow("clock, last minute") << "23:59" << Clock(23, 59);
    QTest::newRow("clock, blanks around") << " 22:15 " << Clock(22, 15);

    QTest::newRow("ready by") << "20 kWh by 07:00" << ReadyBy(20, 7, 0);
    QTest::newRow("ready by, comma, tight, one digit hour")
        << "7,5kWh by 6:30" << ReadyBy(7.5, 6, 30);
    // Unit and "by" are taken in any case, with several blanks around them.
    QTest::newRow("ready by, any case, blanks") << "  3 KWH  BY  23:59 " << ReadyBy(3, 23, 59);
    QTest::newRow("ready by, midnight") << "0.5 kWh by 0:00" << ReadyBy(0.5, 0, 0);
}

void ChargeLimitTest::accepted()
{
    QFETCH(QString, text);
    QFETCH(ChargeLimit, limit);
    // Filled beforehand to show that a successful parse empties the reason instead of leaving an
    // older one in place.
    QString why = QStringLiteral("stale");
    const std::optional<ChargeLimit> parsed = ParseChargeLimit(text, &why);
    QVERIFY(parsed);
    QCOMPARE(int(parsed->kind), int(limit.kind));
    QCOMPARE(parsed->minutes, limit.minutes);
    // QCOMPARE allows doubles a tiny relative difference, so the last bit of a parsed decimal does
    // not matter.
    QCOMPARE(parsed->kwh, limit.kwh);
    QCOMPARE(parsed->clock, limit.clock);
    QVERIFY(why.isEmpty());
}

void ChargeLimitTest::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why"); // the whole reason given

    // The general answer, for text that does not look like any one kind closely enough for a more
    // exact hint.
    const QString kinds =
        "Type a number of minutes, an energy such as 10 kWh, a clock time such as "
        "06:30, or an amount by a time such as 20 kWh by 07:00.";
    const QString number = "An energy is a number and kWh, such as 10 kWh or 7,5 kWh.";
    const QString positive = "The energy must be more than 0 kWh.";
    const QString range = "A clock time runs from 00:00 to 23:59.";

    QTest::newRow("empty") << "" << kinds;
    QTest::newRow("blanks") << "   " << kinds;
    QTest::newRow("words") << "an hour" << kinds;
    // The integer parser does not take a trailing blank, so the reason has to name something the
    // user cannot see in the field.
    QTest::newRow("minutes, blank after") << "60 "
                                          << "Nothing may follow the minutes, not even a blank.";
    // One more than 2147483647, the largest 32-bit int.
    QTest::newRow("minutes, too many") << "2147483648"
                                       << "That is too many minutes.";
    QTest::newRow("minutes, with unit") << "90 min"
                                        << "Type the minutes as a whole number alone, such as 90.";
    QTest::newRow("hours") << "2 h"
                           << "Type the minutes as a whole number alone, such as 90.";
    QTest::newRow("fraction without unit")
        << "7,5"
        << "Minutes are a whole number; for an energy write 7,5 kWh.";

    QTest::newRow("energy, zero") << "0 kWh" << positive;
    QTest::newRow("energy, zero decimals") << "0,000 kWh" << positive;
    QTest::newRow("energy, negative") << "-5 kWh" << positive;
    // Just above the limit; exactly 1000 is accepted.
    QTest::newRow("energy, above maximum") << "1000.01 kWh"
                                           << "The energy can be at most 1000 kWh.";
    QTest::newRow("energy, no number") << "kWh" << number;
    QTest::newRow("energy, word") << "ten kWh" << number;
    QTest::newRow("energy, point first") << ".5 kWh" << number;
    QTest::newRow("energy, point last") << "5. kWh" << number;
    QTest::newRow("energy, two separators") << "1.000,5 kWh" << number;
    // A general number parser would read this as 100. Here an energy is digits with at most one
    // separator between them.
    QTest::newRow("energy, exponent") << "1e2 kWh" << number;
    QTest::newRow("energy, plus") << "+5 kWh" << number;
    // Hexadecimal works for minutes only.
    QTest::newRow("energy, hex") << "$A kWh" << number;
    QTest::newRow("energy, space in the unit") << "10 kW h" << kinds;
    QTest::newRow("energy, power unit") << "10 kW"
                                        << "An energy is written in kWh, such as 10 kWh.";
    QTest::newRow("energy, other unit") << "10 MWh"
                                        << "An energy is written in kWh, such as 10 kWh.";
    QTest::newRow("energy, unit first") << "kWh 10" << kinds;

    // The shape decides which reason is given: 24:00 and 06:60 look like clock times and get the
    // range, while 006:30 and 06:30:00 do not and get the general answer.
    QTest::newRow("clock, hour 24") << "24:00" << range;
    QTest::newRow("clock, minute 60") << "06:60" << range;
    // The missing digit is not guessed, as 6:5 could be meant as 6:05 or 6:50.
    QTest::newRow("clock, one digit minute")
        << "6:5"
        << "A clock time has two digits after the colon, as in 6:05.";
    QTest::newRow("clock, three digit hour") << "006:30" << kinds;
    QTest::newRow("clock, seconds") << "06:30:00" << kinds;
    QTest::newRow("clock, twelve hours") << "6:30 pm"
                                         << "Write the clock time in 24 hours, such as 18:30.";
    // Two digits up to 59 after the point could be a clock time, so both ways of writing it are
    // offered. In 7.75 below, 75 cannot be minutes of an hour, and only the energy is offered.
    QTest::newRow("clock, point") << "6.30"
                                  << "Minutes are a whole number; for an energy write 6.30 kWh, "
                                     "for a clock time 6:30.";
    QTest::newRow("fraction, not a time")
        << "7.75"
        << "Minutes are a whole number; for an energy write 7.75 kWh.";

    const QString amountFirst = "Before by comes an energy in kWh, such as 20 kWh by 07:00.";
    const QString timeAfter = "After by comes a clock time in 24 hours, such as 20 kWh by 07:00.";
    // The reason tells which side of "by" is wrong. A side that has the right form but a bad
    // value, such as 0 kWh or 24:00, gets the same reason as when it stands alone.
    QTest::newRow("ready by, no amount") << "by 07:00" << amountFirst;
    QTest::newRow("ready by, minutes as amount") << "90 by 07:00" << amountFirst;
    QTest::newRow("ready by, no time") << "20 kWh by" << timeAfter;
    QTest::newRow("ready by, twelve hours") << "20 kWh by 7 am" << timeAfter;
    QTest::newRow("ready by, zero") << "0 kWh by 07:00" << positive;
    QTest::newRow("ready by, above maximum") << "1001 kWh by 07:00"
                                             << "The energy can be at most 1000 kWh.";
    QTest::newRow("ready by, hour 24") << "20 kWh by 24:00" << range;
    QTest::newRow("ready by, one digit minute")
        << "20 kWh by 7:5"
        << "A clock time has two digits after the colon, as in 6:05.";
}

void ChargeLimitTest::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, why);
    QString said;
    QVERIFY(!ParseChargeLimit(text, &said));
    QCOMPARE(said, why);
    QVERIFY(!ParseChargeLimit(text)); // the reason is optional
}

void ChargeLimitTest::minutesFollowTheIntegerParser_data()
{
    // Whatever the old field took is still minutes, and nothing else is.
    QTest::addColumn<QString>("text");
    // No expected result is listed: the integer parser supplies it for each text. The text also
    // serves as the name of its row.
    for (const char* text : {"60", " 60", "60 ", "+7", "-2147483648", "0x1F", "$FFFFFFFF", "x", "$",
             "1,5", "06:30", "10 kWh", "0.05", "\t60", "20 kWh by 07:00"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void ChargeLimitTest::minutesFollowTheIntegerParser()
{
    QFETCH(QString, text);
    const std::optional<int> minutes = TryStrToInt(text);
    const std::optional<ChargeLimit> limit = ParseChargeLimit(text);
    // False as well when the text was refused altogether.
    const bool asMinutes = limit && limit->kind == ChargeLimit::Kind::Minutes;
    // Checks both directions: no integer may be lost to another kind or refused, and nothing else
    // may turn into minutes.
    QCOMPARE(asMinutes, minutes.has_value());
    // The limit can be read without another check, because the comparison above has already ended
    // the test if it were missing.
    if (minutes)
        QCOMPARE(limit->minutes, *minutes);
}

void ChargeLimitTest::describes_data()
{
    QTest::addColumn<ChargeLimit>("limit");
    QTest::addColumn<QString>("words");
    QTest::newRow("minutes") << Minutes(60) << "Charge for 60 minutes";
    // One minute takes the singular.
    QTest::newRow("one minute") << Minutes(1) << "Charge for 1 minute";
    // Shown with a point, also where the user typed a comma.
    QTest::newRow("energy") << Energy(7.5) << "Charge until 7.5 kWh are added";
    QTest::newRow("small energy") << Energy(0.05) << "Charge until 0.05 kWh are added";
    // The hour and the minute are both padded to two digits, so 6 and 5 give 06:05.
    QTest::newRow("clock") << Clock(6, 5) << "Charge until 06:05";
    QTest::newRow("ready by") << ReadyBy(20, 7, 0) << "Add 20 kWh by 07:00";
}

void ChargeLimitTest::describes()
{
    QFETCH(ChargeLimit, limit);
    QFETCH(QString, words);
    QCOMPARE(DescribeChargeLimit(limit), words);
}

TOLVANE_CORE_TEST_MAIN(ChargeLimitTest)
#include "ChargeLimitTest.moc"
