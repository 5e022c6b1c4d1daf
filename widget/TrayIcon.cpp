/*
 * Sums up the charge core's status as a picture and a tooltip, shows them in the system tray, and
 * lets the tray show or hide the strip. Signals from the core start a zero-length timer; when it
 * fires, Update asks for the status, LookOf turns it into a TrayLook, and only what differs from
 * the last look reaches the icon. Where no tray was found at construction icon_ stays null, yet
 * the look is still kept up to date. Hiding the strip is remembered per working folder in one
 * settings file of the user.
 */
#include "TrayIcon.h"

#include "StripMenu.h"
#include "Unit4.h"

#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "config/PlainNumber.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

// Holds a list of folder paths; a folder that is not in it has its strip shown.
const QString HiddenKey = QStringLiteral("hiddenIn");

// Where the tray's host lives when it speaks StatusNotifierItem.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Only a reading that is exactly one question mark counts; an empty one means that nothing has
// been read yet.
bool Failed(const QString& reading)
{
    return reading == u'?';
}

bool AnyStopOwed(const ChargeStatus& status)
{
    if (status.stopUnconfirmed)
        return true;
    for (const ChargeStatus& charge : status.charges)
        if (charge.stopUnconfirmed)
            return true;
    return false;
}

// A running limit always has something left, and a glance at the status
// leaves the limit undescribed.
bool AnyLimit(const ChargeStatus& status)
{
    if (!status.left.isEmpty())
        return true;
    for (const ChargeStatus& charge : status.charges)
        if (!charge.left.isEmpty())
            return true;
    return false;
}

QString IconName(TrayLook::State state)
{
    switch (state) {
    case TrayLook::State::Charging:
        return QStringLiteral("tray-charging");
    case TrayLook::State::Limit:
        return QStringLiteral("tray-limit");
    case TrayLook::State::Attention:
        return QStringLiteral("tray-attention");
    case TrayLook::State::Idle:
        break;
    }
    return QStringLiteral("tray-idle");
}

// Both sizes go into one icon, so that Qt can take the larger on dense screens. The pictures are
// registered by the strip's constructor, which has run before a tray can be given its strip.
QIcon Picture(const QString& name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/assets/%1.png").arg(name));
    icon.addFile(QStringLiteral(":/assets/%1@2x.png").arg(name));
    return icon;
}

// The process's working folder with symbolic links resolved, so that a folder reached by two
// routes has one entry in the settings.
QString ThisFolder()
{
    return QDir::current().canonicalPath();
}

} // namespace

TrayLook LookOf(const ChargeStatus& status)
{
    const auto& [voltage, current, power, energy] = status.readings;
    TrayLook look;
    // The first match wins. Power "7.2" alone gives Charging and "0" gives Idle; with something
    // left of a limit it is Limit, whatever the power; a "?" among the readings makes it Attention
    // even then.
    if (AnyStopOwed(status) || std::ranges::any_of(status.readings, Failed))
        look.state = TrayLook::State::Attention;
    else if (AnyLimit(status))
        look.state = TrayLook::State::Limit;
    else if (IsPlainDecimal(power) && power.toDouble() > 0)
        look.state = TrayLook::State::Charging;
    look.icon = IconName(look.state);

    QStringList lines;
    lines.append(status.charger.isEmpty()
            ? QCoreApplication::translate("TrayIcon", "Tolvane: no charger set yet")
            : QCoreApplication::translate("TrayIcon", "Tolvane: %1").arg(status.charger));
    // One of the two figures is enough for the line: only when both are empty are there no
    // readings yet.
    if (!status.charger.isEmpty())
        lines.append(power.isEmpty() && energy.isEmpty()
                ? QCoreApplication::translate("TrayIcon", "No readings yet")
                : QStringLiteral("%1 kW, %2 kWh").arg(power, energy));
    // Scripts get the English words; a person the own language's.
    const auto left = [](const ChargeStatus& charge) {
        const QString& words = charge.leftShown.isEmpty() ? charge.left : charge.leftShown;
        return words.isEmpty() ? QString()
                               : QCoreApplication::translate("TrayIcon", "%1 left").arg(words);
    };
    if (!status.left.isEmpty())
        lines.append(left(status));
    if (status.stopUnconfirmed)
        lines.append(QCoreApplication::translate("TrayIcon", "Stop not confirmed yet"));
    if (std::ranges::any_of(status.readings, Failed))
        lines.append(QCoreApplication::translate("TrayIcon", "The last poll got no answer"));
    for (const ChargeStatus& other : status.charges) {
        // The shown charger has its own lines above and would otherwise appear twice.
        if (other.charger == status.charger)
            continue;
        // Another charger gets a single line, so an owed stop takes the place of what is left; the
        // shown charger gets a line for each.
        const QString what = other.stopUnconfirmed
            ? QCoreApplication::translate("TrayIcon", "Stop not confirmed")
            : left(other);
        lines.append(what.isEmpty()
                ? QCoreApplication::translate("TrayIcon", "Also watched: %1").arg(other.charger)
                : QCoreApplication::translate("TrayIcon", "Also watched: %1, %2")
                      .arg(other.charger, what));
    }
    // Charger names and readings come from outside: never taken for markup.
    const QString text = lines.join(u'\n');
    look.toolTip =
        Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
    return look;
}

TrayIcon::TrayIcon(ChargeControl& core, TForm4& strip, QObject* parent)
    : QObject(parent)
    , core_(core)
    , strip_(strip)
    , menu_(std::make_unique<QMenu>())
    , chargers_(new QMenu(QCoreApplication::translate("TrayIcon", "Chargers"), menu_.get()))
    , lookLater_(new QTimer(this))
{
    using ErrorReport::ConnectHandler;
    menu_->setObjectName(QStringLiteral("TrayMenu"));
    // The strip's buttons, through the strip's own handlers.
    QAction* start = menu_->addAction(QCoreApplication::translate("TrayIcon", "Start"));
    start->setObjectName(QStringLiteral("TrayStartAction"));
    ConnectHandler(start, &QAction::triggered, &strip_, &TForm4::Button2Click);
    QAction* stop = menu_->addAction(QCoreApplication::translate("TrayIcon", "Stop"));
    stop->setObjectName(QStringLiteral("TrayStopAction"));
    ConnectHandler(stop, &QAction::triggered, &strip_, &TForm4::Button3Click);
    QAction* timer = menu_->addAction(QCoreApplication::translate("TrayIcon", "Timer Start…"));
    timer->setObjectName(QStringLiteral("TrayTimerAction"));
    ConnectHandler(timer, &QAction::triggered, &strip_, &TForm4::Button4Click);
    menu_->addSeparator();
    showStrip_ = menu_->addAction(QCoreApplication::translate("TrayIcon", "Show the strip"));
    showStrip_->setObjectName(QStringLiteral("ShowStripAction"));
    showStrip_->setCheckable(true);
    connect(showStrip_, &QAction::triggered, this,
        [this](bool on) { ErrorReport::Guard([this, on] { SetStripShown(on); }); });
    menu_->addSeparator();
    // The strip's menu: the same actions, and the chargers listed as the
    // strip lists them. A menu of our own for them, since a tray's menu may
    // be a native one that the strip's must not turn into.
    menu_->addMenu(chargers_);
    connect(chargers_, &QMenu::aboutToShow, this,
        [this] { ErrorReport::Guard([this] { strip_.Menu()->FillChargers(chargers_); }); });
    // The actions are shared, not copied, and stay the strip menu's own: a check mark set there
    // shows here too. They are collected once, so an action added to the strip's menu after this
    // point would not appear in the tray's.
    for (QAction* action : strip_.Menu()->actions())
        if (action->menu() == nullptr)
            menu_->addAction(action);
    // The strip can be shown or hidden without passing through SetStripShown, so the mark is taken
    // from the window itself at each opening.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        showStrip_->setChecked(StripShownNow());
        showStrip_->setEnabled(Available());
    });
    showStrip_->setChecked(true);
    showStrip_->setEnabled(false);

    // A poll brings half a dozen of these at once: the look is worked out
    // once they are all in, not for each.
    lookLater_->setSingleShot(true);
    lookLater_->setInterval(0);
    connect(lookLater_, &QTimer::timeout, this, &TrayIcon::Update);
    const auto later = [this] { lookLater_->start(); };
    connect(&core_, &ChargeControl::ChargerShown, this, later);
    connect(&core_, &ChargeControl::ReadingShown, this, later);
    connect(&core_, &ChargeControl::PollCompleted, this, later);
    connect(&core_, &ChargeControl::FigureShown, this, later);
    connect(&core_, &ChargeControl::FigureTipChanged, this, later);
    connect(&core_, &ChargeControl::ChargesChanged, this, later);
    connect(&core_, &ChargeControl::CommandAnsweredFor, this, later);
    connect(&core_, &ChargeControl::StopConfirmed, this, later);
    // Called directly, not through the timer: the icon below is built from look_, which must be
    // filled by then. icon_ is still null here, so this call only stores the look.
    Update();

    // Asked once: nothing later creates the icon, so without a tray now Available stays false and
    // SetStripShown keeps the strip shown.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    icon_ = new QSystemTrayIcon(Picture(look_.icon), this);
    icon_->setToolTip(look_.toolTip);
    icon_->setContextMenu(menu_.get());
    connect(
        icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            // Trigger is the plain click; double and middle clicks and the context menu come with
            // other reasons and leave the strip alone.
            if (why == QSystemTrayIcon::Trigger)
                ErrorReport::Guard([this] { ToggleStrip(); });
        });
    icon_->show();
    showStrip_->setEnabled(true);
    // A tray host that goes away must not take the hidden strip with it.
    auto* watcher = new QDBusServiceWatcher(WatcherService, QDBusConnection::sessionBus(),
        QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &TrayIcon::TrayLost);
}

// Defined here because the header only declares QMenu, and destroying menu_ needs the whole type.
TrayIcon::~TrayIcon() = default;

bool TrayIcon::Available() const
{
    return icon_ != nullptr;
}

QString TrayIcon::SettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/tolvane/tray.ini");
}

bool TrayIcon::HiddenHere()
{
    const QSettings settings(SettingsPath(), QSettings::IniFormat);
    // A missing key reads as an empty list, so not hidden. A list of one comes back from an INI
    // file as a plain string, which toStringList makes a list again.
    return settings.value(HiddenKey).toStringList().contains(ThisFolder());
}

bool TrayIcon::StripWanted() const
{
    return !Available() || !HiddenHere();
}

bool TrayIcon::StripShownNow() const
{
    return strip_.isVisible();
}

void TrayIcon::SetStripShown(bool shown)
{
    if (!Available())
        shown = true;
    if (shown) {
        strip_.show();
        strip_.raise();
    } else {
        strip_.hide();
    }
    // setChecked does not emit triggered, so this does not call back into SetStripShown.
    showStrip_->setChecked(shown);
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    QStringList hidden = settings.value(HiddenKey).toStringList();
    const QString folder = ThisFolder();
    // Nothing to write when the file already agrees: shown and not listed, or hidden and listed.
    // Otherwise only this folder's entry changes, and those of other folders are kept.
    if (shown == !hidden.contains(folder))
        return;
    if (shown)
        hidden.removeAll(folder);
    else
        hidden.append(folder);
    if (hidden.isEmpty())
        settings.remove(HiddenKey);
    else
        settings.setValue(HiddenKey, hidden);
    // Writes now, so that the status below tells of a failed write; left to the destructor, the
    // failure would go unseen. The strip itself has already changed by then.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        ErrorReport::ShowMessage(QCoreApplication::translate("TrayIcon",
            "Whether the strip is shown cannot be kept for the next start: %1 "
            "cannot be written.")
                                     .arg(QDir::toNativeSeparators(SettingsPath())));
}

void TrayIcon::TrayLost()
{
    // The choice stays for the next start; now the strip is the only way in.
    if (!StripShownNow()) {
        // Shown directly, since SetStripShown would also take this folder off the saved list.
        strip_.show();
        strip_.raise();
    }
    showStrip_->setChecked(true);
}

void TrayIcon::Update()
{
    // Runs after each reading of a poll: the look needs no limit described.
    ChargeStatus status = core_.Status({}, ChargeControl::Detail::Glance);
    // lookedAt_ is empty before the first call and then equals no status, so the first look is
    // always worked out.
    if (lookedAt_ == status)
        return;
    TrayLook look = LookOf(status);
    lookedAt_ = std::move(status);
    if (look == look_)
        return;
    // Each change goes over the session bus to the tray host: only changes.
    if (icon_ && look.icon != look_.icon)
        icon_->setIcon(Picture(look.icon));
    if (icon_ && look.toolTip != look_.toolTip)
        icon_->setToolTip(look.toolTip);
    // Replaced last: the comparisons above need the look that the icon still shows.
    look_ = std::move(look);
}
