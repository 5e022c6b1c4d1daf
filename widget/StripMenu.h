#pragma once

#include <QMenu>

class ChargeControl;

// The strip's right-button menu, where new commands go: the strip's layout
// is fixed. It says what was chosen; the application decides what follows.
class StripMenu : public QMenu {
    Q_OBJECT
public:
    // The core outlives the menu.
    StripMenu(ChargeControl& core, QWidget* parent);

    // The check mark of "Start at login".
    void SetStartAtLogin(bool on);
    // The check mark of "Keep awake while charging by a limit".
    void SetKeepAwake(bool on);
    // The chargers as the menu lists them, into `menu`.
    void FillChargers(QMenu* menu);

signals:
    void HistoryRequested();
    void TariffRequested();
    void SettingsRequested();
    void StartAtLoginToggled(bool on);
    void KeepAwakeToggled(bool on);
    // Another charger is to be shown.
    void ChargerSwitchRequested(const QString& id);
    void CloseRequested();

private:
    ChargeControl& core_;
    QMenu* chargers_;
    QAction* startAtLogin_;
    QAction* keepAwake_;
};
