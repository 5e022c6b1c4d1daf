#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "dialogs/Unit1.h"
#include "widget/Unit4.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
QColor FigureColour()
{
    return Form4->Label10->palette().color(QPalette::WindowText);
}
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);
} // namespace

class TimerDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void countsDownAndStopsCharging();
    void acceptsWhatTheParserAccepts_data();
    void acceptsWhatTheParserAccepts();
    void presetsNeedANumberInTheField();
    void presetWritesItsFigure();
    void badFieldDuringTickChangesNothing();
    void timerStartPausesAndReopeningShowsMinutesLeft();
    void negativeShowsRedZeroThenStops();

private:
    ScriptedService service_;
};

void TimerDialogTest::initTestCase()
{
    QVERIFY(service_.Start());
    static_cast<TApplication*>(qApp)->CreateForms();
    ChargerId = "c";
    ChargerPin = "p";
}

void TimerDialogTest::init()
{
    service_.ClearTargets();
    TestSupport::Reports().clear();
    Form4->Timer2->stop();
    Form1->hide();
    Form1->Edit1->setText("60");
    SetLabelCaption(Form4->Label10, "0");
}

void TimerDialogTest::countsDownAndStopsCharging()
{
    Form4->Button3->click(); // black figure to start from
    service_.ClearTargets();
    Form4->Button4->click();
    QVERIFY(Form1->isVisible());
    QVERIFY(Form1->isModal());
    Form1->Edit1->setText("2");
    Form1->Button1->click();

    QCOMPARE(service_.Actions(), QStringList{"start"});
    QVERIFY(!Form1->isVisible());
    QVERIFY(Form4->Timer2->isActive());
    QCOMPARE(Form4->Label10->text(), QStringLiteral("2"));
    QCOMPARE(FigureColour(), Black); // the previous colour until the first tick

    TestSupport::FireTimeout(Form4->Timer2);
    QCOMPARE(Form4->Label10->text(), QStringLiteral("1"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("1"));
    QCOMPARE(FigureColour(), Green);
    QCOMPARE(service_.Actions(), QStringList{"start"});

    TestSupport::FireTimeout(Form4->Timer2);
    QCOMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QCOMPARE(Form4->Label10->text(), QStringLiteral("0"));
    QCOMPARE(FigureColour(), Red);
    QVERIFY(!Form4->Timer2->isActive());
    QVERIFY(TestSupport::Reports().isEmpty());
}

void TimerDialogTest::acceptsWhatTheParserAccepts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("starts");
    QTest::newRow("blank before") << " 60" << true;
    QTest::newRow("hex") << "$3C" << true;
    QTest::newRow("blank after") << "60 " << false;
    QTest::newRow("words") << "an hour" << false;
    QTest::newRow("empty") << "" << false;
}

void TimerDialogTest::acceptsWhatTheParserAccepts()
{
    QFETCH(QString, field);
    QFETCH(bool, starts);
    Form4->Button4->click();
    Form1->Edit1->setText(field);
    Form1->Button1->click();
    QCOMPARE(Form4->Timer2->isActive(), starts);
    QCOMPARE(Form1->isVisible(), !starts);
    QCOMPARE(service_.Actions().size(), starts ? 1 : 0);
    if (!starts)
        return;
    QCOMPARE(Form4->Label10->text(), field); // as typed, until the first tick
    TestSupport::FireTimeout(Form4->Timer2);
    QCOMPARE(Form4->Label10->text(), QStringLiteral("59"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("59"));
}

void TimerDialogTest::presetsNeedANumberInTheField()
{
    Form4->Button4->click();
    for (QPushButton* preset : {Form1->Button2, Form1->Button3, Form1->Button4}) {
        Form1->Edit1->setText("soon");
        preset->click();
        QCOMPARE(Form1->Edit1->text(), QStringLiteral("soon"));
    }
    QVERIFY(Form1->isVisible());
    QVERIFY(!Form4->Timer2->isActive());
    QVERIFY(service_.Actions().isEmpty());
}

void TimerDialogTest::presetWritesItsFigure()
{
    Form4->Button4->click();
    Form1->Edit1->setText("5");
    Form1->Button3->click();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("120"));
    QCOMPARE(Form4->Label10->text(), QStringLiteral("120"));
    QVERIFY(Form4->Timer2->isActive());
    QCOMPARE(service_.Actions(), QStringList{"start"});
}

void TimerDialogTest::badFieldDuringTickChangesNothing()
{
    Form4->Button4->click();
    Form1->Edit1->setText("7");
    Form1->Button1->click();
    Form1->Edit1->setText("7x");
    TestSupport::FireTimeout(Form4->Timer2);
    QCOMPARE(TestSupport::Reports(),
        QStringList{"Test_timer_dialog: '7x' is not a valid integer value."});
    QCOMPARE(Form4->Label10->text(), QStringLiteral("7"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("7x"));
    QVERIFY(Form4->Timer2->isActive());
}

void TimerDialogTest::timerStartPausesAndReopeningShowsMinutesLeft()
{
    Form4->Button4->click();
    Form1->Edit1->setText("10");
    Form1->Button1->click();
    TestSupport::FireTimeout(Form4->Timer2);
    service_.ClearTargets();

    Form4->Button4->click(); // pauses
    QVERIFY(!Form4->Timer2->isActive());
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("9"));
    Form1->close(); // title bar: stays paused, nothing sent
    QVERIFY(!Form4->Timer2->isActive());
    QCOMPARE(Form4->Label10->text(), QStringLiteral("9"));
    QCOMPARE(FigureColour(), Green);
    QVERIFY(service_.Actions().isEmpty());
}

void TimerDialogTest::negativeShowsRedZeroThenStops()
{
    Form4->Button4->click();
    Form1->Edit1->setText("-3");
    Form1->Button1->click();
    service_.ClearTargets();
    TestSupport::FireTimeout(Form4->Timer2);
    QCOMPARE(Form4->Label10->text(), QStringLiteral("0"));
    QCOMPARE(FigureColour(), Red);
    QVERIFY(service_.Actions().isEmpty());
    TestSupport::FireTimeout(Form4->Timer2);
    QCOMPARE(service_.Actions(), QStringList{"stop"});
    QVERIFY(!Form4->Timer2->isActive());
}

TOLVANE_TEST_MAIN(TimerDialogTest)
#include "TimerDialogTest.moc"
