/*
 * Drives the real timer dialog, a TForm1, through its own field and buttons and checks what it
 * shows and which LimitRequested signal it sends. The _data functions fill tables, and Qt Test
 * runs the function of the same name once for each row, with init() before it. A single dialog_
 * lives through the whole run, so init() brings it back to a hidden state with 60 in the field. A
 * QSignalSpy made inside a test or loop counts the requests from that point on.
 */
#include "support/TestMain.h"

#include "dialogs/Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

class TimerDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsWhatTheGrammarAccepts_data();
    void startsWhatTheGrammarAccepts();
    void presetsNeedALimitInTheField_data();
    void presetsNeedALimitInTheField();
    void presetWritesItsFigure();
    void fieldSaysWhyInItsTooltip_data();
    void fieldSaysWhyInItsTooltip();
    void hintNamesTheKindsBelowTheControls();
    void showsMinutesLeft();
    void typedMinutesReplaceTheField();
    void showsThePlanBeforeItBegins();

private:
    // Unpacks the limit of the first request, the signal's first argument. The spy must already
    // hold one, so the callers compare its size first.
    ChargeLimit Requested(const QSignalSpy& spy) const
    {
        return qvariant_cast<ChargeLimit>(spy.at(0).at(0));
    }

    TForm1 dialog_;
};

// The hint line gives way to the plan while the field holds an amount by a
// time, and it fits there; "Start with timer" commits what was shown.
void TimerDialogTest::showsThePlanBeforeItBegins()
{
    // An empty text means there is no plan to show, and the hint then falls back to its usual
    // wording.
    dialog_.SetPlanPreview([](const ChargeLimit& limit) {
        return limit.kind == ChargeLimit::Kind::ReadyBy
            ? QString("Charges 01:00–04:10, ready by 04:10, about 5.40 EUR")
            : QString();
    });
    auto* hint = dialog_.findChild<QLabel*>("Label1");
    // Taken while the field still holds init()'s 60, so this is the hint without a plan.
    const QString kinds = hint->text();
    dialog_.LimitField()->setText("20 kWh by 07:00");
    QCOMPARE(hint->text(), "Charges 01:00–04:10, ready by 04:10, about 5.40 EUR");
    // Wrapped at the label's width, the plan may not need more height than the label has.
    QVERIFY(hint->heightForWidth(hint->width()) <= hint->height());
    dialog_.LimitField()->setText("20 kWh");
    QCOMPARE(hint->text(), kinds);
    dialog_.LimitField()->setText("20 kWh by 07:00");
    QSignalSpy requested(&dialog_, &TForm1::LimitRequested);
    dialog_.StartButton()->click();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(Requested(requested).kind, ChargeLimit::Kind::ReadyBy);
    // The field is not touched here, so the old hint must come back because the preview is gone.
    // Clearing it also keeps it out of the tests that follow on the same dialog, since init() does
    // not.
    dialog_.SetPlanPreview({});
    QCOMPARE(hint->text(), kinds);
}

// Refused rows leave the dialog open with their text in it, so each test and each row starts by
// undoing that.
void TimerDialogTest::init()
{
    dialog_.hide();
    dialog_.LimitField()->setText("60");
}

// A leading blank passes but a trailing one does not, and $3C is read as hexadecimal: 3 × 16 + 12
// = 60. Refused rows leave the last column empty, since the test returns before comparing it.
void TimerDialogTest::startsWhatTheGrammarAccepts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("limit"); // as DescribeChargeLimit words it
    QTest::newRow("blank before") << " 60" << true << "Charge for 60 minutes";
    QTest::newRow("hex") << "$3C" << true << "Charge for 60 minutes";
    QTest::newRow("negative") << "-3" << true << "Charge for -3 minutes";
    QTest::newRow("energy") << "7,5kWh" << true << "Charge until 7.5 kWh are added";
    QTest::newRow("small energy") << "0.05 kwh" << true << "Charge until 0.05 kWh are added";
    QTest::newRow("clock time") << "6:30" << true << "Charge until 06:30";
    QTest::newRow("amount by a time") << "20 kWh by 7:00" << true << "Add 20 kWh by 07:00";
    QTest::newRow("blank after") << "60 " << false << "";
    QTest::newRow("words") << "an hour" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("too much energy") << "1001 kWh" << false << "";
    QTest::newRow("no such hour") << "24:00" << false << "";
}

void TimerDialogTest::startsWhatTheGrammarAccepts()
{
    QFETCH(QString, field);
    QFETCH(bool, starts);
    QFETCH(QString, limit);
    QSignalSpy requested(&dialog_, &TForm1::LimitRequested);
    // ShowModal() returns while the dialog is open; otherwise the steps below could not reach its
    // field and button.
    dialog_.ShowModal(nullptr);
    QVERIFY(dialog_.isModal());
    dialog_.LimitField()->setText(field);
    dialog_.StartButton()->click();
    // Only an accepted limit closes the dialog; a refused one keeps it open and sends nothing.
    QCOMPARE(dialog_.isVisible(), !starts);
    QCOMPARE(requested.size(), starts ? 1 : 0);
    if (!starts)
        return;
    QCOMPARE(DescribeChargeLimit(Requested(requested)), limit);
    QCOMPARE(requested[0][1].toString(), field); // shown as typed until the first tick
}

// The presets bring their own minutes, yet they too refuse a field that holds no valid limit, down
// to the blank after "5 ".
void TimerDialogTest::presetsNeedALimitInTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("starts");
    QTest::newRow("words") << "soon" << false;
    QTest::newRow("blank after minutes") << "5 " << false;
    QTest::newRow("energy") << "10 kWh" << true;
    QTest::newRow("clock time") << "06:30" << true;
}

void TimerDialogTest::presetsNeedALimitInTheField()
{
    QFETCH(QString, field);
    QFETCH(bool, starts);
    for (int preset : {60, 120, 180}) {
        // A fresh spy for each preset keeps the expected count at one. The dialog and field are
        // set again too, because an accepted preset closes the one and overwrites the other.
        QSignalSpy requested(&dialog_, &TForm1::LimitRequested);
        dialog_.ShowModal(nullptr);
        dialog_.LimitField()->setText(field);
        dialog_.PresetButton(preset)->click();
        QCOMPARE(dialog_.isVisible(), !starts);
        if (!starts) {
            QCOMPARE(dialog_.LimitField()->text(), field);
            QVERIFY(requested.isEmpty());
            continue;
        }
        // A preset is always minutes, whatever kind of limit the field held.
        QCOMPARE(requested.size(), 1);
        // As int, the values can be printed when the comparison fails.
        QCOMPARE(int(Requested(requested).kind), int(ChargeLimit::Kind::Minutes));
        QCOMPARE(Requested(requested).minutes, preset);
    }
}

// The preset's figure replaces the 5 in the field, and the same text goes out as the signal's
// second argument.
void TimerDialogTest::presetWritesItsFigure()
{
    QSignalSpy requested(&dialog_, &TForm1::LimitRequested);
    dialog_.ShowModal(nullptr);
    dialog_.LimitField()->setText("5");
    dialog_.PresetButton(120)->click();
    QCOMPARE(dialog_.LimitField()->text(), QStringLiteral("120"));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(Requested(requested).minutes, 120);
    QCOMPARE(requested[0][1].toString(), QStringLiteral("120"));
    QVERIFY(!dialog_.isVisible());
}

void TimerDialogTest::fieldSaysWhyInItsTooltip_data()
{
    // What the tip must say; the refusal's wording is free as long as it
    // shows each kind of limit by an example.
    QTest::addColumn<QString>("field");
    // Fragments that must all appear in the tooltip, so one row can ask for several.
    QTest::addColumn<QStringList>("says");
    QTest::newRow("words") << "soon" << QStringList{"minutes", "10 kWh", "06:30"};
    QTest::newRow("energy too large")
        << "1500 kWh" << QStringList{"The energy can be at most 1000 kWh."};
    QTest::newRow("energy") << "7,5 kWh" << QStringList{"Charge until 7.5 kWh are added"};
    QTest::newRow("minutes") << "60" << QStringList{"Charge for 60 minutes"};
}

void TimerDialogTest::fieldSaysWhyInItsTooltip()
{
    QFETCH(QString, field);
    QFETCH(QStringList, says);
    dialog_.ShowModal(nullptr);
    QLineEdit* edit = dialog_.findChild<QLineEdit*>("Edit1");
    QVERIFY(edit);
    const auto saysAll = [&] {
        for (const QString& part : says)
            if (!edit->toolTip().contains(part))
                return false;
        return true;
    };
    edit->setText(field);
    // As it is typed, before any button.
    QVERIFY2(saysAll(), qPrintable(edit->toolTip()));
    // Pressing Start may change neither the tip nor the text, whether the row's limit is refused,
    // like "soon", or accepted, like 60.
    const QString typed = edit->toolTip();
    dialog_.StartButton()->click();
    QCOMPARE(edit->toolTip(), typed);
    QCOMPARE(edit->text(), field);
}

void TimerDialogTest::hintNamesTheKindsBelowTheControls()
{
    dialog_.ShowModal(nullptr);
    const auto* hint = dialog_.findChild<QLabel*>("Label1");
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QVERIFY(hint->text().contains("kWh"));
    QVERIFY(hint->text().contains("06:30"));
    // The controls stay where they were; the hint sits below all of them,
    // inside the dialog and tall enough for its wrapped text.
    const QList<QWidget*> controls{dialog_.LimitField(), dialog_.StartButton(),
        dialog_.PresetButton(60), dialog_.PresetButton(120), dialog_.PresetButton(180)};
    // Paired with controls by index, as x, y, width and height.
    const QList<QRect> places{
        {8, 8, 121, 23}, {140, 8, 105, 25}, {8, 39, 75, 25}, {89, 39, 75, 25}, {170, 39, 75, 25}};
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QCOMPARE(controls[i]->geometry(), places[i]);
        // QRect::bottom() is top + height - 1: for the lower row 39 + 25 - 1 = 63, so the hint
        // starts at 64 or further down.
        QVERIFY(hint->geometry().top() > controls[i]->geometry().bottom());
    }
    QVERIFY(dialog_.rect().contains(hint->geometry()));
    QVERIFY2(hint->heightForWidth(hint->width()) <= hint->height(),
        qPrintable(QString::number(hint->heightForWidth(hint->width()))));
}

void TimerDialogTest::showsMinutesLeft()
{
    // The dialog is closed here, so the remaining minutes must reach the field even when it is not
    // on screen.
    dialog_.ShowMinutesLeft(42);
    QCOMPARE(dialog_.LimitField()->text(), QStringLiteral("42"));
}

void TimerDialogTest::typedMinutesReplaceTheField()
{
    // A typed 30 is a 30-minute charge, never 6030: at the first opening,
    // at a later one, and after a new figure while the dialog is open.
    QSignalSpy requested(&dialog_, &TForm1::LimitRequested);
    dialog_.ShowModal(nullptr);
    QVERIFY(QTest::qWaitForWindowActive(&dialog_));
    // Offscreen, a window shown again is not activated again: the keys go
    // to the widget that holds the dialog's focus.
    QCOMPARE(dialog_.focusWidget(), dialog_.LimitField());
    // The keys go in without clearing the field, so 30 comes out only if opening the dialog
    // selected the old 60.
    QTest::keyClicks(dialog_.focusWidget(), "30");
    dialog_.StartButton()->click();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested[0][0].value<ChargeLimit>().minutes, 30);

    // The countdown writes 29 while the dialog is closed; the next opening must select it again,
    // or the keys would give 2945.
    dialog_.ShowMinutesLeft(29);
    dialog_.ShowModal(nullptr);
    QCOMPARE(dialog_.focusWidget(), dialog_.LimitField());
    QTest::keyClicks(dialog_.focusWidget(), "45");
    QCOMPARE(dialog_.LimitField()->text(), QStringLiteral("45"));

    dialog_.hide();
    dialog_.ShowModal(nullptr);
    // QLineEdit::setText() drops the selection, so a figure arriving in the open dialog needs
    // selecting once more. Otherwise 15 would turn into 2815.
    dialog_.ShowMinutesLeft(28);
    QTest::keyClicks(dialog_.focusWidget(), "15");
    dialog_.StartButton()->click();
    // The spy has been counting since the top: the second opening ended in hide() and sent
    // nothing.
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested[1][0].value<ChargeLimit>().minutes, 15);
}

TOLVANE_TEST_MAIN(TimerDialogTest)
#include "TimerDialogTest.moc"
