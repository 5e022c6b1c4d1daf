/*
 * Checks which icon and tooltip a charge status gets, and what the tray menu offers and does, in a
 * session without a tray host. The table-driven part hands made-up statuses straight to LookOf,
 * while the later tests drive a scripted service through one core, strip and tray that
 * initTestCase builds and the tests share. Qt Test runs the slots in declaration order, and that
 * matters here: the menu test expects the charger that lookFollowsTheCore has set.
 */
#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "charge/ChargeControl.h"
#include "charge/Transport.h"
#include "service/RequestRunner.h"
#include "widget/TrayIcon.h"
#include "widget/Unit4.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextDocument>

namespace {
// Readings go in as voltage, current, power, energy. Limit, amount left, owed Stop and other
// charges keep their defaults, so a row states only what it adds through the helpers below.
ChargeStatus Status(const QString& charger, std::array<QString, 4> readings)
{
    ChargeStatus status;
    status.charger = charger;
    status.readings = std::move(readings);
    return status;
}

ChargeStatus WithLimit(ChargeStatus status, const QString& left)
{
    status.limit = QStringLiteral("Charging stops at 22:40");
    status.left = left;
    return status;
}

ChargeStatus StopOwed(ChargeStatus status)
{
    status.stopUnconfirmed = true;
    return status;
}

// The shown charger, and another with a charge of its own.
ChargeStatus WithOther(ChargeStatus status, const ChargeStatus& other)
{
    // The shown charger goes first in the list. The braces copy it before the assignment, so its
    // own entry doesn't contain the new list.
    status.charges = {status, other};
    return status;
}

// Looks by object name, not by the visible text, and only at the menu's own entries, not inside
// submenus. Gives null when nothing matches.
QAction* Named(const QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}
} // namespace

Q_DECLARE_METATYPE(ChargeStatus)

// The tray's look without a tray host: the test session has none, and the
// offscreen platform none either.
class TrayIconTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lookOfStatus_data();
    void lookOfStatus();
    void lookFollowsTheCore();
    void withoutTrayHostTheStripStays();
    void menuHoldsTheStripsCommands();

private:
    void Poll();
    ScriptedService service_;
    // Not owned: the transport belongs to core_, so this pointer is good only as long as core_
    // lives.
    RunnerTransport* runners_ = nullptr; // the core's
    // Members are destroyed in reverse order, so the tray goes before the strip, and the strip
    // before the core they were built on.
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> strip_;
    std::unique_ptr<TrayIcon> tray_;
};

void TrayIconTest::initTestCase()
{
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(service_.Start());
    service_.Set("whatisvoltage", "230");
    service_.Set("whatiscurrent", "16");
    service_.Set("whatispower", "3.6");
    service_.Set("whatisenergy", "12.4");
    auto transport = std::make_unique<RunnerTransport>();
    runners_ = transport.get();
    core_ = std::make_unique<ChargeControl>(Clock::System(), std::move(transport));
    strip_ = std::make_unique<TForm4>(*core_);
    // A poll asks its four readings one after another, so even four timeouts take about 8 seconds
    // and fit in the 10 that Poll waits.
    runners_->Readings().SetTimeLimit(std::chrono::seconds(2));
    runners_->Commands().SetTimeLimit(std::chrono::seconds(2));
    tray_ = std::make_unique<TrayIcon>(*core_, *strip_);
}

// Returns once the core's poll is over, which needs the event loop that QTRY runs. A timeout
// leaves only this helper; the calling test goes on.
void TrayIconTest::Poll()
{
    strip_->Button1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!core_->PollRunning(), 10000);
}

// The rows pin an order of precedence: an owed Stop or a missing reading gives tray-attention even
// with power flowing, a limit beats plain charging, and with none of these the icon is idle unless
// there is power. Tooltips are given as plain text; lookOfStatus works out the escaped form.
void TrayIconTest::lookOfStatus_data()
{
    QTest::addColumn<ChargeStatus>("status");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("toolTip");
    const std::array<QString, 4> charging{"230", "16", "3.7", "12.3"};
    const std::array<QString, 4> idle{"230", "0", "0", "12.3"};
    QTest::newRow("no charger yet") << ChargeStatus{} << "tray-idle"
                                    << "Tolvane: no charger set yet";
    QTest::newRow("no readings yet") << Status("demo", {}) << "tray-idle"
                                     << "Tolvane: demo\nNo readings yet";
    QTest::newRow("no power") << Status("demo", idle) << "tray-idle"
                              << "Tolvane: demo\n0 kW, 12.3 kWh";
    QTest::newRow("charging") << Status("demo", charging) << "tray-charging"
                              << "Tolvane: demo\n3.7 kW, 12.3 kWh";
    // The charger's own text is no figure to go by.
    QTest::newRow("power in words") << Status("demo", {"230", "16", "1e3", "12.3"}) << "tray-idle"
                                    << "Tolvane: demo\n1e3 kW, 12.3 kWh";
    QTest::newRow("minutes left") << WithLimit(Status("demo", charging), "35 minutes")
                                  << "tray-limit"
                                  << "Tolvane: demo\n3.7 kW, 12.3 kWh\n35 minutes left";
    QTest::newRow("energy left") << WithLimit(Status("demo", charging), "3.4 kWh") << "tray-limit"
                                 << "Tolvane: demo\n3.7 kW, 12.3 kWh\n3.4 kWh left";
    QTest::newRow("Stop not confirmed")
        << StopOwed(WithLimit(Status("demo", charging), "0 minutes")) << "tray-attention"
        << "Tolvane: demo\n3.7 kW, 12.3 kWh\n0 minutes left\nStop not confirmed yet";
    QTest::newRow("unreachable") << Status("demo", {"?", "?", "?", "?"}) << "tray-attention"
                                 << "Tolvane: demo\n? kW, ? kWh\nThe last poll got no answer";
    // The tooltip quotes only power and energy, so the lost current shows just in the icon and the
    // last line.
    QTest::newRow("one reading missing")
        << Status("demo", {"230", "?", "3.7", "12.3"}) << "tray-attention"
        << "Tolvane: demo\n3.7 kW, 12.3 kWh\nThe last poll got no answer";
    // The shown charger is idle here, so the limit icon can only come from the other one.
    QTest::newRow("another charger's limit")
        << WithOther(Status("demo", idle), WithLimit(Status("garage", {}), "12 minutes"))
        << "tray-limit"
        << "Tolvane: demo\n0 kW, 12.3 kWh\nAlso watched: garage, 12 minutes left";
    QTest::newRow("another charger's Stop")
        << WithOther(Status("demo", charging), StopOwed(Status("garage", {}))) << "tray-attention"
        << "Tolvane: demo\n3.7 kW, 12.3 kWh\nAlso watched: garage, Stop not confirmed";
    // Being watched without a limit or an owed Stop adds a line but leaves the icon alone.
    QTest::newRow("another charger's open session")
        << WithOther(Status("demo", idle), Status("garage", {})) << "tray-idle"
        << "Tolvane: demo\n0 kW, 12.3 kWh\nAlso watched: garage";
    QTest::newRow("markup in the name") << Status("<b>x</b>", idle) << "tray-idle"
                                        << "Tolvane: <b>x</b>\n0 kW, 12.3 kWh";
}

void TrayIconTest::lookOfStatus()
{
    QFETCH(ChargeStatus, status);
    QFETCH(QString, icon);
    QFETCH(QString, toolTip);
    const TrayLook look = LookOf(status);
    QCOMPARE(look.icon, icon);
    // Text that Qt would take for markup is escaped, so that it shows as it is.
    QCOMPARE(look.toolTip,
        Qt::mightBeRichText(toolTip) ? Qt::convertFromPlainText(toolTip, Qt::WhiteSpaceNormal)
                                     : toolTip);
    // Every state has its picture, at both sizes.
    QCOMPARE(QImage(":/assets/" + icon + ".png").size(), QSize(22, 22));
    // A picture that isn't in the resources loads as a null image of size 0x0, so the size checks
    // also catch a missing file.
    QCOMPARE(QImage(":/assets/" + icon + "@2x.png").size(), QSize(44, 44));
}

void TrayIconTest::lookFollowsTheCore()
{
    strip_->SetCharger("c1", "p1");
    QCOMPARE(tray_->Look().icon, QStringLiteral("tray-idle"));
    Poll();
    QTRY_COMPARE(tray_->Look().icon, QStringLiteral("tray-charging"));
    QCOMPARE(tray_->Look().toolTip, QStringLiteral("Tolvane: c1\n3.6 kW, 12.4 kWh"));

    // Only the power fails, so energy keeps its figure while the power turns to "?".
    service_.Set("whatispower", ScriptedService::Answer{500, "busy", 0});
    Poll();
    QTRY_COMPARE(tray_->Look().icon, QStringLiteral("tray-attention"));
    QCOMPARE(tray_->Look().toolTip,
        QStringLiteral("Tolvane: c1\n? kW, 12.4 kWh\nThe last poll got no answer"));

    service_.Set("whatispower", "0");
    Poll();
    QTRY_COMPARE(tray_->Look().icon, QStringLiteral("tray-idle"));
}

void TrayIconTest::withoutTrayHostTheStripStays()
{
    // With no saved choice the strip counts as wanted, and the check for the file further down can
    // tell that nothing was written.
    QFile::remove(TrayIcon::SettingsPath());
    QVERIFY(!tray_->Available());
    QVERIFY(tray_->StripWanted());
    strip_->show();
    tray_->SetStripShown(false);
    QVERIFY(strip_->isVisible());
    tray_->ToggleStrip();
    QVERIFY(strip_->isVisible());
    QVERIFY(!QFile::exists(TrayIcon::SettingsPath()));
    QAction* showStrip = Named(tray_->Menu(), "ShowStripAction");
    QVERIFY(showStrip);
    // Emitted by hand, as the menu isn't really opened; the entry must be disabled and checked
    // once this signal has been handled.
    emit tray_->Menu()->aboutToShow();
    QVERIFY(!showStrip->isEnabled());
    QVERIFY(showStrip->isChecked());
    strip_->hide();
}

void TrayIconTest::menuHoldsTheStripsCommands()
{
    QMenu* menu = tray_->Menu();
    // The strip's own entries are the strip's actions, not copies.
    for (const char* name :
        {"HistoryAction", "SettingsAction", "StartAtLoginAction", "CloseAction"})
        QCOMPARE(Named(menu, name), strip_->findChild<QAction*>(name));
    QStringList texts;
    // Separators are left out, so the list fixes order and wording but not the grouping.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    QCOMPARE(texts,
        (QStringList{"Start", "Stop", "Timer Start\u2026", "Show the strip", "Chargers",
            "Charging history\u2026", "Tariff\u2026", "Settings\u2026", "Start at login",
            "Keep awake while charging by a limit", "Close"}));

    // The chargers as the strip lists them.
    QMenu* chargers = nullptr;
    // Finds the entry with a submenu; if there were a second one, the last would win.
    for (QAction* action : menu->actions())
        if (action->menu())
            chargers = action->menu();
    QVERIFY(chargers);
    emit chargers->aboutToShow();
    QCOMPARE(chargers->actions().size(), 1);
    QCOMPARE(chargers->actions().first()->text(), QStringLiteral("c1"));
    QVERIFY(chargers->actions().first()->isChecked());

    // The commands go where the strip's buttons send them.
    service_.ClearTargets();
    Named(menu, "TrayStartAction")->trigger();
    QTRY_VERIFY(service_.Actions().contains("start"));
    Named(menu, "TrayStopAction")->trigger();
    QTRY_VERIFY(service_.Actions().contains("stop"));
    // The service sees a command before its answer is back, so the runner is waited for too.
    QTRY_VERIFY(!runners_->Commands().Busy());
    QSignalSpy timer(strip_.get(), &TForm4::TimerDialogRequested);
    Named(menu, "TrayTimerAction")->trigger();
    QCOMPARE(timer.count(), 1);

    QVERIFY(TestSupport::Reports().isEmpty());
}

TOLVANE_TEST_MAIN(TrayIconTest)
#include "TrayIconTest.moc"
