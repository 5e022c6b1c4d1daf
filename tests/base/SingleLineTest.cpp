/*
 * Checks that SingleLine cuts a text down to one line and that HasLineBreak agrees with it. Each
 * data row pairs a text with the line expected from it, and the one test function runs both
 * functions over every row. The rows cover blanks, empty text, and breaks at the start, inside and
 * at the end.
 */
#include "support/TestMain.h"

#include "base/SingleLine.h"

class SingleLineTest : public QObject {
    Q_OBJECT
private slots:
    void firstLineOnly_data();
    void firstLineOnly();
};

void SingleLineTest::firstLineOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("one line") << "bay7"
                              << "bay7";
    QTest::newRow("blanks kept") << " bay 7 "
                                 << " bay 7 ";
    QTest::newRow("only blanks") << "  "
                                 << "  ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("triple-click copy") << "bay7\n"
                                       << "bay7";
    QTest::newRow("windows copy") << "bay7\r\n"
                                  << "bay7";
    QTest::newRow("break inside") << "bay\n7"
                                  << "bay";
    QTest::newRow("leading breaks") << "\r\n\nbay7"
                                    << "bay7";
    // The first line holds only blanks and is passed over because a later one has text. The chosen
    // line keeps its own blanks.
    QTest::newRow("blank line first") << "  \n bay7 \n"
                                      << " bay7 ";
    // No line has text here, so the first line that isn't empty is expected: the two blanks, not
    // the tab after them.
    QTest::newRow("blank lines only") << "\n  \n\t\n"
                                      << "  ";
    QTest::newRow("breaks only") << "\r\n\r\n"
                                 << "";
    QTest::newRow("lone cr") << "bay7\rx"
                             << "bay7";
    QTest::newRow("vertical tab") << "bay7\vx"
                                  << "bay7";
    QTest::newRow("form feed") << "bay7\fx"
                               << "bay7";
    QTest::newRow("record separator") << QString::fromUtf16(u"bay7\u001Ex") << "bay7";
    QTest::newRow("next line") << QString::fromUtf16(u"bay7\u0085x") << "bay7";
    QTest::newRow("line separator") << QString::fromUtf16(u"bay7\u2028x") << "bay7";
    QTest::newRow("paragraph separator") << QString::fromUtf16(u"\u2029bay7\u2029") << "bay7";
    QTest::newRow("tab is no break") << "bay\t7"
                                     << "bay\t7";
    QTest::newRow("other letters")
        << QString::fromUtf16(u"G\u00E4rage\n2") << QString::fromUtf16(u"G\u00E4rage");
}

void SingleLineTest::firstLineOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(SingleLine(text), line);
    QVERIFY(!HasLineBreak(SingleLine(text)));
    // Ties the two functions together: a text without a break must come back unchanged, and one
    // with a break must come back different. A new row has to keep to this too.
    QCOMPARE(HasLineBreak(text), text != line);
}

TOLVANE_CORE_TEST_MAIN(SingleLineTest)
#include "SingleLineTest.moc"
