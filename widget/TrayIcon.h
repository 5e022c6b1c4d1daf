#pragma once

#include "charge/ChargeControl.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

class QAction;
class QMenu;
class QSystemTrayIcon;
class TForm4;

// What the tray shows of the charge core: its picture and its tooltip.
// Worked out apart from the icon, so that it holds where no tray runs.
struct TrayLook {
    enum class State { Idle, Charging, Limit, Attention };
    State state = State::Idle;
    QString icon; // the picture's name under :/assets, without ".png"
    QString toolTip;
    bool operator==(const TrayLook&) const = default;
};

// A Stop not confirmed or a reading that did not come (of any charger)
// before a running limit, before charging (power above zero).
TrayLook LookOf(const ChargeStatus& status);

// The tray icon beside the strip: shows the state, a left click shows or
// hides the strip, its menu holds the strip's commands and the strip's own
// menu. Without a tray host there is no icon and the strip stays shown.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The core and the strip belong to the application and outlive the tray.
    TrayIcon(ChargeControl& core, TForm4& strip, QObject* parent = nullptr);
    ~TrayIcon() override;

    // A tray host runs, and the icon is in it.
    bool Available() const;
    const TrayLook& Look() const { return look_; }
    QMenu* Menu() const { return menu_.get(); }

    // Whether the strip is to be shown at start: hidden only when it was
    // hidden in this folder the last time, and a tray host runs now.
    bool StripWanted() const;
    // The strip was hidden in this folder the last time.
    static bool HiddenHere();
    // Shows or hides the strip and keeps the choice for the next start. The
    // strip is never hidden without a tray to bring it back.
    void SetStripShown(bool shown);
    void ToggleStrip() { SetStripShown(!StripShownNow()); }

    // The user's settings file that keeps in which folders the strip is
    // hidden.
    static QString SettingsPath();

private:
    void Update();
    bool StripShownNow() const;
    void TrayLost();

    ChargeControl& core_;
    TForm4& strip_;
    std::unique_ptr<QMenu> menu_;
    QMenu* chargers_;
    QAction* showStrip_;
    QSystemTrayIcon* icon_ = nullptr;
    QTimer* lookLater_;
    TrayLook look_;
    // What look_ was worked out from: a poll's readings often leave it as it was.
    std::optional<ChargeStatus> lookedAt_;
};
