/*
 * Drives the strip as a user would, by clicks, drags and clock ticks, and checks what it shows and
 * which requests reach a scripted service. Clicks go from the strip to the core, whose transport
 * has one runner for readings and one for commands; the answers come back as label texts, tooltips
 * and button colours. Most tests share one core and one strip, so init puts charger and answers
 * back before each test and cleanup waits until both runners are idle. Tests that close the strip
 * build their own. windowLayout checks starting values and therefore has to stay first.
 */
#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "charge/ChargeControl.h"
#include "charge/Transport.h"
#include "service/RequestRunner.h"
#include "widget/FitLabel.h"
#include "widget/ImageLabel.h"
#include "widget/Unit4.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

namespace {
// The order is the order of a poll, and the index is the step: whatiscurrent is 1, so its answer
// belongs in Reading(1), which is Label6.
const QStringList ReadingActions{"whatisvoltage", "whatiscurrent", "whatispower", "whatisenergy"};

// The text a tooltip shows, as Qt decides between plain and rich text.
QString Shown(const QString& toolTip)
{
    // Goes through a document so that tests compare what a user would see: escaped markup comes
    // back as its visible characters, while live tags would vanish from the text.
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip))
        document.setHtml(toolTip);
    else
        document.setPlainText(toolTip);
    return document.toPlainText();
}
// Writes to the working directory, so a test needs a TempWorkDir first, or it would overwrite a
// config.txt lying there. The file is closed, and so flushed, when it goes out of scope.
void WriteConfig(const QByteArray& bytes)
{
    QFile file("config.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

// The members are shared by the tests below. A test that changes the strip's place, opacity or
// clock interval puts it back itself, since init resets only charger, answers, request log and
// reports.
class WidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowLayout();
    void labelsFitTheirTextAsAdjustSizeWould();
    void pollAsksFourReadingsInOrder();
    void limits_data();
    void limits();
    void failedReadingExplainsInTooltip();
    void answersShowAsPlainTextWithoutPin_data();
    void answersShowAsPlainTextWithoutPin();
    void tickDuringPollStartsNoSecondPoll();
    void commandDuringPollKeepsEachAnswer();
    void startAndStop();
    void commandOutcomesShowOnTheButtons();
    void lastClickReachesTheService();
    void gearAndTimerStartAskForTheirDialogs();
    void opacityHasAFloor_data();
    void opacityHasAFloor();
    void dragOnlyFromBackground();
    void dragEndSavesPosition();
    void stripTakesNoFocus();
    void firstPollWhenSettingsLoad();
    void screenChangeKeepsStripInside();
    void closingWaitsForCommandUnderWay();
    void closingCancelsReadingsAtOnce();
    void priceTipFollowsTheEnergyReading();

private:
    void Poll();
    // Label5-8, the readings, by step.
    QLabel* Reading(int step) const
    {
        return form_->findChild<QLabel*>(QStringLiteral("Label%1").arg(5 + step));
    }
    QStringList ValueTexts() const;
    ScriptedService service_;
    // Points into the transport that core_ owns, so it is valid only while core_ lives.
    RunnerTransport* runners_ = nullptr; // the core's
    // Declared before the strip and so destroyed after it, because the strip is built on the core.
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> form_;
};

void WidgetTest::initTestCase()
{
    QVERIFY(service_.Start());
    form_.reset();
    auto transport = std::make_unique<RunnerTransport>();
    runners_ = transport.get();
    core_ = std::make_unique<ChargeControl>(Clock::System(), std::move(transport));
    form_ = std::make_unique<TForm4>(*core_);
    // Short enough that four timeouts in a row, about 8 seconds, still end inside Poll's 10.
    runners_->Readings().SetTimeLimit(std::chrono::seconds(2));
    runners_->Commands().SetTimeLimit(std::chrono::seconds(2));
}

// Runs before each data row too, not just each test. The request log starts empty, so tests can
// compare the whole list of actions; setting the charger here is expected to ask for nothing.
void WidgetTest::init()
{
    form_->SetCharger("c1", "p1");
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
    // A held answer would keep a runner busy, so the hold is lifted before the wait. Without the
    // wait, a late answer could land in the next test.
    service_.Hold(false);
    QTRY_VERIFY(!runners_->Readings().Busy() && !runners_->Commands().Busy());
    // An unexpected report fails the test. One that provokes a report has to clear it itself, as
    // dragEndSavesPosition does.
    QVERIFY(TestSupport::Reports().isEmpty());
}

void WidgetTest::Poll()
{
    // Clicked in code, since Button1 lies outside the visible strip. A timeout below returns from
    // this helper only, so the caller's own checks still run.
    form_->findChild<QPushButton*>("Button1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!core_->PollRunning(), 10000);
}

QStringList WidgetTest::ValueTexts() const
{
    QStringList texts;
    for (int step = 0; step < 4; ++step)
        texts.append(Reading(step)->text());
    return texts;
}

void WidgetTest::windowLayout()
{
    QCOMPARE(form_->size(), QSize(314, 46));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Tolvane"));
    QVERIFY(form_->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(int(form_->CurrentSettings().opacity), 128);
    QCOMPARE(form_->pos(), QPoint(300, 0));
    // init has already set a charger by now, so this also shows that a charger alone starts
    // neither clock.
    QVERIFY(!core_->PollClock()->isActive());
    QCOMPARE(core_->PollClock()->interval(), 5000);
    QVERIFY(!core_->MinuteClock()->isActive());
    QCOMPARE(core_->MinuteClock()->interval(), 60000);
    QVERIFY(!form_->rect().intersects(form_->findChild<QPushButton*>("Button1")->geometry()));
    QVERIFY(form_->findChild<QPlainTextEdit*>("Memo1")->isHidden());
    QCOMPARE(form_->findChild<QLabel*>("Label10")->text(), QStringLiteral("0"));
    QVERIFY(form_->findChild<QLabel*>("Label10")->font().bold());
    QCOMPARE(QImage(form_->findChild<ImageLabel*>("Image1")->picture()).size(), QSize(20, 20));
    QCOMPARE(QImage(form_->findChild<ImageLabel*>("Image2")->picture()).size(), QSize(20, 20));
    QVERIFY(!form_->findChild<ImageLabel*>("Image1")->stretch());
    QVERIFY(form_->findChild<ImageLabel*>("Image2")->stretch());
    QCOMPARE(form_->findChild<QPushButton*>("Button2")->text(), QStringLiteral("Start"));
    QCOMPARE(form_->findChild<QPushButton*>("Button3")->text(), QStringLiteral("Stop"));
    QCOMPARE(form_->findChild<QPushButton*>("Button4")->text(), QStringLiteral("Timer Start"));
    const QStringList names{"Label1", "Label2", "Label3", "Label4"};
    const QStringList captions{"Volts", "Amp", "kW", "kWh"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form_->findChild<QLabel*>(names[i])->text(), captions[i]);
}

// The strip's labels are sized to their text with one layout of it; the
// size must be adjustSize's to the pixel, in each label's own font.
void WidgetTest::labelsFitTheirTextAsAdjustSizeWould()
{
    // The texts cover what could be measured differently: nothing at all, a bullet, an ampersand,
    // tags and right-to-left letters.
    const QStringList texts{"", "0", "230", "230.4", "-0.25", "16.07", "1234.567", "?",
        "0.1 \u2022", "A charger with a long name \u2022", "W\u00e4rme & <b>x</b>",
        "\u05d0\u05d1 12"};
    for (QLabel* label : form_->findChildren<QLabel*>(QRegularExpression("^Label\\d+$"))) {
        for (const QString& text : texts) {
            label->setText(text);
            FitLabelToText(*label);
            const QSize fitted = label->size();
            // Without this, adjustSize could leave the fitted size as it was and the comparison
            // would prove nothing.
            label->resize(1, 1);
            label->adjustSize();
            QVERIFY2(label->size() == fitted,
                qPrintable(QStringLiteral("%1 \"%2\": %3x%4, adjustSize %5x%6")
                               .arg(label->objectName(), text)
                               .arg(fitted.width())
                               .arg(fitted.height())
                               .arg(label->width())
                               .arg(label->height())));
        }
    }
}

void WidgetTest::pollAsksFourReadingsInOrder()
{
    // The name holds characters with a meaning in a query: & must go out as %26 and = as %3D, or
    // the service would read the rest as another parameter. The space becomes %20, and the
    // accented letter its two UTF-8 bytes, %C3%A9.
    form_->SetCharger("A&B C=\u00e9/", "p 1");
    form_->show();
    Poll();
    QCOMPARE(form_->findChild<QLabel*>("Label9")->text(), core_->CurrentCharger().id);
    QCOMPARE(ValueTexts(), (QStringList{"230", "15.5", "3.6", "12.4"}));
    const QString query = "charger=A%26B%20C%3D%C3%A9%2F&pin=p%201&";
    QCOMPARE(service_.Targets(),
        (QStringList{"/api.php?" + query + "whatisvoltage=ask",
            "/api.php?" + query + "whatiscurrent=ask", "/api.php?" + query + "whatispower=ask",
            "/api.php?" + query + "whatisenergy=ask"}));
    QCOMPARE(Reading(0)->accessibleName(), QStringLiteral("Voltage 230"));
    QCOMPARE(Reading(3)->accessibleName(), QStringLiteral("Energy 12.4"));
    QVERIFY(Reading(0)->toolTip().startsWith("Received at "));
    // Labels take the width of their text.
    QVERIFY(Reading(1)->width() > Reading(0)->width() / 2);
    form_->hide();
}

// The length of the text decides, not its value: "23.0" has four characters and fails as a
// voltage, which takes "230", yet passes as a current, which takes four characters but not the
// five of "15.55". An empty answer counts as failed too.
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
                                 << "?";
    QTest::newRow("energy in markup") << "whatisenergy"
                                      << "<html><body> 7.25\n</body></html>"
                                      << "7.25";
    // Three characters on the screen, but six UTF-16 units, which is what a QString counts.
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
    QCOMPARE(Reading(int(ReadingActions.indexOf(action)))->text(), shown);
}

void WidgetTest::failedReadingExplainsInTooltip()
{
    // A PIN unlike any other text in the answers, so finding it in a tooltip can only mean that it
    // slipped through the masking.
    form_->SetCharger("c1", "PIN-4711");
    service_.Set("whatisvoltage", ScriptedService::Answer{500, "oops", 0});
    // An error page in place of a figure: it is too long for a reading, and the tooltip then
    // quotes its text with the tags gone and the PIN masked.
    service_.Set(
        "whatiscurrent", "<html><body><h1>Error</h1><p>Bad PIN PIN-4711 given</p></body></html>");
    service_.Set("whatispower", ScriptedService::Answer{200, "1", 4000}); // past the time limit
    Poll();
    // A failed step doesn't end the poll: energy is still asked for after three failures and shows
    // its figure.
    QCOMPARE(ValueTexts(), (QStringList{"?", "?", "?", "12.4"}));
    QVERIFY2(Reading(0)->toolTip().contains("HTTP 500"), qPrintable(Reading(0)->toolTip()));
    QVERIFY2(Reading(1)->toolTip().contains("Error Bad PIN"), qPrintable(Reading(1)->toolTip()));
    QVERIFY2(Reading(2)->toolTip().contains("timed out"), qPrintable(Reading(2)->toolTip()));
    QCOMPARE(Reading(2)->accessibleName(), QStringLiteral("Power ?"));
    for (int step = 0; step < 4; ++step) {
        const QString tip = Reading(step)->toolTip();
        QVERIFY2(!tip.contains("PIN-4711"), qPrintable(tip));
        QVERIFY(!tip.contains("api.php"));
    }
}

// In the cut row, 36 x's and a space make 37 characters, so a cut at 40 before masking would leave
// "12#" of the PIN, which the hidden column looks for. Masked first, the PIN is "****", and the
// cut leaves the "***" that the shown column expects.
void WidgetTest::answersShowAsPlainTextWithoutPin_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown"); // what the tooltip must show
    QTest::addColumn<QString>("hidden"); // what it must never show
    QTest::newRow("markup stays text") << "9999"
                                       << "&lt;h1&gt;Type your PIN again&lt;/h1&gt;"
                                       << "\"<h1>Type your PIN again</h1>\""
                                       << "";
    QTest::newRow("no picture") << "9999"
                                << "&lt;img src=/usr/share/pixmaps/x.png&gt; look"
                                << "<img src=/usr/share/pixmaps/x.png> look"
                                << "";
    // The PIN sits where the 40-character cut would split it.
    QTest::newRow("pin at the cut")
        << "12#4&5" << QString(36, u'x') + " 12#4&amp;5 echoed" << QString(36, u'x') + " ***"
        << "12#";
    // The service may echo the PIN as it stood in the request: # is %23 and & is %26, so "12#4&5"
    // reads 12%234%265. It must go as a whole, without leaving "%23" behind.
    QTest::newRow("pin percent-encoded") << "12#4&5"
                                         << "Bad pin=12%234%265 given"
                                         << "Bad pin=**** given"
                                         << "%23";
    QTest::newRow("pin in lower-case hex") << "12#4&5"
                                           << "Bad pin=12%234%265 and 12%234%265"
                                           << "Bad pin=**** and ****"
                                           << "%2";
}

void WidgetTest::answersShowAsPlainTextWithoutPin()
{
    QFETCH(QString, pin);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    form_->SetCharger("c1", pin);
    service_.Set("whatisenergy", "<html><body>" + answer + "</body></html>");
    Poll();
    QCOMPARE(Reading(3)->text(), QStringLiteral("?"));
    const QString tip = Shown(Reading(3)->toolTip());
    QVERIFY2(tip.contains(shown), qPrintable(tip));
    // contains() is true for an empty string, so rows without a forbidden text have to skip this.
    if (!hidden.isEmpty())
        QVERIFY2(!tip.contains(hidden), qPrintable(tip));
}

void WidgetTest::tickDuringPollStartsNoSecondPoll()
{
    // Keeps the poll in its first step, so the tick and the second click both meet a poll under
    // way.
    service_.HoldAction("whatisvoltage", true);
    form_->findChild<QPushButton*>("Button1")->click();
    QTRY_COMPARE(service_.Actions(), QStringList{"whatisvoltage"});
    TestSupport::FireTimeout(core_->PollClock());
    form_->findChild<QPushButton*>("Button1")->click();
    service_.Set("whatisvoltage", "231");
    service_.HoldAction("whatisvoltage", false);
    QTRY_VERIFY(!core_->PollRunning());
    // Four actions and no more: a second poll from the tick or the click would have added to the
    // list.
    QCOMPARE(service_.Actions(), ReadingActions);
}

void WidgetTest::commandDuringPollKeepsEachAnswer()
{
    service_.HoldAction("whatisvoltage", true);
    service_.Set("whatisvoltage", "229");
    form_->findChild<QPushButton*>("Button1")->click();
    QTRY_COMPARE(service_.Actions(), QStringList{"whatisvoltage"});
    // Stop gets through although the voltage is held, because commands have a runner of their own.
    form_->findChild<QPushButton*>("Button3")->click(); // while the voltage is under way
    QTRY_COMPARE(service_.Actions(), (QStringList{"whatisvoltage", "stop"}));
    service_.HoldAction("whatisvoltage", false);
    QTRY_VERIFY(!core_->PollRunning());
    // 229 in the first place shows that Stop's answer wasn't taken for the voltage, and the other
    // three that the poll went on.
    QCOMPARE(ValueTexts(), (QStringList{"229", "15.5", "3.6", "12.4"}));
}

void WidgetTest::startAndStop()
{
    // Start leaves the countdown figure alone; Stop shows a black 0.
    form_->findChild<QLabel*>("Label10")->setText("17");
    form_->findChild<QPushButton*>("Button2")->click();
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    QCOMPARE(form_->findChild<QLabel*>("Label10")->text(), QStringLiteral("17"));

    form_->findChild<QPushButton*>("Button3")->click();
    // Checked without waiting: the figure must change with the click itself, before the service
    // has answered.
    QCOMPARE(form_->findChild<QLabel*>("Label10")->text(), QStringLiteral("0"));
    QCOMPARE(form_->findChild<QLabel*>("Label10")->palette().color(QPalette::WindowText),
        QColor(0, 0, 0));
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QCOMPARE(service_.Targets().last(), QStringLiteral("/api.php?charger=c1&pin=p1&stop=true"));
}

void WidgetTest::commandOutcomesShowOnTheButtons()
{
    QPushButton* start = form_->findChild<QPushButton*>("Button2");
    // Read before the failure, so that the colour after a later success can be compared with it.
    const QColor normal = start->palette().color(QPalette::ButtonText);
    service_.Set("start", ScriptedService::Answer{403, "no", 0});
    start->click();
    QTRY_VERIFY(start->accessibleDescription().startsWith("Start failed at "));
    QVERIFY2(start->accessibleDescription().endsWith(": HTTP 403"),
        qPrintable(start->accessibleDescription()));
    QCOMPARE(start->toolTip(), start->accessibleDescription());
    QCOMPARE(start->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    // Caption and size must stay as they are; only colour, tooltip and accessible description tell
    // the outcome.
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QCOMPARE(start->size(), QSize(41, 23));

    service_.Set("start", "OK");
    start->click();
    QTRY_VERIFY(start->accessibleDescription().startsWith("Start accepted at "));
    QCOMPARE(start->palette().color(QPalette::ButtonText), normal);
    QVERIFY(!start->toolTip().contains("p1"));
}

void WidgetTest::lastClickReachesTheService()
{
    // Against a slow service, the clicks go out one at a time, in order; the
    // ones that pile up meanwhile collapse to the newest.
    service_.Hold(true);
    form_->findChild<QPushButton*>("Button2")->click();
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    // With Start held, 25 pairs of clicks and a last Stop make 51 clicks waiting. Only the newest
    // may survive, so the service sees the first start and then a single stop.
    for (int i = 0; i < 25; ++i) {
        form_->findChild<QPushButton*>("Button3")->click();
        form_->findChild<QPushButton*>("Button2")->click();
    }
    form_->findChild<QPushButton*>("Button3")->click();
    QCOMPARE(service_.Actions(), QStringList{"start"});
    service_.Hold(false);
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QTRY_VERIFY(!runners_->Commands().Busy());
}

void WidgetTest::gearAndTimerStartAskForTheirDialogs()
{
    QSignalSpy settings(form_.get(), &TForm4::SettingsRequested);
    QSignalSpy timer(form_.get(), &TForm4::TimerDialogRequested);
    form_->SetCharger("garage", "4711");
    form_->SetAlphaBlendValue(77);
    emit form_->findChild<ImageLabel*>("Image1")->clicked();
    QCOMPARE(settings.size(), 1);
    // The request carries the values in use, here garage, 4711 and 77, so the dialog can open on
    // what the strip shows now.
    const auto current = settings[0][0].value<ConfigRecord>();
    QCOMPARE(current.charger, QStringLiteral("garage"));
    QCOMPARE(current.pin, QStringLiteral("4711"));
    QCOMPARE(current.opacity, 77);
    QCOMPARE(QPoint(current.left, current.top), form_->pos());
    form_->findChild<QPushButton*>("Button4")->click();
    QCOMPARE(timer.size(), 1);
    QVERIFY(service_.Actions().isEmpty());
    form_->SetAlphaBlendValue(TForm4::InitialAlpha);
}

void WidgetTest::opacityHasAFloor_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("shown");
    QTest::newRow("0") << 0 << int(TForm4::LeastVisibleAlpha);
    QTest::newRow("just below") << TForm4::LeastVisibleAlpha - 1 << int(TForm4::LeastVisibleAlpha);
    QTest::newRow("floor") << int(TForm4::LeastVisibleAlpha) << int(TForm4::LeastVisibleAlpha);
    QTest::newRow("half") << 128 << 128;
    QTest::newRow("opaque") << 255 << 255;
}

void WidgetTest::opacityHasAFloor()
{
    QFETCH(int, alpha);
    QFETCH(int, shown);
    form_->SetAlphaBlendValue(std::uint8_t(alpha));
    QCOMPARE(int(form_->CurrentSettings().opacity), alpha); // kept as given, for the file
    QCOMPARE(qRound(form_->windowOpacity() * 255), shown);
    // 0.15 of 255 is 38.25, so a floor of 38 would fail here and 39 would pass. This checks the
    // constant itself, which the rows above merely follow.
    QVERIFY(form_->windowOpacity() >= 0.15);
    form_->SetAlphaBlendValue(TForm4::InitialAlpha);
}

void WidgetTest::dragOnlyFromBackground()
{
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QPoint start = form_->pos();

    // On a label: nothing moves.
    auto* label = form_->findChild<QLabel*>("Label1");
    const QPoint onLabel = label->geometry().center();
    QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
    QTest::mouseMove(form_.get(), onLabel + QPoint(30, 10));
    QTest::mouseRelease(form_.get(), Qt::LeftButton, {}, onLabel + QPoint(30, 10));
    QCOMPARE(form_->pos(), start);

    // On the bare background: the widget follows the mouse.
    const QPoint bare(120, 8);
    // Makes sure that the point is bare; if a label were moved there, the drag below would fail
    // for a reason hard to see.
    QVERIFY(form_->childAt(bare) == nullptr);
    QTest::mousePress(form_.get(), Qt::LeftButton, {}, bare);
    QTest::mouseMove(form_.get(), bare + QPoint(30, 10));
    QTest::mouseRelease(form_.get(), Qt::LeftButton, {}, bare + QPoint(30, 10));
    QCOMPARE(form_->pos(), start + QPoint(30, 10));
    form_->hide();
    form_->move(start);
}

void WidgetTest::dragEndSavesPosition()
{
    TestSupport::TempWorkDir dir;
    form_->move(300, 0);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QPoint bare(120, 8);
    // Offsets count from where the strip is at the time, so the drags add up: 300,0 goes to
    // 310,10, then to 340,30 and 345,35.
    const auto drag = [this, bare](QPoint by) {
        QTest::mousePress(form_.get(), Qt::LeftButton, {}, bare);
        QTest::mouseMove(form_.get(), bare + by);
        QTest::mouseRelease(form_.get(), Qt::LeftButton, {}, bare + by);
    };

    // No file yet: the settings dialog's OK saves the place with the rest.
    drag(QPoint(10, 10));
    QCOMPARE(form_->pos(), QPoint(310, 10));
    QVERIFY(!QFile::exists("config.txt"));

    // An old file: its PIN stays on line 2, its other lines as they were.
    WriteConfig("c1\r\nold-pin\r\n200\r\n10\r\n310");
    drag(QPoint(30, 20));
    QCOMPARE(form_->pos(), QPoint(340, 30));
    QCOMPARE(TestSupport::ReadBytes("config.txt"), QByteArray("c1\r\nold-pin\r\n200\r\n30\r\n340"));

    // A full disk: said, and the file is left whole.
    TestSupport::WithFileSizeLimit(0, [&] { drag(QPoint(5, 5)); });
    QCOMPARE(form_->pos(), QPoint(345, 35));
    QCOMPARE(TestSupport::Reports().size(), 1);
    QVERIFY2(TestSupport::Reports()[0].contains("Stream write error"),
        qPrintable(TestSupport::Reports()[0]));
    // Cleared here because cleanup takes a leftover report for a failure.
    TestSupport::Reports().clear();
    QCOMPARE(TestSupport::ReadBytes("config.txt"), QByteArray("c1\r\nold-pin\r\n200\r\n30\r\n340"));
    form_->hide();
    form_->move(TForm4::InitialLeft, TForm4::InitialTop);
}

void WidgetTest::stripTakesNoFocus()
{
    // Whether showing activates a window is the window system's business
    // (the offscreen one activates every window): test_strip_x11 checks
    // what an X11 window manager is told.
    for (const QPushButton* button : form_->findChildren<QPushButton*>())
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(form_->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTest::mouseClick(form_->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    // The click sent its command without giving the button the focus, so keys have nothing in the
    // strip to go to.
    QCOMPARE(form_->focusWidget(), nullptr);
    QVERIFY(!form_->isAncestorOf(QApplication::focusWidget()));
    // A Space typed next, with the strip's window under it, presses nothing.
    QTest::keyClick(form_->windowHandle(), Qt::Key_Space);
    QTest::keyClick(form_->windowHandle(), Qt::Key_Return);
    QVERIFY(!runners_->Commands().Busy());
    QCOMPARE(service_.Actions(), QStringList{"start"});
    form_->hide();
}

void WidgetTest::firstPollWhenSettingsLoad()
{
    // Readings come as soon as the settings are there, not at the clock's
    // first tick.
    TestSupport::TempWorkDir dir;
    WriteConfig("c2\r\np2\r\n128\r\n0\r\n300");
    // An hour between ticks, so readings that come now can't come from the clock.
    core_->PollClock()->setInterval(3600 * 1000);
    form_->LoadConfig();
    QTRY_COMPARE(service_.Actions(), ReadingActions);
    QVERIFY(service_.Targets().first().contains("charger=c2&pin=p2&"));
    QTRY_VERIFY(!core_->PollRunning());

    // The record's own PIN is left empty and the real one given beside it; the requests must carry
    // the latter.
    form_->ApplyConfirmedSettings({"c3", "", "128", "0", "300"}, "p3");
    // Two polls are on record by now, so index 4 below is the first request of the second one.
    QTRY_COMPARE(service_.Actions(), ReadingActions + ReadingActions);
    QVERIFY(service_.Targets()[4].contains("charger=c3&pin=p3&"));
    QTRY_VERIFY(!core_->PollRunning());
    // A running clock would add polls to the tests after this one, which compare whole request
    // lists.
    core_->PollClock()->stop();
    core_->PollClock()->setInterval(5000);
}

void WidgetTest::screenChangeKeepsStripInside()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    form_->move(area.right() - 100, area.bottom() - 10);
    emit screen->availableGeometryChanged(area);
    // bottomRight is the last pixel inside the area, so a strip of 314 by 46 just fits when its
    // top left corner lies 313 and 45 before it.
    QTRY_COMPARE(form_->pos(), area.bottomRight() - QPoint(313, 45));
    form_->move(TForm4::InitialLeft, TForm4::InitialTop);
}

void WidgetTest::closingWaitsForCommandUnderWay()
{
    // A core and strip of its own, because closing the shared strip would end it for the tests
    // that follow.
    ChargeControl core;
    TForm4 form(core);
    QSignalSpy closed(&form, &TForm4::Closed);
    form.SetCharger("c1", "p1");
    service_.HoldAction("stop", true);
    form.show();
    form.findChild<QPushButton*>("Button3")->click();
    QTRY_COMPARE(service_.Actions(), QStringList{"stop"});
    emit form.findChild<ImageLabel*>("Image2")->clicked(); // the cross
    // The cross has been clicked, but the Stop is still unanswered. Closing now could lose the
    // command, so the strip stays until the answer is in.
    QVERIFY(closed.isEmpty());
    QVERIFY(form.isVisible());
    service_.HoldAction("stop", false);
    QVERIFY(closed.wait(5000));
    QVERIFY(!form.isVisible());
}

void WidgetTest::closingCancelsReadingsAtOnce()
{
    // A service that never answers: the cross ends the program at once, and
    // no reading is asked for after it.
    auto transport = std::make_unique<RunnerTransport>();
    RunnerTransport& runners = *transport;
    ChargeControl core(Clock::System(), std::move(transport));
    TForm4 form(core);
    QSignalSpy closed(&form, &TForm4::Closed);
    form.SetCharger("c1", "p1");
    // The poll is started by the clock, not by a click, so that closing has a running clock to
    // stop as well.
    core.PollClock()->setInterval(20);
    core.PollClock()->start();
    service_.Hold(true);
    form.show();
    QTRY_COMPARE(service_.Actions(), QStringList{"whatisvoltage"});
    emit form.findChild<ImageLabel*>("Image2")->clicked();
    // Checked without waiting: unlike a command, a reading under way mustn't delay the closing.
    QCOMPARE(closed.size(), 1);
    QVERIFY(!form.isVisible());
    // The service still holds its answer here, so it isn't an answer that makes the runner idle.
    QTRY_VERIFY(!runners.Readings().Busy());
    QVERIFY(!core.PollClock()->isActive());
    TestSupport::FireTimeout(core.PollClock()); // a tick already on its way
    QVERIFY(!runners.Readings().Busy());
    service_.Hold(false);
    // Even with the hold lifted the list hasn't grown: the poll's other three readings were given
    // up.
    QCOMPARE(service_.Actions(), QStringList{"whatisvoltage"});
}

// The price line comes after the reading's own tooltip and outlives polls.
void WidgetTest::priceTipFollowsTheEnergyReading()
{
    const QString price = QStringLiteral("Now 0.31 EUR/kWh; cheapest from 02:15, 0.18");
    auto* energy = form_->findChild<QLabel*>("Label8");
    QVERIFY(energy);
    form_->SetPriceTip(price);
    Poll();
    const QStringList lines = energy->toolTip().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("Received at "), qPrintable(lines[0]));
    QCOMPARE(lines[1], price);
    // The second poll writes the reading's part of the tooltip afresh, and the price must still be
    // the last line.
    Poll();
    QVERIFY(energy->toolTip().endsWith(u'\n' + price));
    QVERIFY(!form_->findChild<QLabel*>("Label7")->toolTip().contains(price));
    // An empty price takes away the line together with its line break, leaving the reading's own
    // tooltip.
    form_->SetPriceTip(QString());
    QVERIFY(energy->toolTip().startsWith("Received at "));
    QVERIFY(!energy->toolTip().contains(u'\n'));
}

TOLVANE_TEST_MAIN(WidgetTest)
#include "WidgetTest.moc"
