/*
 * Builds the strip's popup menu once and passes most choices on as signals; Stop charging goes
 * straight to the core. The Chargers submenu starts empty, and FillChargers fills it anew whenever
 * it is about to open, so it shows the core's state at that moment. The two check marks follow
 * clicks and the setters alike. The tray menu borrows the top-level actions and calls FillChargers
 * for a submenu of its own.
 */
#include "StripMenu.h"

#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"

StripMenu::StripMenu(ChargeControl& core, QWidget* parent)
    : QMenu(parent)
    , core_(core)
    , chargers_(new QMenu(tr("Chargers"), this))
{
    setObjectName(QStringLiteral("StripMenu"));
    chargers_->setObjectName(QStringLiteral("ChargersMenu"));
    addMenu(chargers_);
    connect(chargers_, &QMenu::aboutToShow, this,
        [this] { ErrorReport::Guard([this] { FillChargers(chargers_); }); });
    QAction* history = addAction(tr("Charging history…"));
    history->setObjectName(QStringLiteral("HistoryAction"));
    connect(history, &QAction::triggered, this, &StripMenu::HistoryRequested);
    QAction* tariff = addAction(tr("Tariff…"));
    tariff->setObjectName(QStringLiteral("TariffAction"));
    connect(tariff, &QAction::triggered, this, &StripMenu::TariffRequested);
    QAction* settings = addAction(tr("Settings…"));
    settings->setObjectName(QStringLiteral("SettingsAction"));
    connect(settings, &QAction::triggered, this, &StripMenu::SettingsRequested);
    startAtLogin_ = addAction(tr("Start at login"));
    startAtLogin_->setObjectName(QStringLiteral("StartAtLoginAction"));
    startAtLogin_->setCheckable(true);
    // triggered comes from a click, not from setChecked, so SetStartAtLogin moves the mark without
    // announcing a choice nobody made. The same holds for keepAwake_ below.
    connect(startAtLogin_, &QAction::triggered, this, &StripMenu::StartAtLoginToggled);
    keepAwake_ = addAction(tr("Keep awake while charging by a limit"));
    keepAwake_->setObjectName(QStringLiteral("KeepAwakeAction"));
    keepAwake_->setCheckable(true);
    keepAwake_->setChecked(true);
    connect(keepAwake_, &QAction::triggered, this, &StripMenu::KeepAwakeToggled);
    addSeparator();
    QAction* quit = addAction(tr("Close"));
    quit->setObjectName(QStringLiteral("CloseAction"));
    connect(quit, &QAction::triggered, this, &StripMenu::CloseRequested);
}

void StripMenu::SetStartAtLogin(bool on)
{
    startAtLogin_->setChecked(on);
}

void StripMenu::SetKeepAwake(bool on)
{
    keepAwake_->setChecked(on);
}

// Each charger with a charge: what it has running, a Stop for it, and a way
// to show it; then the chargers the history knows.
void StripMenu::FillChargers(QMenu* menu)
{
    // The same menu is filled again at each opening: without this the chargers would be listed
    // twice.
    menu->clear();
    const QString shown = core_.CurrentCharger().id;
    for (const QString& id : core_.KnownChargers()) {
        const QString summary = core_.Summary(id);
        // The two-argument arg fills both places in one pass, so a %2 inside an id stays as it is:
        // id "A%2" with summary "x" gives "A%2: x".
        const QString title = summary.isEmpty() ? id : QStringLiteral("%1: %2").arg(id, summary);
        if (summary.isEmpty()) {
            QAction* show = menu->addAction(title);
            show->setCheckable(true);
            show->setChecked(id == shown);
            connect(
                show, &QAction::triggered, this, [this, id] { emit ChargerSwitchRequested(id); });
            continue;
        }
        QMenu* sub = menu->addMenu(title);
        QAction* show = sub->addAction(tr("Show on the strip"));
        show->setEnabled(id != shown);
        // The lambda keeps its own copy of id, since the click comes after the loop is over.
        connect(show, &QAction::triggered, this, [this, id] { emit ChargerSwitchRequested(id); });
        QAction* stop = sub->addAction(tr("Stop charging"));
        connect(stop, &QAction::triggered, this,
            [this, id] { ErrorReport::Guard([this, id] { core_.Stop(id); }); });
    }
    if (menu->isEmpty())
        menu->addAction(tr("None known yet"))->setEnabled(false);
}
