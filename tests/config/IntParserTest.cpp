/*
 * Pins down which texts TryStrToInt and StrToInt read as a 32-bit integer. A table gives each text
 * with its value, or an empty optional where it must be refused, and a separate test checks that
 * StrToInt throws with the text quoted.
 */
#include "support/TestMain.h"

#include "config/IntParser.h"

#include <optional>

// Test data columns store their values through Qt's meta-type system, which this makes the type
// known to.
Q_DECLARE_METATYPE(std::optional<int>)

class IntParserTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void throwsWithTheFieldText();
};

void IntParserTest::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("expected");
    const std::optional<int> none;
    auto row = [](const char* name, const QString& text, std::optional<int> value) {
        QTest::newRow(name) << text << value;
    };
    row("decimal", "128", 128);
    row("leading blanks", "  128", 128);
    row("trailing blank", "128 ", none);
    row("leading tab", "\t128", none);
    row("plus", "+7", 7);
    row("minus", "-1", -1);
    row("leading zeros", "000300", 300);
    row("max", "2147483647", 2147483647);
    // The magnitude is one more than an int can hold, so negating after reading into an int would
    // fail here.
    row("min", "-2147483648", std::numeric_limits<int>::min());
    row("above max", "2147483648", none);
    row("below min", "-2147483649", none);
    row("huge", "99999999999999999999", none);
    row("dollar hex", "$FF", 255);
    row("lower hex", "$ff", 255);
    row("x hex", "x1F", 31);
    row("X hex", "X1F", 31);
    row("0x hex", "0x10", 16);
    row("0X hex", "0X10", 16);
    // Eight hex digits are taken as a 32-bit pattern, so the top bit makes the result negative.
    row("hex wraps", "$FFFFFFFF", -1);
    row("hex 80000000", "$80000000", std::numeric_limits<int>::min());
    row("negative hex", "-$10", -16);
    row("blank then hex", " $3C", 60);
    // The same value as $FFFFFFFF, accepted above as -1: the ninth digit alone gets it refused.
    row("nine hex digits", "$0FFFFFFFF", none);
    row("dollar alone", "$", none);
    row("0x alone", "0x", none);
    row("sign alone", "-", none);
    row("empty", "", none);
    row("blanks only", "   ", none);
    row("hex digit in decimal", "12a", none);
    row("blank after sign", "- 1", none);
    row("double sign", "--1", none);
    row("decimal point", "1.5", none);
    row("arabic digits", QString::fromUtf8("\u0661\u0662"), none);
    // \000 is a complete octal escape, so the 2 is a character of its own. The length 3 keeps the
    // text from ending at the zero.
    row("nul inside", QString::fromLatin1("1\0002", 3), none);
}

void IntParserTest::parses()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(TryStrToInt(text), expected);
}

void IntParserTest::throwsWithTheFieldText()
{
    QCOMPARE(StrToInt(" $3C"), 60);
    try {
        // The second character is the letter O, not a zero.
        StrToInt("6O");
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), QStringLiteral("'6O' is not a valid integer value"));
    }
}

TOLVANE_CORE_TEST_MAIN(IntParserTest)
#include "IntParserTest.moc"
