#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "app/Application.h"
#include "app/SingleInstance.h"
#include "charge/ChargeControl.h"
#include "charge/Countdown.h"
#include "charge/history/ChargeHistory.h"
#include "charge/history/HistoryStore.h"
#include "charge/prices/PriceFetcher.h"
#include "config/Autostart.h"
#include "dialogs/HistoryWindow.h"
#include "dialogs/TariffDialog.h"
#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "service/RequestRunner.h"
#include "widget/ImageLabel.h"
#include "widget/TrayIcon.h"
#include "widget/Unit4.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSysInfo>
#include <QTimer>
#include <QWindow>

#include <optional>

// The windows as the application object wires them.
class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void timerDialogStartsACountdown();
    void timerDialogClosedWithoutChoiceLeavesCountdownRunning();
    void settingsOkTakesEffectAtOnce();
    void readingsGoOnWhileDialogIsOpen();
    void oneProgramPerFolder();
    void lockThatCannotBeWrittenIsNoSecondProgram();
    void stripMenuOpensHistoryAndStartsAtLogin();
    void tariffFromTheMenuIsKept();
    void marketTariffWithItsFeedFromTheMenu();
    void switchToChargerWithoutPinAsksForIt();
    void chargeBelowFromTheMenuReachesThePlans();

private:
    TApplication* app() const { return static_cast<TApplication*>(qApp); }
    TForm4* widget() const { return app()->Widget(); }
    ScriptedService service_;
    // The program's files (history, countdown) go here, not into the build.
    std::unique_ptr<TestSupport::TempWorkDir> dir_;
};

void ApplicationTest::initTestCase()
{
    QVERIFY(service_.Start());
    dir_ = std::make_unique<TestSupport::TempWorkDir>();
    // No login manager to keep the computer awake.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir_->path().toUtf8() + "/no-bus");
    app()->CreateForms();
    widget()->SetCharger("c", "p");
}

void ApplicationTest::init()
{
    service_.ClearTargets();
    TestSupport::Reports().clear();
}

void ApplicationTest::cleanup()
{
    app()->TimerDialog()->hide();
    app()->SettingsDialog()->hide();
    QTRY_VERIFY(!app()->Core()->CommandsBusy() && !app()->Core()->PollRunning());
    QVERIFY(TestSupport::Reports().isEmpty());
}

void ApplicationTest::timerDialogStartsACountdown()
{
    TestSupport::TempWorkDir dir;
    TForm1* timer = app()->TimerDialog();
    widget()->findChild<QPushButton*>("Button4")->click();
    QVERIFY(timer->isVisible());
    QVERIFY(timer->isModal());
    // In front of the strip, and out of the taskbar, on every window manager.
    QCOMPARE(timer->windowHandle()->transientParent(), widget()->windowHandle());
    timer->LimitField()->setText("2");
    timer->StartButton()->click();
    QVERIFY(!timer->isVisible());
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    QCOMPARE(widget()->findChild<QLabel*>("Label10")->text(), QStringLiteral("2"));
    QVERIFY(app()->Core()->MinuteClock()->isActive());
    // The field shows what the countdown shows: emptied first, so that the
    // typed "2" cannot pass for the tick's figure.
    timer->LimitField()->clear();
    TestSupport::FireTimeout(app()->Core()->MinuteClock());
    QCOMPARE(timer->LimitField()->text(), QStringLiteral("2"));
    QCOMPARE(timer->LimitField()->text(), widget()->findChild<QLabel*>("Label10")->text());
    // Without a login manager the figure says what the computer must do.
    const QString awake = "The computer must stay awake until the limit ends";
    QTRY_VERIFY(widget()->findChild<QLabel*>("Label10")->toolTip().contains(awake));
    QVERIFY(widget()->findChild<QLabel*>("Label10")->toolTip().startsWith("Charging stops at"));
    widget()->findChild<QPushButton*>("Button3")->click();
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
    QVERIFY(!widget()->findChild<QLabel*>("Label10")->toolTip().contains(awake));
}

void ApplicationTest::timerDialogClosedWithoutChoiceLeavesCountdownRunning()
{
    // Opening the dialog to see the minutes left, then Escape: the charge
    // still ends on time.
    TestSupport::TempWorkDir dir;
    TForm1* timer = app()->TimerDialog();
    widget()->StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, 10, 0, {}}, "10");
    QTRY_COMPARE(service_.Actions(), QStringList{"start"});
    widget()->findChild<QPushButton*>("Button4")->click();
    QVERIFY(timer->isVisible());
    QVERIFY(app()->Core()->MinuteClock()->isActive());
    timer->close();
    QVERIFY(app()->Core()->MinuteClock()->isActive());
    QVERIFY(app()->Core()->LimitCountdown().Running());
    widget()->findChild<QPushButton*>("Button3")->click();
    QTRY_COMPARE(service_.Actions(), (QStringList{"start", "stop"}));
}

void ApplicationTest::settingsOkTakesEffectAtOnce()
{
    TestSupport::TempWorkDir dir;
    TForm5* settings = app()->SettingsDialog();
    widget()->move(40, 30);
    emit widget()->findChild<ImageLabel*>("Image1")->clicked(); // the gear
    QVERIFY(settings->isVisible());
    QCOMPARE(settings->windowHandle()->transientParent(), widget()->windowHandle());
    settings->ChargerField()->setText("bay 2");
    settings->PinField()->setText("s3cret");
    settings->OpacitySlider()->setValue(0);
    settings->OkButton()->click();

    QTRY_VERIFY(!settings->isVisible());
    QCOMPARE(app()->Core()->CurrentCharger().id, QStringLiteral("bay 2"));
    QCOMPARE(app()->Core()->CurrentCharger().pin, QStringLiteral("s3cret"));
    QCOMPARE(int(widget()->CurrentSettings().opacity), 0);
    QCOMPARE(widget()->pos(), QPoint(40, 30));
    QVERIFY(app()->Core()->PollClock()->isActive());
    QCOMPARE(widget()->findChild<QPlainTextEdit*>("Memo1")->toPlainText().split(u'\n'),
        (QStringList{"bay 2", "", "0", "30", "40"}));

    // Every poll since asks with the new settings; a slow keyring lets the
    // clock poll more than once meanwhile.
    widget()->findChild<QPushButton*>("Button1")->click();
    QTRY_VERIFY(service_.Targets().size() >= 4);
    QVERIFY(service_.Targets().contains(
        QStringLiteral("/api.php?charger=bay%202&pin=s3cret&whatisvoltage=ask")));
    for (const QString& target : service_.Targets())
        QVERIFY2(target.startsWith(QStringLiteral("/api.php?charger=bay%202&pin=s3cret&")),
            qPrintable(target));
    app()->Core()->PollClock()->stop();
    widget()->SetCharger("c", "p");
    widget()->SetAlphaBlendValue(TForm4::InitialAlpha);
}

void ApplicationTest::readingsGoOnWhileDialogIsOpen()
{
    emit widget()->findChild<ImageLabel*>("Image1")->clicked();
    QVERIFY(app()->SettingsDialog()->isVisible());
    service_.Set("whatisvoltage", "227");
    app()->Core()->PollClock()->setInterval(10);
    app()->Core()->PollClock()->start();
    QTRY_COMPARE(widget()->findChild<QLabel*>("Label5")->text(), QStringLiteral("227"));
    app()->Core()->PollClock()->stop();
    app()->Core()->PollClock()->setInterval(5000);
}

void ApplicationTest::oneProgramPerFolder()
{
    TestSupport::TempWorkDir dir;
    {
        const SingleInstance first;
        QVERIFY(first.Acquired());
        const SingleInstance second;
        QVERIFY(!second.Acquired());
    }
    QVERIFY(SingleInstance().Acquired()); // released when the first ends

    // A lock left by a program that died does not hold the folder.
    QFile lock(SingleInstance::LockFileName);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("999999\n" + QCoreApplication::applicationName().toUtf8() + "\n" +
        QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QVERIFY(SingleInstance().Acquired());
}

void ApplicationTest::lockThatCannotBeWrittenIsNoSecondProgram()
{
    // A full disk, as the file size limit gives it, even to root: the
    // program starts all the same and says why it is unguarded.
    TestSupport::TempWorkDir dir;
    std::optional<SingleInstance> instance;
    TestSupport::WithFileSizeLimit(0, [&] { instance.emplace(); });
    QVERIFY(!instance->HeldElsewhere());
    QVERIFY(!instance->Acquired());
    QVERIFY2(instance->Problem().contains("tolvane.lock"), qPrintable(instance->Problem()));
}

void ApplicationTest::stripMenuOpensHistoryAndStartsAtLogin()
{
    auto* menu = widget()->findChild<QMenu*>("StripMenu");
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    QCOMPARE(texts,
        (QStringList{"Chargers", "Charging history\u2026", "Tariff\u2026", "Settings\u2026",
            "Start at login", "Keep awake while charging by a limit", "Close"}));

    widget()->show();
    menu->findChild<QAction*>("HistoryAction")->trigger();
    QVERIFY(app()->HistoryDialog() != nullptr);
    QTRY_VERIFY(app()->HistoryDialog()->isVisible());
    QCOMPARE(app()->HistoryDialog()->windowHandle()->transientParent(), widget()->windowHandle());
    app()->HistoryDialog()->close();

    QAction* login = menu->findChild<QAction*>("StartAtLoginAction");
    const QString entry = Autostart::EntryPath();
    QVERIFY(!QFile::exists(entry));
    login->trigger();
    QVERIFY(login->isChecked());
    QVERIFY(Autostart::IsAutostartEnabled(entry, QDir::currentPath()));
    login->trigger();
    QVERIFY(!login->isChecked());
    QVERIFY(!QFile::exists(entry));

    // Keeping the computer awake is on until unticked, and stays unticked.
    QAction* awake = menu->findChild<QAction*>("KeepAwakeAction");
    QVERIFY(awake->isChecked());
    awake->trigger();
    QVERIFY(!awake->isChecked());
    QCOMPARE(QSettings(TrayIcon::SettingsPath(), QSettings::IniFormat).value("keep-awake"),
        QVariant(false));
    awake->trigger();
    widget()->hide();
}

namespace {
// The tariff dialog, opened from the strip's menu.
TariffDialog* OpenTariffDialog(TForm4* strip)
{
    strip->findChild<QAction*>("TariffAction")->trigger();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TariffDialog*>(window))
            return found;
    return nullptr;
}
} // namespace

void ApplicationTest::tariffFromTheMenuIsKept()
{
    widget()->show();
    TariffDialog* dialog = OpenTariffDialog(widget());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowHandle()->transientParent(), widget()->windowHandle());
    dialog->TariffField()->setText(QStringLiteral("EUR 0.12 23:00-07:00, 0.30"));
    dialog->FromField()->setDate(QDate(2025, 3, 1));
    dialog->OkButton()->click();
    QVERIFY(!dialog->isVisible());

    HistoryStore store(QString::fromLatin1(HistoryFileName));
    QVERIFY2(store.OpenForReading(), qPrintable(store.Error()));
    const QList<DatedTariff> kept = store.Tariffs();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].from, QDate(2025, 3, 1));
    QCOMPARE(TariffText(kept[0].tariff), QStringLiteral("EUR 0.12 23:00-07:00, 0.30"));
}

// A feed and a market tariff in one go: the feed is kept first, so the
// tariff is taken, and prices are fetched from it; the dialog says what
// went wrong fetching, the strip that no prices are known.
void ApplicationTest::marketTariffWithItsFeedFromTheMenu()
{
    TariffDialog* dialog = OpenTariffDialog(widget());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    const QString feed = QStringLiteral("energy-charts:DE-LU@http://127.0.0.1:1");
    dialog->FeedField()->setText(QStringLiteral("energy-charts:DE-LU"));
    QVERIFY(dialog->OkButton()->isEnabled());
    dialog->FeedField()->setText(QStringLiteral("energy-charts"));
    QVERIFY(!dialog->OkButton()->isEnabled());
    QVERIFY(!dialog->FeedStatusLabel()->text().isEmpty());
    dialog->FeedField()->setText(feed);
    dialog->TariffField()->setText(QStringLiteral("EUR market + 0.15"));
    dialog->OkButton()->click();
    QVERIFY(!dialog->isVisible());

    QCOMPARE(TariffText(app()->History()->Tariffs().constLast().tariff),
        QStringLiteral("EUR market + 0.15"));
    QVERIFY(app()->Prices()->Running());
    // No price kept yet: the strip's energy tooltip says so at once.
    QVERIFY2(widget()->findChild<QLabel*>("Label8")->toolTip().contains("No market prices known"),
        qPrintable(widget()->findChild<QLabel*>("Label8")->toolTip()));
    QTRY_VERIFY(
        app()->Prices()->LastProblem().reason.contains(QLatin1String("connection refused")));
    widget()->findChild<QAction*>("TariffAction")->trigger();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->FeedField()->text(), feed);
    QVERIFY2(dialog->FeedStatusLabel()->text().contains(QLatin1String("connection refused")),
        qPrintable(dialog->FeedStatusLabel()->text()));
    dialog->reject();
    app()->Prices()->Stop();
}

// Shown from the Chargers menu, a charger with no PIN of its own opens the
// settings with it filled in; until OK, nothing is switched.
void ApplicationTest::switchToChargerWithoutPinAsksForIt()
{
    TestSupport::TempWorkDir dir;
    const QString other = QStringLiteral("no-pin-yet");
    const QString shown = app()->Core()->CurrentCharger().id;
    app()->Core()->Stop(other); // it now has a charge, and a place in the menu
    auto* menu = widget()->findChild<QMenu*>("ChargersMenu");
    QVERIFY(menu);
    emit menu->aboutToShow();
    QAction* show = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu() && action->text().startsWith(other))
            show = action->menu()->actions().value(0);
    QVERIFY(show);
    QCOMPARE(show->text(), QStringLiteral("Show on the strip"));
    show->trigger();

    TForm5* settings = app()->SettingsDialog();
    QTRY_VERIFY(settings->isVisible());
    QCOMPARE(settings->findChild<QLineEdit*>("Edit1")->text(), other);
    QCOMPARE(settings->findChild<QLineEdit*>("Edit2")->text(), QString());
    QCOMPARE(app()->Core()->CurrentCharger().id, shown);
    QVERIFY(!QFile::exists("config.txt"));
    settings->hide();
}

// The amount to charge below reaches the plans and is read back after a
// restart; under a tariff in another currency, set elsewhere, it does
// nothing.
void ApplicationTest::chargeBelowFromTheMenuReachesThePlans()
{
    const auto restart = [this] {
        app()->DestroyForms();
        app()->CreateForms();
        widget()->SetCharger("c", "p");
    };
    TariffDialog* dialog = OpenTariffDialog(widget());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->TariffField()->setText(QStringLiteral("EUR market + 0.15"));
    dialog->findChild<QCheckBox*>("ChargeBelowCheck")->setChecked(true);
    dialog->findChild<QLineEdit*>("ChargeBelowEdit")->setText(QStringLiteral("-0.05"));
    dialog->OkButton()->click();
    QCOMPARE(app()->Core()->Planning().chargeBelowMicro, std::optional<qint64>(-50'000));

    restart();
    QCOMPARE(app()->Core()->Planning().chargeBelowMicro, std::optional<qint64>(-50'000));
    dialog = OpenTariffDialog(widget());
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->findChild<QCheckBox*>("ChargeBelowCheck")->isChecked());
    QCOMPARE(dialog->findChild<QLineEdit*>("ChargeBelowEdit")->text(), QStringLiteral("-0.05"));
    dialog->reject();

    QString problem;
    QVERIFY2(app()->History()->SetTariff(QDate::currentDate(),
                 *ParseTariff(QStringLiteral("CHF market"), nullptr, QLocale::c()), &problem),
        qPrintable(problem));
    restart();
    QCOMPARE(app()->Core()->Planning().chargeBelowMicro, std::nullopt);
}

TOLVANE_TEST_MAIN_WITH(TApplication, ApplicationTest)
#include "ApplicationTest.moc"
