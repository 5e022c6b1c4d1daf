#pragma once

#include "charge/Clock.h"
#include "config/ConfigFile.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class ChargeControl;
struct ChargeLimit;
class CloseFlow;
class StripMenu;
class StripPlacement;
struct StoredSettings;

namespace Ui {
class TForm4;
}

// The widget: a frameless strip that stays on top. It shows what the charge
// core reports and hands it the user's clicks and the poll clock's ticks.
//
// Controls (.ui): Label1-4 the unit captions "Volts", "Amp", "kW", "kWh";
// Label5-8 the four readings under them; Label9 the charger identifier;
// Label10 the countdown figure; Button1 the hidden poll button, outside the
// strip; Button2 "Start", Button3 "Stop", Button4 "Timer Start"; Image1 the
// gear (settings); Image2 the cross (close); Memo1 the hidden line list the
// settings file is read into. The core owns the five-second poll clock
// (Timer1) and the countdown's minute clock (Timer2).
//
// Its right-button menu (StripMenu), its place on the screens and its drag
// (StripPlacement) and whether it may close (CloseFlow) are parts of their
// own; the strip forwards its events to them.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    // The core belongs to the application and outlives the strip.
    explicit TForm4(ChargeControl& core, QWidget* parent = nullptr);
    ~TForm4() override;

    // Registers the linked-in pictures; once is enough.
    static void InitResources();

    void SetCharger(const QString& id, const QString& pin);

    // Window opacity as one byte, 255 fully opaque; the settings keep it.
    void SetAlphaBlendValue(std::uint8_t value);
    void SetTop(int top);
    void SetLeft(int left);
    // Keeps the whole strip inside the free area of the screen that holds
    // most of it (see KeepInside); the file keeps its values until a save.
    void KeepOnScreen();

    // The values in force, as the settings dialog starts from them.
    ConfigRecord CurrentSettings() const;

    void LoadConfig();
    // The settings are loaded here, once per run: the application calls it
    // right after the first show. The strip never takes the focus, so no
    // activation can be waited for.
    void StartUp();
    // The folder's lock could not be taken, though no other Tolvane holds
    // it: said in the charger's tooltip.
    void SetLockProblem(const QString& problem);
    // The check mark of "Start at login" in the strip's menu.
    void SetStartAtLogin(bool on);
    // The check mark of "Keep awake while charging by a limit".
    void SetKeepAwake(bool on);
    // Why the computer could not be kept awake while a limit runs: said in
    // the figure's tooltip after what the limit says; empty when all is well.
    void SetAwakeProblem(const QString& problem);
    // The strip's right-button menu, whose actions the tray shares.
    StripMenu* Menu() const { return menu_; }

    // Handlers, named after the control and event they serve.
    void FormCreate();
    void FormMouseDown(QMouseEvent* event);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Image1Click();
    void Image2Click();

public slots:
    // The settings dialog's OK: the lines it saved, and the PIN.
    void ApplyConfirmedSettings(const QStringList& lines, const QString& pin);
    // The timer dialog's choice of any limit it takes.
    void StartLimit(const ChargeLimit& limit, const QString& typed);
    // The market price now and the next cheap window, or since when prices
    // are missing: said in the energy reading's tooltip after the reading's
    // own; empty without a market tariff.
    void SetPriceTip(const QString& text);

signals:
    // The settings dialog is to be shown, starting from these values.
    void SettingsRequested(const ConfigRecord& current);
    // The timer dialog is to be shown.
    void TimerDialogRequested();
    // The countdown shows this many minutes left.
    void MinutesLeftShown(int minutes);
    // "Charging history…" was chosen in the strip's menu.
    void HistoryRequested();
    // Another charger is to be shown: a settings change of the first line.
    void ChargerSwitchRequested(const QString& id);
    // "Start at login" was ticked or unticked.
    void StartAtLoginToggled(bool on);
    // "Keep awake while charging by a limit" was ticked or unticked.
    void KeepAwakeToggled(bool on);
    // "Tariff…" was chosen in the strip's menu.
    void TariffRequested();
    // The widget has closed: the program ends.
    void Closed();

public:
    static constexpr int InitialLeft = 300;
    static constexpr int InitialTop = 0;
    static constexpr std::uint8_t InitialAlpha = 128;
    // About 15 %: the strip can always be found, and its gear clicked.
    static constexpr std::uint8_t LeastVisibleAlpha = 39;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowFigureTip();
    // Without `pinKnown`, the charger's PIN is being read meanwhile.
    bool ApplySettings(const StoredSettings& settings, const QString& pin, bool pinKnown = true);
    // The configured charger's PIN from the keyring, without waiting.
    void ReadPinLater(const QString& charger);
    void PinRead(const QString& charger, quint64 read, const QString& pin, const QString& problem);
    void SetMemoLines(const QStringList& lines);
    void Connect();
    void ShowReading(int step, const QString& text, const QString& tip, const QString& name);
    void ShowCommandOutcome(int command, bool ok, const QString& outcome);
    void ShowChargerTip();
    void ShowEnergyTip();
    // A dragged place is kept for the next start.
    void KeepDraggedPlace();

    std::unique_ptr<Ui::TForm4> ui;
    ChargeControl& core_;
    StripMenu* menu_; // the right mouse button's
    StripPlacement* placement_;
    CloseFlow* closeFlow_;
    QString figureTip_; // the core's
    QString awakeProblem_;
    QString energyTip_; // the core's
    QString priceTip_;

    std::uint8_t alphaBlendValue_ = InitialAlpha;
    QStringList memoLines_;
    QString lockProblem_;
    // The shown charger's name as it fits beside the figure, and what it
    // was measured for.
    QString elidedFrom_;
    QString elided_;
    QString pinProblem_;
    // The keyring read under way, if any: the last one begun.
    quint64 pinRead_ = 0;
    bool pinReading_ = false;
    // The settings open once the PIN is read, not without it.
    bool settingsAfterPin_ = false;
    bool startedUp_ = false;
};
