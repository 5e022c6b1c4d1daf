#include "Unit4.h"
#include "ui_Unit4.h"

#include "NativeWindow.h"
#include "Placement.h"

#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "charge/Transport.h"
#include "config/ConfigFile.h"
#include "config/IntParser.h"
#include "config/PinStore.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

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
    label->adjustSize();
}

} // namespace

TForm4::TForm4(ChargeControl& core, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TForm4>())
    , core_(core)
    , menu_(new QMenu(this))
    , chargersMenu_(new QMenu(tr("Chargers"), menu_))
    , placeClock_(new QTimer(this))
    , moveClock_(new QTimer(this))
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

    placeClock_->setSingleShot(true);
    placeClock_->setInterval(0);
    // Long enough to outlast the gaps between a window manager's moves,
    // short enough that the next start finds the new place.
    moveClock_->setSingleShot(true);
    moveClock_->setInterval(300);

    const std::array quantities{tr("Voltage"), tr("Current"), tr("Power"), tr("Energy")};
    for (int step = 0; step < 4; ++step)
        ReadingLabel(step)->setAccessibleName(quantities[step]);
    // New commands go here, not into the strip's fixed layout.
    menu_->setObjectName(QStringLiteral("StripMenu"));
    chargersMenu_->setObjectName(QStringLiteral("ChargersMenu"));
    menu_->addMenu(chargersMenu_);
    connect(chargersMenu_, &QMenu::aboutToShow, this,
        [this] { ErrorReport::Guard([this] { FillChargersMenu(chargersMenu_); }); });
    QAction* history = menu_->addAction(tr("Charging history…"));
    history->setObjectName(QStringLiteral("HistoryAction"));
    connect(history, &QAction::triggered, this, &TForm4::HistoryRequested);
    QAction* tariff = menu_->addAction(tr("Tariff…"));
    tariff->setObjectName(QStringLiteral("TariffAction"));
    connect(tariff, &QAction::triggered, this, &TForm4::TariffRequested);
    QAction* settings = menu_->addAction(tr("Settings…"));
    settings->setObjectName(QStringLiteral("SettingsAction"));
    ErrorReport::ConnectHandler(settings, &QAction::triggered, this, &TForm4::Image1Click);
    startAtLogin_ = menu_->addAction(tr("Start at login"));
    startAtLogin_->setObjectName(QStringLiteral("StartAtLoginAction"));
    startAtLogin_->setCheckable(true);
    connect(startAtLogin_, &QAction::triggered, this, &TForm4::StartAtLoginToggled);
    keepAwake_ = menu_->addAction(tr("Keep awake while charging by a limit"));
    keepAwake_->setObjectName(QStringLiteral("KeepAwakeAction"));
    keepAwake_->setCheckable(true);
    keepAwake_->setChecked(true);
    connect(keepAwake_, &QAction::triggered, this, &TForm4::KeepAwakeToggled);
    menu_->addSeparator();
    QAction* quit = menu_->addAction(tr("Close"));
    quit->setObjectName(QStringLiteral("CloseAction"));
    ErrorReport::ConnectHandler(quit, &QAction::triggered, this, &TForm4::Image2Click);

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
    ConnectHandler(placeClock_, &QTimer::timeout, this, &TForm4::KeepOnScreen);
    ConnectHandler(moveClock_, &QTimer::timeout, this, &TForm4::MoveSettled);
    WatchScreens();

    // The name, and the mark of other chargers with a charge.
    connect(&core_, &ChargeControl::ChargerShown, this, &TForm4::ShowChargerTip);
    connect(&core_, &ChargeControl::ReadingShown, this, &TForm4::ShowReading);
    connect(&core_, &ChargeControl::FigureShown, this,
        [this](const QString& text, ChargeControl::Tone tone, const QString& name) {
            SetLabelCaption(ui->Label10, text);
            if (tone != ChargeControl::Tone::Keep)
                SetTextColour(ui->Label10, QPalette::WindowText,
                    tone == ChargeControl::Tone::Green     ? Green
                        : tone == ChargeControl::Tone::Red ? Red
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
    connect(&core_, &ChargeControl::StopConfirmed, this, [this] {
        if (closeWhenStopped_ || closeWhenAnswered_)
            close();
    });
    connect(&core_, &ChargeControl::StopRefused, this, [this] {
        // The user waits for this Stop to close: a refusal is news now, not
        // in half a minute.
        if (closeWhenStopped_)
            core_.TellStopFailure();
        // Closing waited for this answer: now it is a question.
        if (std::exchange(closeWhenAnswered_, false))
            QTimer::singleShot(0, this, [this] { close(); });
    });
    connect(
        &core_, &ChargeControl::CommandsIdle, this, &TForm4::CloseWhenIdle, Qt::QueuedConnection);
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

QLabel* TForm4::ReadingLabel(int step) const
{
    return std::array{ui->Label5, ui->Label6, ui->Label7, ui->Label8}[step];
}

QLabel* TForm4::ChargerLabel() const
{
    return ui->Label9;
}

QLabel* TForm4::CountdownFigure() const
{
    return ui->Label10;
}

QPushButton* TForm4::PollButton() const
{
    return ui->Button1;
}

QPushButton* TForm4::StartButton() const
{
    return ui->Button2;
}

QPushButton* TForm4::StopButton() const
{
    return ui->Button3;
}

QPushButton* TForm4::TimerStartButton() const
{
    return ui->Button4;
}

ImageLabel* TForm4::SettingsPicture() const
{
    return ui->Image1;
}

ImageLabel* TForm4::ClosePicture() const
{
    return ui->Image2;
}

void TForm4::FormCreate()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TForm4::SetCharger(const QString& id, const QString& pin)
{
    core_.SetCharger(Charger{id, pin});
}

const QString& TForm4::ChargerId() const
{
    return core_.CurrentCharger().id;
}

const QString& TForm4::ChargerPin() const
{
    return core_.CurrentCharger().pin;
}

QTimer* TForm4::CountdownClock() const
{
    return core_.MinuteClock();
}

QTimer* TForm4::PollClock() const
{
    return core_.PollClock();
}

RequestRunner& TForm4::ReadingsRunner()
{
    return dynamic_cast<RunnerTransport&>(core_.Link()).Readings();
}

RequestRunner& TForm4::CommandsRunner()
{
    return dynamic_cast<RunnerTransport&>(core_.Link()).Commands();
}

const Countdown& TForm4::LimitCountdown() const
{
    return core_.LimitCountdown();
}

bool TForm4::PollRunning() const
{
    return core_.PollRunning();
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
    QList<QRect> areas;
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
        geometries.append(screen->geometry());
    }
    const QRect frame = frameGeometry();
    const QPoint place = KeepInside(frame, areas, geometries);
    if (place != frame.topLeft())
        move(pos() + (place - frame.topLeft()));
}

void TForm4::WatchScreens()
{
    const auto watch = [this](const QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, placeClock_, qOverload<>(&QTimer::start));
        connect(
            screen, &QScreen::availableGeometryChanged, placeClock_, qOverload<>(&QTimer::start));
    };
    for (const QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](const QScreen* screen) {
        watch(screen);
        placeClock_->start();
    });
    // The list of screens is up to date once the clock fires.
    connect(qGuiApp, &QGuiApplication::screenRemoved, placeClock_, qOverload<>(&QTimer::start));
}

void TForm4::SetMemoLines(const QStringList& lines)
{
    memoLines_ = lines;
    ui->Memo1->setPlainText(lines.join(u'\n'));
}

ConfigRecord TForm4::CurrentSettings() const
{
    return ConfigRecord{ChargerId(), ChargerPin(), alphaBlendValue_, y(), x()};
}

// The one way settings take effect, for the file at start-up and for the
// settings dialog's OK alike. In the file's order: what was applied before
// a bad number stays applied.
void TForm4::ApplyConfigLines(const QStringList& lines, const QString& pin, bool pinKnown)
{
    if (pinKnown)
        SetCharger(ConfigLine(lines, 0), pin);
    SetAlphaBlendValue(static_cast<std::uint8_t>(StrToInt(ConfigLine(lines, 2)) & 0xFF));
    SetTop(StrToInt(ConfigLine(lines, 3)));
    SetLeft(StrToInt(ConfigLine(lines, 4)));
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
        SetMemoLines(ReadConfigLines());
        const QString pin = ConfigLine(memoLines_, 1);
        pinProblem_.clear();
        // What this file says replaces what an earlier read would bring.
        pinReading_ = false;
        reading = pin.isEmpty() && !ConfigLine(memoLines_, 0).isEmpty();
        if (reading)
            ReadPinLater(ConfigLine(memoLines_, 0));
        ShowChargerTip();
        // The charger is known before the keyring answers, which may take a
        // while: what it is asked meanwhile waits for the PIN.
        ApplyConfigLines(memoLines_, pin, !reading);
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
    PinStore::ReadConfiguredPinLater(
        charger, this, [this, charger, read](const QString& pin, const QString& problem) {
            ErrorReport::Guard([&] { PinRead(charger, read, pin, problem); });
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

// Each charger with a charge: what it has running, a Stop for it, and a way
// to show it; then the chargers the history knows.
void TForm4::FillChargersMenu(QMenu* menu)
{
    menu->clear();
    const QString shown = core_.CurrentCharger().id;
    for (const QString& id : core_.KnownChargers()) {
        const QString summary = core_.Summary(id);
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
        connect(show, &QAction::triggered, this, [this, id] { emit ChargerSwitchRequested(id); });
        QAction* stop = sub->addAction(tr("Stop charging"));
        connect(stop, &QAction::triggered, this,
            [this, id] { ErrorReport::Guard([this, id] { core_.Stop(id); }); });
    }
    if (menu->isEmpty())
        menu->addAction(tr("None known yet"))->setEnabled(false);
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
    ApplyConfigLines(lines, pin);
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
    if (event->button() != Qt::LeftButton)
        return;
    // Labels pass their presses on to us; only the bare background drags.
    if (childAt(event->position().toPoint()) != nullptr)
        return;
    dragStart_ = pos();
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        // The window manager moves us and tells nothing of the end: the
        // moves stopping, with the button up, is the end.
        systemMoving_ = true;
        moveClock_->start();
        return;
    }
    // The system will not move us: follow the mouse until release.
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
    grabMouse();
}

void TForm4::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
}

void TForm4::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (dragging_) {
        dragging_ = false;
        releaseMouse();
        ErrorReport::Guard([this] { DragEnded(); });
    } else if (systemMoving_) {
        // The window manager's last move may still be on its way.
        moveClock_->start();
    }
}

void TForm4::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (systemMoving_)
        moveClock_->start();
}

void TForm4::MoveSettled()
{
    // Held still, not let go: the drag goes on.
    if (NativeWindow::LeftButtonHeld()) {
        moveClock_->start();
        return;
    }
    systemMoving_ = false;
    DragEnded();
}

// A dragged place is kept for the next start; the rest of the file stays
// as it is. Without a file the settings dialog's OK saves it with the rest.
void TForm4::DragEnded()
{
    if (pos() == dragStart_ || !ConfigFileExists())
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
    if (!closing_)
        core_.Poll();
}

void TForm4::ShowReading(int step, const QString& text, const QString& tip, const QString& name)
{
    QLabel* label = ReadingLabel(step);
    SetLabelCaption(label, text);
    SetPlainToolTip(label, tip);
    // Each change is sent to the desktop's accessibility bus, where one runs.
    if (label->accessibleName() != name)
        label->setAccessibleName(name);
}

void TForm4::Button2Click()
{
    // A Start ends the Stop the window was waiting for.
    closeWhenStopped_ = false;
    closeWhenAnswered_ = false;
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

void TForm4::StartCountdown(int minutes, const QString& typed)
{
    core_.StartLimit(ChargeLimit{ChargeLimit::Kind::Minutes, minutes, 0, {}}, typed);
}

void TForm4::StartLimit(const ChargeLimit& limit, const QString& typed)
{
    core_.StartLimit(limit, typed);
}

// ---- Closing ----------------------------------------------------------------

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

// The answer comes later, from the box: a loop of its own would run the
// core's clocks and calls inside this handler.
void TForm4::Ask(const QString& text, const QString& stopLabel, const QString& keepLabel,
    std::function<void(CloseAnswer)> answered)
{
    if (closeBox_) {
        closeBox_->raise();
        return;
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Tolvane"), text, QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* stop = box->addButton(stopLabel, QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(keepLabel, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [box, stop, keep, answered] {
        const CloseAnswer answer = box->clickedButton() == stop ? CloseAnswer::StopAndClose
            : box->clickedButton() == keep                      ? CloseAnswer::KeepCharging
                                                                : CloseAnswer::Cancel;
        ErrorReport::Guard([&] { answered(answer); });
    });
    closeBox_ = box;
    box->open();
}

void TForm4::contextMenuEvent(QContextMenuEvent* event)
{
    menu_->popup(event->globalPos());
}

void TForm4::SetStartAtLogin(bool on)
{
    startAtLogin_->setChecked(on);
}

void TForm4::SetKeepAwake(bool on)
{
    keepAwake_->setChecked(on);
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
    if (!closing_ && !std::exchange(closeAgreed_, false) && !AgreeToClose()) {
        event->ignore();
        return;
    }
    if (!closing_) {
        // No new readings, and none under way: only a command already sent
        // is worth waiting for, within its own time limit.
        closing_ = true;
        core_.BeginClosing();
    }
    if (core_.CommandsBusy()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

// Nothing that must still be stopped is left behind without the user's
// word: a running timed charge, or a Stop the charger has not confirmed.
bool TForm4::AgreeToClose()
{
    const ChargeControl::CloseConcern concern = core_.WhatClosingLeaves();
    if (concern.answerPending || (concern.stopOwed && closeWhenStopped_)) {
        // A Stop's answer is on the way; it decides.
        if (!closeWhenStopped_)
            closeWhenAnswered_ = true;
        return false;
    }
    if (concern.question.isEmpty())
        return true;
    if (closeQuestion_)
        return Answered(concern.stopOwed, concern.limitsRunning, closeQuestion_(concern.question));
    // Asked without waiting: the window closes once the answer agrees.
    const auto answered = [this, concern](CloseAnswer answer) {
        if (Answered(concern.stopOwed, concern.limitsRunning, answer)) {
            closeAgreed_ = true;
            close();
        }
    };
    if (concern.stopOwed)
        Ask(concern.question, tr("Close when stopped"), tr("Close now"), answered);
    else
        Ask(concern.question, tr("Stop charging and close"), tr("Close and keep charging"),
            answered);
    return false;
}

bool TForm4::Answered(bool stopOwed, bool limitsRunning, CloseAnswer answer)
{
    if (answer == CloseAnswer::StopAndClose) {
        // The window goes when the chargers confirm the Stops.
        closeWhenStopped_ = true;
        if (stopOwed)
            core_.TellStopFailure();
        if (!stopOwed || limitsRunning)
            core_.StopEveryLimit();
        return false;
    }
    return answer == CloseAnswer::KeepCharging;
}

void TForm4::CloseWhenIdle()
{
    if (closing_ && !core_.CommandsBusy())
        close();
}
