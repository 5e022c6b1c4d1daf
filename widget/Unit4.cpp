#include "Unit4.h"
#include "ui_Unit4.h"

#include "CloseFlow.h"
#include "FitLabel.h"
#include "NativeWindow.h"
#include "Placement.h"
#include "StripMenu.h"

#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "config/ConfigFile.h"
#include "config/PinStore.h"
#include "config/Settings.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QShowEvent>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {
// Colours of the countdown figure and of a refused command's caption.
const QColor Black(0, 0, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Answers come from outside: Qt would render one that looks like markup as
// rich text, pictures and all.
void SetPlainToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(
        Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
}

// Only a new text lays the label out again: most readings repeat.
void SetLabelCaption(QLabel* label, const QString& text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    FitLabelToText(*label);
}

} // namespace

TForm4::TForm4(ChargeControl& core, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TForm4>())
    , core_(core)
    , menu_(new StripMenu(core, this))
    , placement_(new StripPlacement(*this))
    , closeFlow_(new CloseFlow(core, *this))
{
    InitResources();
    ui->setupUi(this);
    ui->Memo1->setVisible(false);

    setFixedSize(314, 46);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    move(InitialLeft, InitialTop);
    SetAlphaBlendValue(InitialAlpha);
    // A click on the strip must leave the keyboard where it was: a Space
    // meant for another window would press Start again.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);

    const std::array quantities{tr("Voltage"), tr("Current"), tr("Power"), tr("Energy")};
    const std::array labels{ui->Label5, ui->Label6, ui->Label7, ui->Label8};
    for (int step = 0; step < 4; ++step)
        labels[step]->setAccessibleName(quantities[step]);
    // The menu says what was chosen; the application decides.
    connect(menu_, &StripMenu::HistoryRequested, this, &TForm4::HistoryRequested);
    connect(menu_, &StripMenu::TariffRequested, this, &TForm4::TariffRequested);
    ErrorReport::ConnectHandler(menu_, &StripMenu::SettingsRequested, this, &TForm4::Image1Click);
    connect(menu_, &StripMenu::StartAtLoginToggled, this, &TForm4::StartAtLoginToggled);
    connect(menu_, &StripMenu::KeepAwakeToggled, this, &TForm4::KeepAwakeToggled);
    connect(menu_, &StripMenu::ChargerSwitchRequested, this, &TForm4::ChargerSwitchRequested);
    ErrorReport::ConnectHandler(menu_, &StripMenu::CloseRequested, this, &TForm4::Image2Click);

    Connect();
    FormCreate();
}

void TForm4::Connect()
{
    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    ConnectHandler(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    ConnectHandler(ui->Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    ConnectHandler(ui->Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    ConnectHandler(ui->Image1, &ImageLabel::clicked, this, &TForm4::Image1Click);
    ConnectHandler(ui->Image2, &ImageLabel::clicked, this, &TForm4::Image2Click);
    connect(placement_, &StripPlacement::Dragged, this, &TForm4::KeepDraggedPlace);
    connect(closeFlow_, &CloseFlow::CloseAgain, this, &QWidget::close);

    // The name, and the mark of other chargers with a charge.
    connect(&core_, &ChargeControl::ChargerShown, this, &TForm4::ShowChargerTip);
    connect(&core_, &ChargeControl::ReadingShown, this, &TForm4::ShowReading);
    connect(&core_, &ChargeControl::FigureShown, this,
        [this](const QString& text, FigureTone tone, const QString& name) {
            SetLabelCaption(ui->Label10, text);
            if (tone != FigureTone::Keep)
                SetTextColour(ui->Label10, QPalette::WindowText,
                    tone == FigureTone::Green     ? Green
                        : tone == FigureTone::Red ? Red
                                                  : Black);
            if (!name.isEmpty())
                ui->Label10->setAccessibleName(name);
        });
    connect(&core_, &ChargeControl::FigureTipChanged, this, [this](const QString& tip) {
        figureTip_ = tip;
        ShowFigureTip();
    });
    connect(&core_, &ChargeControl::CommandAnswered, this,
        [this](Command command, bool ok, const QString& outcome) {
            ShowCommandOutcome(int(command), ok, outcome);
        });
    connect(&core_, &ChargeControl::MinutesLeftShown, this, &TForm4::MinutesLeftShown);
    connect(&core_, &ChargeControl::ChargesChanged, this, &TForm4::ShowChargerTip);
}

TForm4::~TForm4() = default;

void TForm4::InitResources()
{
    // The pictures are linked in from this static library: they must be
    // registered before the first window or icon asks for them.
    static const bool registered = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(registered);
}

void TForm4::FormCreate()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TForm4::SetCharger(const QString& id, const QString& pin)
{
    core_.SetCharger(Charger{id, pin});
}

void TForm4::SetAlphaBlendValue(std::uint8_t value)
{
    // The value is kept as given (the file stores it); only what shows has
    // a floor.
    alphaBlendValue_ = value;
    setWindowOpacity(std::max(value, LeastVisibleAlpha) / 255.0);
}

void TForm4::SetTop(int top)
{
    move(x(), top);
}

void TForm4::SetLeft(int left)
{
    move(left, y());
}

void TForm4::KeepOnScreen()
{
    placement_->KeepOnScreen();
}

void TForm4::SetMemoLines(const QStringList& lines)
{
    memoLines_ = lines;
    ui->Memo1->setPlainText(lines.join(u'\n'));
}

ConfigRecord TForm4::CurrentSettings() const
{
    const Charger& charger = core_.CurrentCharger();
    return ConfigRecord{charger.id, charger.pin, alphaBlendValue_, y(), x()};
}

// The one way settings take effect, for the file at start-up and for the
// settings dialog's OK alike. What was read before a bad number is
// applied; false when one was bad.
bool TForm4::ApplySettings(const StoredSettings& settings, const QString& pin, bool pinKnown)
{
    if (pinKnown)
        SetCharger(settings.charger, pin);
    if (settings.opacity)
        SetAlphaBlendValue(static_cast<std::uint8_t>(*settings.opacity & 0xFF));
    if (settings.top)
        SetTop(*settings.top);
    if (settings.left)
        SetLeft(*settings.left);
    return settings.problem.isEmpty();
}

void TForm4::LoadConfig()
{
    if (!ConfigFileExists()) {
        KeepOnScreen();
        // What an earlier run left for a charger it names is acted on now;
        // what it left for the configured one, once the settings name it.
        ErrorReport::Guard([this] { core_.ResumeSaved(); });
        emit SettingsRequested(CurrentSettings());
        return;
    }
    bool usable = true;
    bool reading = false;
    try {
        // The poll clock runs even when the file then proves unusable: the
        // charger may already be known, and the dialog that opens next only
        // corrects the rest.
        core_.StartPolling();
        const StoredSettings stored = ReadStoredSettings();
        SetMemoLines(stored.lines);
        pinProblem_.clear();
        // What this file says replaces what an earlier read would bring.
        pinReading_ = false;
        reading = stored.pin.isEmpty() && !stored.charger.isEmpty();
        if (reading)
            ReadPinLater(stored.charger);
        ShowChargerTip();
        // The charger is known before the keyring answers, which may take a
        // while: what it is asked meanwhile waits for the PIN.
        usable = ApplySettings(stored, stored.pin, !reading);
    } catch (...) {
        usable = false;
    }
    // A top that was read moves the widget even when the left then fails.
    KeepOnScreen();
    ErrorReport::Guard([this] { core_.ResumeSaved(); });
    if (reading) {
        // The settings open with the PIN, not without it: an empty field
        // saved would remove it.
        settingsAfterPin_ = !usable;
        return;
    }
    if (!usable) {
        emit SettingsRequested(CurrentSettings());
        return;
    }
    // Readings now, not at the clock's first tick.
    Button1Click();
}

void TForm4::ReadPinLater(const QString& charger)
{
    const quint64 read = ++pinRead_;
    pinReading_ = true;
    core_.SetCharger(Charger{charger, QString()}, false);
    LookUpPinLater(charger, this, [this, charger, read](const PinLookup& found) {
        ErrorReport::Guard([&] { PinRead(charger, read, found.pin, found.problem); });
    });
}

void TForm4::PinRead(
    const QString& charger, quint64 read, const QString& pin, const QString& problem)
{
    // Settings saved meanwhile brought their own PIN.
    if (!pinReading_ || read != pinRead_ || core_.CurrentCharger().id != charger)
        return;
    pinReading_ = false;
    // A keyring that cannot be read may have lost the PIN, or never have
    // kept it: the user is asked for it again. None stored is a charger
    // that needs none, or one whose PIN was never given.
    const bool askForPin = !problem.isEmpty() && problem != QLatin1String(PinStore::NoneStored);
    pinProblem_ = problem.isEmpty()
        ? QString()
        : tr("No PIN could be read from the keyring: %1. Requests go without one.").arg(problem);
    ShowChargerTip();
    SetCharger(charger, pin);
    if (std::exchange(settingsAfterPin_, false) || askForPin)
        emit SettingsRequested(CurrentSettings());
    Button1Click();
}

void TForm4::StartUp()
{
    if (std::exchange(startedUp_, true))
        return;
    LoadConfig();
}

void TForm4::SetLockProblem(const QString& problem)
{
    lockProblem_ = problem.isEmpty()
        ? QString()
        : tr("A second Tolvane started in this folder cannot be noticed: %1.").arg(problem);
    ShowChargerTip();
}

void TForm4::ShowChargerTip()
{
    // Another charger with something running or owed is marked beside the
    // shown one's name, and named in its tooltip.
    QStringList tips{pinProblem_, lockProblem_};
    const QStringList others = core_.OtherCharges();
    for (const QString& other : others) {
        const QString summary = core_.Summary(other);
        tips.append(summary.isEmpty() ? tr("Also watched: %1").arg(other)
                                      : tr("Also watched: %1, %2").arg(other, summary));
    }
    // A long name ends short of the figure beside it, whole in the tooltip:
    // the strip's labels and its cross stay free to read and click.
    const QString id = core_.CurrentCharger().id;
    const QString mark = others.isEmpty() ? QString() : QStringLiteral(" \u2022");
    // Measured once per name and mark, not at every poll.
    if (elidedFrom_ != id + mark) {
        elidedFrom_ = id + mark;
        const QFontMetrics metrics(ui->Label9->font());
        const int room = ui->Label10->x() - ui->Label9->x() - 4 - metrics.horizontalAdvance(mark);
        elided_ = metrics.elidedText(id, Qt::ElideRight, room);
    }
    const QString& shown = elided_;
    if (shown != id)
        tips.prepend(id);
    tips.removeAll(QString());
    SetPlainToolTip(ui->Label9, tips.join(u'\n'));
    SetLabelCaption(ui->Label9, shown + mark);
}

void TForm4::ApplyConfirmedSettings(const QStringList& lines, const QString& pin)
{
    core_.StartPolling();
    // The dialog hands over the lines it has just saved: they are the file.
    SetMemoLines(lines);
    pinProblem_.clear();
    // A PIN still being read for the file is no longer wanted.
    pinReading_ = false;
    settingsAfterPin_ = false;
    ShowChargerTip();
    ApplySettings(SettingsFromLines(lines), pin);
    Button1Click();
}

void TForm4::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the window is mapped, where the window manager reads it.
    if (!event->spontaneous())
        NativeWindow::ShowOnAllWorkspaces(windowHandle());
}

void TForm4::mousePressEvent(QMouseEvent* event)
{
    ErrorReport::Guard([this, event] { FormMouseDown(event); });
}

void TForm4::FormMouseDown(QMouseEvent* event)
{
    placement_->Press(event);
}

void TForm4::mouseMoveEvent(QMouseEvent* event)
{
    placement_->MouseMoved(event);
}

void TForm4::mouseReleaseEvent(QMouseEvent* event)
{
    placement_->Release(event);
}

void TForm4::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placement_->WindowMoved();
}

// The rest of the file stays as it is. Without a file the settings
// dialog's OK saves the place with the rest.
void TForm4::KeepDraggedPlace()
{
    if (!ConfigFileExists())
        return;
    SavePosition(y(), x());
    if (memoLines_.size() > 4) {
        memoLines_[3] = QString::number(y());
        memoLines_[4] = QString::number(x());
        SetMemoLines(memoLines_);
    }
}

// ---- Readings ---------------------------------------------------------------

void TForm4::Button1Click()
{
    if (!closeFlow_->Closing())
        core_.Poll();
}

void TForm4::ShowReading(int step, const QString& text, const QString& tip, const QString& name)
{
    QLabel* label = std::array{ui->Label5, ui->Label6, ui->Label7, ui->Label8}[step];
    SetLabelCaption(label, text);
    if (label == ui->Label8) {
        energyTip_ = tip;
        ShowEnergyTip();
    } else {
        SetPlainToolTip(label, tip);
    }
    // Each change is sent to the desktop's accessibility bus, where one runs.
    if (label->accessibleName() != name)
        label->setAccessibleName(name);
}

void TForm4::SetPriceTip(const QString& text)
{
    priceTip_ = text;
    ShowEnergyTip();
}

void TForm4::ShowEnergyTip()
{
    QStringList parts{energyTip_, priceTip_};
    parts.removeAll(QString());
    SetPlainToolTip(ui->Label8, parts.join(u'\n'));
}

void TForm4::Button2Click()
{
    closeFlow_->Started();
    core_.Start();
}

void TForm4::Button3Click()
{
    core_.Stop();
}

void TForm4::ShowCommandOutcome(int command, bool ok, const QString& outcome)
{
    QPushButton* button = Command(command) == Command::Start ? ui->Button2 : ui->Button3;
    // Only a change of colour repaints: an accepted command after an
    // accepted one leaves the palette alone.
    if (ok)
        button->setPalette(QPalette());
    else
        SetTextColour(button, QPalette::ButtonText, Red);
    SetPlainToolTip(button, outcome);
    button->setAccessibleDescription(outcome);
}

void TForm4::Button4Click()
{
    // The countdown keeps running while the dialog is open: closing it
    // without a choice must not leave the charge without an end.
    emit TimerDialogRequested();
}

void TForm4::StartLimit(const ChargeLimit& limit, const QString& typed)
{
    core_.StartLimit(limit, typed);
}

void TForm4::Image1Click()
{
    if (pinReading_) {
        settingsAfterPin_ = true;
        return;
    }
    emit SettingsRequested(CurrentSettings());
}

void TForm4::Image2Click()
{
    close();
}

void TForm4::contextMenuEvent(QContextMenuEvent* event)
{
    menu_->popup(event->globalPos());
}

void TForm4::SetStartAtLogin(bool on)
{
    menu_->SetStartAtLogin(on);
}

void TForm4::SetKeepAwake(bool on)
{
    menu_->SetKeepAwake(on);
}

void TForm4::SetAwakeProblem(const QString& problem)
{
    awakeProblem_ = problem;
    ShowFigureTip();
}

void TForm4::ShowFigureTip()
{
    QStringList parts{figureTip_};
    if (!awakeProblem_.isEmpty())
        parts.append(awakeProblem_);
    parts.removeAll(QString());
    ui->Label10->setToolTip(parts.join(u'\n'));
}

void TForm4::closeEvent(QCloseEvent* event)
{
    if (!closeFlow_->MayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}
