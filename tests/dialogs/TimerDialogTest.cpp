#include "support/TestMain.h"

#include "dialogs/Unit1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

class TimerDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void acceptsWhatTheParserAccepts_data();
    void acceptsWhatTheParserAccepts();
    void presetsNeedANumberInTheField();
    void presetWritesItsFigure();
    void showsMinutesLeft();
    void typedMinutesReplaceTheField();

private:
    TForm1 dialog_;
};

void TimerDialogTest::init()
{
    dialog_.hide();
    dialog_.MinutesField()->setText("60");
}

void TimerDialogTest::acceptsWhatTheParserAccepts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("minutes");
    QTest::newRow("blank before") << " 60" << true << 60;
    QTest::newRow("hex") << "$3C" << true << 60;
    QTest::newRow("negative") << "-3" << true << -3;
    QTest::newRow("blank after") << "60 " << false << 0;
    QTest::newRow("words") << "an hour" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TimerDialogTest::acceptsWhatTheParserAccepts()
{
    QFETCH(QString, field);
    QFETCH(bool, starts);
    QFETCH(int, minutes);
    QSignalSpy requested(&dialog_, &TForm1::CountdownRequested);
    dialog_.ShowModal(nullptr);
    QVERIFY(dialog_.isModal());
    dialog_.MinutesField()->setText(field);
    dialog_.StartButton()->click();
    QCOMPARE(dialog_.isVisible(), !starts);
    QCOMPARE(requested.size(), starts ? 1 : 0);
    if (!starts)
        return;
    QCOMPARE(requested[0][0].toInt(), minutes);
    QCOMPARE(requested[0][1].toString(), field); // shown as typed until the first tick
}

void TimerDialogTest::presetsNeedANumberInTheField()
{
    QSignalSpy requested(&dialog_, &TForm1::CountdownRequested);
    dialog_.ShowModal(nullptr);
    for (int preset : {60, 120, 180}) {
        dialog_.MinutesField()->setText("soon");
        dialog_.PresetButton(preset)->click();
        QCOMPARE(dialog_.MinutesField()->text(), QStringLiteral("soon"));
    }
    QVERIFY(dialog_.isVisible());
    QVERIFY(requested.isEmpty());
}

void TimerDialogTest::presetWritesItsFigure()
{
    QSignalSpy requested(&dialog_, &TForm1::CountdownRequested);
    dialog_.ShowModal(nullptr);
    dialog_.MinutesField()->setText("5");
    dialog_.PresetButton(120)->click();
    QCOMPARE(dialog_.MinutesField()->text(), QStringLiteral("120"));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested[0][0].toInt(), 120);
    QCOMPARE(requested[0][1].toString(), QStringLiteral("120"));
    QVERIFY(!dialog_.isVisible());
}

void TimerDialogTest::showsMinutesLeft()
{
    dialog_.ShowMinutesLeft(42);
    QCOMPARE(dialog_.MinutesField()->text(), QStringLiteral("42"));
}

void TimerDialogTest::typedMinutesReplaceTheField()
{
    // A typed 30 is a 30-minute charge, never 6030: at the first opening,
    // at a later one, and after a new figure while the dialog is open.
    QSignalSpy requested(&dialog_, &TForm1::CountdownRequested);
    dialog_.ShowModal(nullptr);
    QVERIFY(QTest::qWaitForWindowActive(&dialog_));
    // Offscreen, a window shown again is not activated again: the keys go
    // to the widget that holds the dialog's focus.
    QCOMPARE(dialog_.focusWidget(), dialog_.MinutesField());
    QTest::keyClicks(dialog_.focusWidget(), "30");
    dialog_.StartButton()->click();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested[0][0].toInt(), 30);

    dialog_.ShowMinutesLeft(29);
    dialog_.ShowModal(nullptr);
    QCOMPARE(dialog_.focusWidget(), dialog_.MinutesField());
    QTest::keyClicks(dialog_.focusWidget(), "45");
    QCOMPARE(dialog_.MinutesField()->text(), QStringLiteral("45"));

    dialog_.hide();
    dialog_.ShowModal(nullptr);
    dialog_.ShowMinutesLeft(28);
    QTest::keyClicks(dialog_.focusWidget(), "15");
    dialog_.StartButton()->click();
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested[1][0].toInt(), 15);
}

TOLVANE_TEST_MAIN(TimerDialogTest)
#include "TimerDialogTest.moc"
