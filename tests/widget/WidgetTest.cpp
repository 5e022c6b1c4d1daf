#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "widget/ImageLabel.h"
#include "widget/Unit4.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {
QList<QLabel*> ValueLabels()
{
    return {Form4->Label5, Form4->Label6, Form4->Label7, Form4->Label8};
}

QStringList ValueTexts()
{
    QStringList texts;
    for (QLabel* label : ValueLabels())
        texts.append(label->text());
    return texts;
}

const QStringList ReadingActions{"whatisvoltage", "whatiscurrent", "whatispower", "whatisenergy"};
} // namespace

class WidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowLayout();
    void pollAsksFourReadingsInOrder();
    void limits_data();
    void limits();
    void failedReadingExplainsInTooltip();
    void tickDuringPollStartsNoSecondPoll();
    void commandDuringPollKeepsEachAnswer();
    void readingsGoOnWhileDialogIsOpen();
    void startAndStop();
    void timerStartPausesAndOpensDialog();
    void dragOnlyFromBackground();
    void closingWaitsForRequestUnderWay();

private:
    void Poll();
    ScriptedService service_;
};

void WidgetTest::initTestCase()
{
    QVERIFY(service_.Start());
    static_cast<TApplication*>(qApp)->CreateForms();
    Form4->WebBrowser1->SetTimeLimit(std::chrono::seconds(2));
}

void WidgetTest::init()
{
    ChargerId = "c1";
    ChargerPin = "p1";
    service_.ClearScript();
    service_.ClearTargets();
    service_.Set("whatisvoltage", "230");
    service_.Set("whatiscurrent", "15.5");
    service_.Set("whatispower", "3.6");
    service_.Set("whatisenergy", "12.4");
    TestSupport::Reports().clear();
}

void WidgetTest::cleanup()
{
    QTRY_VERIFY(!Form4->WebBrowser1->Busy());
    Form1->hide();
    Form5->hide();
    QVERIFY(TestSupport::Reports().isEmpty());
}

void WidgetTest::Poll()
{
    Form4->Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Form4->PollRunning(), 10000);
}

void WidgetTest::windowLayout()
{
    QCOMPARE(Form4->size(), QSize(314, 46));
    QCOMPARE(Form4->windowTitle(), QStringLiteral("Tolvane"));
    QVERIFY(Form4->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(Form4->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(int(Form4->AlphaBlendValue()), 128);
    QCOMPARE(Form4->pos(), QPoint(300, 0));
    QVERIFY(!Form4->Timer1->isActive());
    QCOMPARE(Form4->Timer1->interval(), 5000);
    QVERIFY(!Form4->Timer2->isActive());
    QCOMPARE(Form4->Timer2->interval(), 60000);
    QVERIFY(!Form4->rect().intersects(Form4->Button1->geometry()));
    QVERIFY(Form4->Memo1->isHidden());
    QCOMPARE(Form4->Label10->text(), QStringLiteral("0"));
    QVERIFY(Form4->Label10->font().bold());
    QCOMPARE(QImage(Form4->Image1->picture()).size(), QSize(20, 20));
    QCOMPARE(QImage(Form4->Image2->picture()).size(), QSize(20, 20));
    QVERIFY(!Form4->Image1->stretch());
    QVERIFY(Form4->Image2->stretch());
    QCOMPARE(Form4->Button2->text(), QStringLiteral("Start"));
    QCOMPARE(Form4->Button3->text(), QStringLiteral("Stop"));
    QCOMPARE(Form4->Button4->text(), QStringLiteral("Timer Start"));
}

void WidgetTest::pollAsksFourReadingsInOrder()
{
    ChargerId = "A&B C=\u00e9/";
    ChargerPin = "p 1";
    Form4->show();
    Poll();
    QCOMPARE(Form4->Label9->text(), ChargerId);
    QCOMPARE(ValueTexts(), (QStringList{"230", "15.5", "3.6", "12.4"}));
    const QString query = "charger=A%26B%20C%3D%C3%A9%2F&pin=p%201&";
    QCOMPARE(service_.Targets(),
        (QStringList{"/api.php?" + query + "whatisvoltage=ask",
            "/api.php?" + query + "whatiscurrent=ask", "/api.php?" + query + "whatispower=ask",
            "/api.php?" + query + "whatisenergy=ask"}));
    QCOMPARE(Form4->Label5->accessibleName(), QStringLiteral("Voltage 230"));
    QCOMPARE(Form4->Label8->accessibleName(), QStringLiteral("Energy 12.4"));
    QVERIFY(Form4->Label5->toolTip().startsWith("Received at "));
    // Labels take the width of their text.
    QVERIFY(Form4->Label6->width() > Form4->Label5->width() / 2);
    Form4->hide();
}

void WidgetTest::limits_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("voltage 230") << "whatisvoltage"
                                 << "230"
                                 << "230";
    QTest::newRow("voltage 230.5") << "whatisvoltage"
                                   << "230.5"
                                   << "?";
    QTest::newRow("voltage four chars") << "whatisvoltage"
                                        << "23.0"
                                        << "?";
    QTest::newRow("current four chars") << "whatiscurrent"
                                        << "23.0"
                                        << "23.0";
    QTest::newRow("current 15.5") << "whatiscurrent"
                                  << "15.5"
                                  << "15.5";
    QTest::newRow("current 15.55") << "whatiscurrent"
                                   << "15.55"
                                   << "?";
    QTest::newRow("power empty") << "whatispower"
                                 << ""
                                 << "";
    QTest::newRow("energy in markup") << "whatisenergy"
                                      << "<html><body> 7.25\n</body></html>"
                                      << "7.25";
    QTest::newRow("energy surrogate pair") << "whatisenergy"
                                           << "\U0001F50B\U0001F50B\U0001F50B"
                                           << "?";
}

void WidgetTest::limits()
{
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    service_.Set(action, answer);
    Poll();
    QCOMPARE(ValueLabels()[ReadingActions.indexOf(action)]->text(), shown);
}

void WidgetTest::failedReadingExplainsInTooltip()
{
    ChargerPin = "PIN-4711";
    service_.Set("whatisvoltage", ScriptedService::Answer{500, "oops", 0});
    service_.Set(
        "whatiscurrent", "<html><body><h1>Error</h1><p>Bad PIN PIN-4711 given</p></body></html>");
    service_.Set("whatispower", ScriptedService::Answer{200, "1", 4000}); // past the time limit
    Poll();
    QCOMPARE(ValueTexts(), (QStringList{"?", "?", "?", "12.4"}));
    QVERIFY2(Form4->Label5->toolTip().contains("HTTP 500"), qPrintable(Form4->Label5->toolTip()));
    QVERIFY2(
        Form4->Label6->toolTip().contains("Error Bad PIN"), qPrintable(Form4->Label6->toolTip()));
    QVERIFY2(Form4->Label7->toolTip().contains("timed out"), qPrintable(Form4->Label7->toolTip()));
    QCOMPARE(Form4->Label7->accessibleName(), QStringLiteral("Power ?"));
    for (QLabel* label : ValueLabels()) {
        QVERIFY2(!label->toolTip().contains("PIN-4711"), qPrintable(label->toolTip()));
        QVERIFY(!label->toolTip().contains("api.php"));
    }
}

void WidgetTest::tickDuringPollStartsNoSecondPoll()
{
    service_.Set("whatisvoltage", ScriptedService::Answer{200, "231", 300});
    Form4->Button1->click();
    QVERIFY(Form4->PollRunning());
    TestSupport::FireTimeout(Form4->Timer1);
    Form4->Button1->click();
    QTRY_VERIFY(!Form4->PollRunning());
    QCOMPARE(service_.Actions(), ReadingActions);
    QCOMPARE(Form4->Label5->text(), QStringLiteral("231"));
}

void WidgetTest::commandDuringPollKeepsEachAnswer()
{
    service_.Set("whatisvoltage", ScriptedService::Answer{200, "229", 300});
    Form4->Button1->click();
    Form4->Button3->click(); // Stop, while the voltage is under way
    QVERIFY(service_.Actions().contains("stop"));
    QTRY_VERIFY(!Form4->PollRunning());
    QCOMPARE(ValueTexts(), (QStringList{"229", "15.5", "3.6", "12.4"}));
}

void WidgetTest::readingsGoOnWhileDialogIsOpen()
{
    emit Form4->Image1->clicked(); // the gear opens the settings
    QVERIFY(Form5->isVisible());
    service_.Set("whatisvoltage", "227");
    Form4->Timer1->setInterval(10);
    Form4->Timer1->start();
    QTRY_COMPARE(Form4->Label5->text(), QStringLiteral("227"));
    Form4->Timer1->stop();
    Form4->Timer1->setInterval(5000);
}

void WidgetTest::startAndStop()
{
    SetLabelCaption(Form4->Label10, "17");
    Form4->Timer2->start();
    Form4->Button2->click();
    QCOMPARE(service_.Actions(), QStringList{"start"});
    QCOMPARE(Form4->Label10->text(), QStringLiteral("17"));
    QVERIFY(Form4->Timer2->isActive());

    Form4->Button3->click();
    QCOMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QCOMPARE(service_.Targets().last(), QStringLiteral("/api.php?charger=c1&pin=p1&stop=true"));
    QCOMPARE(Form4->Label10->text(), QStringLiteral("0"));
    QCOMPARE(Form4->Label10->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QVERIFY(!Form4->Timer2->isActive());

    // A failed command leaves no trace and raises nothing.
    service_.Set("start", ScriptedService::Answer{503, "busy", 0});
    Form4->Button2->click();
    QCOMPARE(Form4->Label10->text(), QStringLiteral("0"));
}

void WidgetTest::timerStartPausesAndOpensDialog()
{
    Form4->Timer2->start();
    Form4->Button4->click();
    QVERIFY(!Form4->Timer2->isActive());
    QVERIFY(Form1->isVisible());
    QVERIFY(Form1->isModal());
    QVERIFY(service_.Actions().isEmpty());
}

void WidgetTest::dragOnlyFromBackground()
{
    Form4->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form4));
    const QPoint start = Form4->pos();

    // On a label: nothing moves.
    const QPoint onLabel = Form4->Label1->geometry().center();
    QTest::mousePress(Form4->Label1, Qt::LeftButton, {}, Form4->Label1->rect().center());
    QTest::mouseMove(Form4, onLabel + QPoint(30, 10));
    QTest::mouseRelease(Form4, Qt::LeftButton, {}, onLabel + QPoint(30, 10));
    QCOMPARE(Form4->pos(), start);

    // On the bare background: the widget follows the mouse.
    const QPoint bare(120, 8);
    QVERIFY(Form4->childAt(bare) == nullptr);
    QTest::mousePress(Form4, Qt::LeftButton, {}, bare);
    QTest::mouseMove(Form4, bare + QPoint(30, 10));
    QTest::mouseRelease(Form4, Qt::LeftButton, {}, bare + QPoint(30, 10));
    QCOMPARE(Form4->pos(), start + QPoint(30, 10));
    Form4->hide();
    Form4->move(start);
}

void WidgetTest::closingWaitsForRequestUnderWay()
{
    QSignalSpy closed(Form4, &TForm4::Closed);
    service_.Set("stop", ScriptedService::Answer{200, "OK", 300});
    Form4->show();
    QTimer::singleShot(0, Form4->Image2, [] { emit Form4->Image2->clicked(); }); // the cross
    Form4->Button3->click(); // returns when its answer is in
    QVERIFY(closed.isEmpty());
    QCOMPARE(service_.Actions(), QStringList{"stop"});
    QVERIFY(closed.wait(5000));
    QVERIFY(!Form4->isVisible());
}

TOLVANE_TEST_MAIN(WidgetTest)
#include "WidgetTest.moc"
