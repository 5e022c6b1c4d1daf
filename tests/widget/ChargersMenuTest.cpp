#include "charge/CoreFixture.h"

#include "widget/Unit4.h"

#include "CloseQuestion.h"

#include <QLabel>
#include <QMenu>

// What the strip shows of a charger it does not show: a mark and its
// tooltip, the Chargers menu, and the close question. The core runs on its
// fakes: the strip is what is tested here.
class ChargersMenuTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void otherChargerIsMarkedAndListed();
    void longNameEndsShortOfTheFigure();
    void closeQuestionNamesTheChargers();
    void stopAndCloseEndsTheShownLimitBesideARefusedStop();

private:
    // The actions of the Chargers menu as it is about to show, by title.
    QMap<QString, QAction*> ChargersMenu()
    {
        auto* menu = form_->findChild<QMenu*>("ChargersMenu");
        emit menu->aboutToShow();
        QMap<QString, QAction*> actions;
        for (QAction* action : menu->actions()) {
            actions.insert(action->text(), action);
            if (action->menu())
                for (QAction* sub : action->menu()->actions())
                    actions.insert(action->text() + " / " + sub->text(), sub);
        }
        return actions;
    }

    std::unique_ptr<TForm4> form_;
};

void ChargersMenuTest::init()
{
    SetUp();
    form_ = std::make_unique<TForm4>(*core_);
}

void ChargersMenuTest::cleanup()
{
    form_.reset();
    TearDown();
}

void ChargersMenuTest::otherChargerIsMarkedAndListed()
{
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommand(false, "HTTP 503");
    core_->SetCharger({"beta", "pb"});
    QCOMPARE(form_->findChild<QLabel*>("Label9")->text(), QString::fromUtf8("beta \u2022"));
    QCOMPARE(form_->findChild<QLabel*>("Label9")->toolTip(),
        QStringLiteral("Also watched: alpha, Stop not confirmed"));

    QMap<QString, QAction*> menu = ChargersMenu();
    QCOMPARE(menu.keys(),
        (QStringList{"alpha: Stop not confirmed", "alpha: Stop not confirmed / Show on the strip",
            "alpha: Stop not confirmed / Stop charging", "beta"}));
    QVERIFY(menu["beta"]->isChecked());
    QSignalSpy switches(form_.get(), &TForm4::ChargerSwitchRequested);
    menu["alpha: Stop not confirmed / Show on the strip"]->trigger();
    QCOMPARE(switches.size(), 1);
    QCOMPARE(switches[0][0].toString(), QStringLiteral("alpha"));
    // A Stop for alpha from the menu, not for the charger shown.
    log_.clear();
    menu["alpha: Stop not confirmed / Stop charging"]->trigger();
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    AnswerCommand(true);
    core_->PollTick();
    AnswerReads("alpha", {"230", "0", "0", "1.0"});
    core_->Poll(); // the strip's own poll keeps the mark as it is
    core_->PollTick();
    QCOMPARE(form_->findChild<QLabel*>("Label9")->text(), QStringLiteral("beta"));
    QCOMPARE(form_->findChild<QLabel*>("Label9")->toolTip(), QString());
}

void ChargersMenuTest::longNameEndsShortOfTheFigure()
{
    const QString name = "Garage Nord" + QString(" P").repeated(1495);
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommand(false, "HTTP 503");
    core_->SetCharger({name, "pb"});
    QLabel* label = form_->findChild<QLabel*>("Label9");
    QVERIFY2(label->geometry().right() < form_->findChild<QLabel*>("Label10")->x(),
        qPrintable(label->text()));
    QVERIFY2(label->text().startsWith("Garage"), qPrintable(label->text()));
    QVERIFY(label->text().endsWith(QString::fromUtf8("\u2026 \u2022")));
    QVERIFY(label->toolTip().startsWith(name + "\nAlso watched: alpha"));
}

void ChargersMenuTest::closeQuestionNamesTheChargers()
{
    core_->SetCharger({"alpha", "pa"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 30, 0, {}}, "30");
    AnswerCommand(true);
    core_->SetCharger({"beta", "pb"});
    QVERIFY(!form_->close());
    const QString asked = AnswerCloseQuestion(*form_, QMessageBox::AcceptRole).value(0);
    QVERIFY2(
        asked.startsWith("A timed charge runs on alpha (30 minutes left)."), qPrintable(asked));
    QCOMPARE(OpenCommands(), QStringList{"alpha/pa/stop"});
    QSignalSpy closed(form_.get(), &TForm4::Closed);
    AnswerCommand(true);
    QCOMPARE(closed.size(), 1);
}

// Another charger's Stop refused must not hide the shown one's limit: the
// question names both, and stopping to close stops that limit too.
void ChargersMenuTest::stopAndCloseEndsTheShownLimitBesideARefusedStop()
{
    core_->SetCharger({"alpha", "pa"});
    core_->Stop();
    AnswerCommand(false, "HTTP 503");
    core_->SetCharger({"beta", "pb"});
    core_->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 30, 0, {}}, "30");
    AnswerCommand(true);
    QVERIFY(!form_->close());
    const QString asked = AnswerCloseQuestion(*form_, QMessageBox::AcceptRole).value(0);
    QVERIFY2(asked.startsWith("alpha has not confirmed the Stop") &&
            asked.contains("A timed charge runs on beta (30 minutes left)."),
        qPrintable(asked));
    QCOMPARE(OpenCommands(), QStringList{"beta/pb/stop"});
}

TOLVANE_TEST_MAIN(ChargersMenuTest)
#include "ChargersMenuTest.moc"
