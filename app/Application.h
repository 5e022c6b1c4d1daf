#pragma once

#include <QApplication>
#include <QTimer>

#include <memory>
#include <optional>

class ChargeControl;
class ChargeHistory;
class HistoryWindow;
class BusInterface;
class TForm1;
class TForm4;
class TForm5;
class TariffDialog;
class KeepAwake;
class PriceFetcher;
class Notifier;
struct MarketPlanning;
class TrayIcon;

// The application object: owns the charge core and the windows for
// the life of the program, wires them, and is the last net for handler
// exceptions.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Creates the core and the strip, then the tray, and offers the strip's
    // commands on the session bus.
    void CreateForms();
    void DestroyForms();

    ChargeControl* Core() const { return core_.get(); }
    TForm4* Widget() const { return form4_.get(); }
    // Made at their first opening, as most runs never show them.
    TForm5* SettingsDialog();
    TForm1* TimerDialog();
    ChargeHistory* History() const { return history_.get(); }
    // Created at its first opening: the window costs nothing until then.
    HistoryWindow* HistoryDialog() const { return historyWindow_.get(); }
    BusInterface* Bus() const { return bus_.get(); }
    // Fetches the market prices of the feed in force, once one is set.
    PriceFetcher* Prices() const { return prices_.get(); }

    // Shows the widget and runs the event loop until it has closed; creates
    // the forms first where CreateForms was not called. A problem with the
    // single-instance lock is shown in the strip's tooltip.
    int Run(const QString& lockProblem = QString());

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void CreateStrip();
    // The tray, the sleep inhibitor and the bus interface.
    void CreateDesktopParts();
    void ShowHistory();
    void ShowTariffs();
    // Starts fetching from the feed in force today, or stops when none is.
    void FollowPriceFeed();
    MarketPlanning MarketPlanningNow();
    void ShowPriceStatus();
    // The strip's price line, from the prices and tariffs in force now; again
    // when either changes, or at the moment it says it may change.
    void ShowPriceTip();
    void SetStartAtLogin(bool on);
    // The sleep inhibitor follows the running limits and the menu's choice.
    void WireKeepAwake();
    // The charger's own PIN is read first, without waiting for it.
    void SwitchCharger(const QString& id);
    void SwitchChargerWithPin(const QString& id, const QString& pin, const QString& problem);

    std::unique_ptr<ChargeHistory> history_;
    // Before the core, which notes through it to the end.
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> form4_;
    std::unique_ptr<TForm5> form5_;
    std::unique_ptr<TForm1> form1_;
    std::optional<int> minutesLeft_; // the last shown, for a timer dialog made later
    std::unique_ptr<HistoryWindow> historyWindow_;
    std::unique_ptr<TariffDialog> tariffDialog_;
    // After the history, which it keeps prices in.
    std::unique_ptr<PriceFetcher> prices_;
    std::unique_ptr<BusInterface> bus_;
    QTimer priceTipTimer_; // single shot, to the next change of the price line
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<KeepAwake> keepAwake_;
    bool keepAwakeAllowed_ = true;
    quint64 switchRead_ = 0; // the last switch asked for
};

// Picks the platform plugin before the application object exists: under
// Wayland, XWayland is preferred, since Wayland ignores stay-on-top and
// positioning.
void PreferX11UnderWayland();

// Loads the bundled or system Tahoma, when the machine has it.
void LoadApplicationFonts();
