#include "Unit4.h"
#include "ui_Unit4.h"

#include "Countdown.h"
#include "base/ErrorReport.h"
#include "config/ConfigFile.h"
#include "config/CountdownFile.h"
#include "config/IntParser.h"
#include "config/PinStore.h"
#include "service/HtmlText.h"
#include "service/RequestRunner.h"
#include "service/ServiceUrl.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {
struct Reading {
    const char* action;
    int limit; // longest text shown, in UTF-16 code units
    const char* quantity;
};

constexpr std::array<Reading, 4> Readings{{
    {"whatisvoltage=ask", 3, "Voltage"},
    {"whatiscurrent=ask", 4, "Current"},
    {"whatispower=ask", 4, "Power"},
    {"whatisenergy=ask", 4, "Energy"},
}};
constexpr int CurrentStep = 1;
constexpr int PowerStep = 2;
constexpr int EnergyStep = 3;

// Colours of the countdown figure and of a refused command's caption.
const QColor Black(0, 0, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

// A Stop unconfirmed this long is told to the desktop.
constexpr qint64 StopFailureNoticeMs = 30000;
// Readings failing this long during a countdown are told to the desktop.
constexpr qint64 UnreachableNoticeMs = 60000;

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

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// A reading that is a plain decimal number: digits, at most one point with
// digits after it, an optional sign. Nothing else counts, not even blanks.
bool IsNumber(QStringView text)
{
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text = text.mid(1);
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView(u"0") : text.mid(point + 1);
    auto digits = [](QStringView part) {
        return !part.isEmpty() &&
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    return digits(whole) && digits(fraction);
}

bool AboveZero(const QString& text)
{
    return IsNumber(text) && text.toDouble() > 0;
}

// Whatever an answer holds, the PIN never goes on the screen: neither as
// typed nor as the query carried it.
QString MaskPin(QString text, const QString& pin)
{
    if (pin.isEmpty())
        return text;
    const QString stars = QStringLiteral("****");
    text.replace(pin, stars);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(pin));
    if (encoded != pin)
        text.replace(encoded, stars, Qt::CaseInsensitive);
    return text;
}

} // namespace

TForm4::TForm4(const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TForm4>())
    , Timer1(new QTimer(this))
    , Timer2(new QTimer(this))
    , clock_(clock)
    , readings_(new RequestRunner(this))
    , commands_(new CommandQueue([this](Command command) { return UrlFor(command); },
          [this](Command command, const ServiceAnswer& answer) {
              ErrorReport::Guard([&] { CommandFinished(command, answer); });
          },
          this))
    , countdown_(new Countdown(clock, this))
    , notifier_(new Notifier(this))
{
    InitResources();
    ui->setupUi(this);
    ui->Memo1->setVisible(false);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(60000);
    Timer2->setTimerType(Qt::PreciseTimer);
    readings_->setObjectName(QStringLiteral("WebBrowser1"));

    setFixedSize(314, 46);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    move(InitialLeft, InitialTop);
    SetAlphaBlendValue(InitialAlpha);

    for (int step = 0; step < int(Readings.size()); ++step)
        ReadingLabel(step)->setAccessibleName(QString::fromLatin1(Readings[step].quantity));

    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    ConnectHandler(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    ConnectHandler(ui->Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    ConnectHandler(ui->Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    ConnectHandler(Timer1, &QTimer::timeout, this, &TForm4::Timer1Timer);
    ConnectHandler(Timer2, &QTimer::timeout, this, &TForm4::Timer2Timer);
    ConnectHandler(ui->Image1, &ImageLabel::clicked, this, &TForm4::Image1Click);
    ConnectHandler(ui->Image2, &ImageLabel::clicked, this, &TForm4::Image2Click);
    connect(commands_, &CommandQueue::Idle, this, &TForm4::CloseWhenIdle, Qt::QueuedConnection);

    FormCreate();
}

TForm4::~TForm4()
{
    // Requests still under way end here; their answers must find no poll.
    closing_ = true;
    delete commands_;
    delete readings_;
}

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
    chargerId_ = id;
    chargerPin_ = pin;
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

void TForm4::EnsureOnScreen()
{
    const QRect frame = frameGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(frame))
            return;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(primary->geometry().topLeft() + QPoint(InitialLeft, InitialTop));
}

void TForm4::SetMemoLines(const QStringList& lines)
{
    memoLines_ = lines;
    ui->Memo1->setPlainText(lines.join(u'\n'));
}

ConfigRecord TForm4::CurrentSettings() const
{
    return ConfigRecord{chargerId_, chargerPin_, alphaBlendValue_, y(), x()};
}

// The one way settings take effect, for the file at start-up and for the
// settings dialog's OK alike. In the file's order: what was applied before
// a bad number stays applied.
void TForm4::ApplyConfigLines(const QStringList& lines, const QString& pin)
{
    SetCharger(ConfigLine(lines, 0), pin);
    SetAlphaBlendValue(static_cast<std::uint8_t>(StrToInt(ConfigLine(lines, 2)) & 0xFF));
    SetTop(StrToInt(ConfigLine(lines, 3)));
    SetLeft(StrToInt(ConfigLine(lines, 4)));
}

void TForm4::LoadConfig()
{
    if (!ConfigFileExists()) {
        emit SettingsRequested(CurrentSettings());
        return;
    }
    bool usable = true;
    try {
        // The poll clock runs even when the file then proves unusable: the
        // charger may already be known, and the dialog that opens next only
        // corrects the rest.
        if (!Timer1->isActive())
            Timer1->start();
        SetMemoLines(ReadConfigLines());
        QString pin = ConfigLine(memoLines_, 1);
        QString pinProblem;
        if (pin.isEmpty())
            pin = PinStore::ReadPin(ConfigLine(memoLines_, 0), &pinProblem);
        SetPlainToolTip(ui->Label9,
            pinProblem.isEmpty()
                ? QString()
                : QStringLiteral(
                      "No PIN could be read from the keyring: %1. Requests go without one.")
                      .arg(pinProblem));
        ApplyConfigLines(memoLines_, pin);
    } catch (...) {
        usable = false;
    }
    // A top that was read moves the widget even when the left then fails.
    EnsureOnScreen();
    ErrorReport::Guard([this] { ResumeSavedCountdown(); });
    if (!usable)
        emit SettingsRequested(CurrentSettings());
}

void TForm4::ApplyConfirmedSettings(const QStringList& lines, const QString& pin)
{
    if (!Timer1->isActive())
        Timer1->start();
    SetMemoLines(ReadConfigLines());
    ui->Label9->setToolTip(QString());
    ApplyConfigLines(lines, pin);
}

bool TForm4::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        ErrorReport::Guard([this] { FormActivate(); });
    return QWidget::event(event);
}

void TForm4::FormActivate()
{
    // Only the first activation loads: not the return from a dialog, nor
    // the return from another program.
    if (activated_)
        return;
    activated_ = true;
    LoadConfig();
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
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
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
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        releaseMouse();
    }
}

// ---- Readings ---------------------------------------------------------------

void TForm4::Timer1Timer()
{
    // The minute clock stands still while the machine sleeps; this one
    // notices a passed end within one poll of waking.
    if (countdown_->Running())
        TickCountdown(false);
    CheckStopProgress();
    ui->Button1->click();
}

void TForm4::Button1Click()
{
    // A tick during a running poll waits for the next one: the poll under
    // way keeps its requests.
    if (PollRunning() || closing_)
        return;
    SetLabelCaption(ui->Label9, chargerId_);
    RequestReading(0);
}

void TForm4::RequestReading(int step)
{
    pollStep_ = step;
    const QString url = BuildServiceUrl(
        ServiceHost(), chargerId_, chargerPin_, QString::fromLatin1(Readings[step].action));
    readings_->Get(url, [this, step](const ServiceAnswer& answer) {
        if (closing_) {
            pollStep_ = -1;
            return;
        }
        ErrorReport::Guard([this, step, &answer] {
            ShowReading(step, answer);
            WatchReachability(answer);
        });
        if (step + 1 < int(Readings.size())) {
            RequestReading(step + 1);
            return;
        }
        pollStep_ = -1;
        ErrorReport::Guard([this] { PollComplete(); });
    });
}

void TForm4::ShowReading(int step, const ServiceAnswer& answer)
{
    QLabel* label = ReadingLabel(step);
    const Reading& reading = Readings[step];
    QString text;
    QString tip;
    if (!answer.ok) {
        text = QStringLiteral("?");
        tip = QStringLiteral("No value at %1: %2").arg(Now(), answer.reason);
    } else {
        text = HtmlToPlainText(GetDocumentHtml(answer));
        if (text.size() > reading.limit) {
            // The PIN goes before the text is cut, so no part of it shows.
            QString start = MaskPin(MaskPin(text, chargerPin_).simplified(), chargerPin_);
            if (start.size() > 40)
                start = start.left(40) + QChar(0x2026);
            tip = QStringLiteral("No value at %1: the answer was \"%2\"").arg(Now(), start);
            text = QStringLiteral("?");
        } else {
            tip = QStringLiteral("Received at %1").arg(Now());
        }
    }
    pollTexts_[step] = answer.ok ? text : QString();
    SetLabelCaption(label, text);
    SetPlainToolTip(label, tip);
    // Each change is sent to the desktop's accessibility bus, where one runs.
    const QString name = QString::fromLatin1(reading.quantity) + u' ' + text;
    if (label->accessibleName() != name)
        label->setAccessibleName(name);
}

void TForm4::PollComplete()
{
    if (IsNumber(pollTexts_[EnergyStep]))
        lastEnergy_ = pollTexts_[EnergyStep];
    const bool charging = AboveZero(pollTexts_[CurrentStep]) || AboveZero(pollTexts_[PowerStep]);
    if (stop_.stillCharging && !charging && IsNumber(pollTexts_[CurrentStep]) &&
        IsNumber(pollTexts_[PowerStep])) {
        stop_.stillCharging = false;
        UpdateFigureTip();
    }
    if (stop_.pollsToWatch == 0)
        return;
    --stop_.pollsToWatch;
    if (!charging) {
        stop_.pollsToWatch = 0;
        return;
    }
    if (++stop_.chargingPolls < 2)
        return;
    // Answered, yet still charging: one more Stop, and no more after it.
    stop_.pollsToWatch = 0;
    stop_.stillCharging = true;
    const QString current = pollTexts_[CurrentStep];
    notifier_->Notify(Notifier::Topic::StillCharging, QStringLiteral("Still charging after Stop"),
        AboveZero(current) ? QStringLiteral("Current %1 A.").arg(current)
                           : QStringLiteral("Power %1 kW.").arg(pollTexts_[PowerStep]));
    SendStop();
    UpdateFigureTip();
}

void TForm4::WatchReachability(const ServiceAnswer& answer)
{
    if (answer.ok) {
        failingSinceMs_.reset();
        if (unreachableNotified_) {
            unreachableNotified_ = false;
            notifier_->Notify(Notifier::Topic::Reachability,
                QStringLiteral("Charger reachable again"), QString());
        }
        return;
    }
    failingReason_ = answer.reason;
    if (!countdown_->Running()) {
        failingSinceMs_.reset();
        return;
    }
    const qint64 now = clock_.SinceBootMs();
    if (!failingSinceMs_)
        failingSinceMs_ = now;
    if (!unreachableNotified_ && now - *failingSinceMs_ >= UnreachableNoticeMs) {
        unreachableNotified_ = true;
        notifier_->Notify(Notifier::Topic::Reachability, QStringLiteral("Charger unreachable"),
            QStringLiteral("The timed charge cannot be watched: %1.").arg(failingReason_));
    }
}

// ---- Commands ---------------------------------------------------------------

QString TForm4::UrlFor(Command command) const
{
    return BuildServiceUrl(ServiceHost(), chargerId_, chargerPin_,
        command == Command::Start ? QStringLiteral("start=true") : QStringLiteral("stop=true"));
}

void TForm4::Button2Click()
{
    // Starting again ends the guard over an earlier Stop.
    stop_ = StopState{};
    UpdateFigureTip();
    commands_->Send(Command::Start);
}

void TForm4::Button3Click()
{
    SetLabelCaption(ui->Label10, QStringLiteral("0"));
    SetTextColour(ui->Label10, QPalette::WindowText, Black);
    Timer2->stop();
    if (countdown_->Running())
        countdown_->Stop();
    stop_ = StopState{};
    stop_.unconfirmed = true;
    stop_.firstSentMs = clock_.SinceBootMs();
    SendStop();
    UpdateFigureTip();
}

void TForm4::SendStop()
{
    if (!commands_->Has(Command::Stop))
        commands_->Send(Command::Stop);
}

void TForm4::CommandFinished(Command command, const ServiceAnswer& answer)
{
    QPushButton* button = command == Command::Start ? ui->Button2 : ui->Button3;
    const QString name =
        command == Command::Start ? QStringLiteral("Start") : QStringLiteral("Stop");
    const QString outcome = answer.ok
        ? QStringLiteral("%1 accepted at %2").arg(name, Now())
        : QStringLiteral("%1 failed at %2: %3").arg(name, Now(), answer.reason);
    // Only a change of colour repaints: an accepted command after an
    // accepted one leaves the palette alone.
    if (answer.ok)
        button->setPalette(QPalette());
    else
        SetTextColour(button, QPalette::ButtonText, Red);
    SetPlainToolTip(button, outcome);
    button->setAccessibleDescription(outcome);

    if (command != Command::Stop || !stop_.unconfirmed)
        return;
    if (answer.ok) {
        StopConfirmed();
        return;
    }
    // Sent again at the next poll tick, not at once: a service that refuses
    // must not be flooded.
    stop_.reason = answer.reason;
    UpdateFigureTip();
}

void TForm4::StopConfirmed()
{
    const bool toldFailure = stop_.failureNotified;
    stop_.unconfirmed = false;
    if (!stop_.stillCharging) {
        stop_.pollsToWatch = 2;
        stop_.chargingPolls = 0;
    }
    if (!stop_.endedTimer.isEmpty()) {
        QString body = QStringLiteral("The timer ran out at %1").arg(stop_.endedTimer);
        if (stop_.whileClosed)
            body += QStringLiteral(", while Tolvane was closed.");
        else if (!lastEnergy_.isEmpty())
            body += QStringLiteral(". Energy: %1 kWh.").arg(lastEnergy_);
        else
            body += u'.';
        notifier_->Notify(Notifier::Topic::Stop, QStringLiteral("Charging stopped"), body);
    } else if (toldFailure) {
        notifier_->Notify(Notifier::Topic::Stop, QStringLiteral("Charging stopped"), QString());
    }
    stop_.endedTimer.clear();
    UpdateFigureTip();
}

// At every poll tick while a Stop is unconfirmed: send it again, and say so
// once it has failed for a while.
void TForm4::CheckStopProgress()
{
    if (!stop_.unconfirmed || closing_)
        return;
    if (!stop_.failureNotified && !stop_.reason.isEmpty() &&
        clock_.SinceBootMs() - stop_.firstSentMs >= StopFailureNoticeMs) {
        stop_.failureNotified = true;
        notifier_->Notify(Notifier::Topic::Stop, QStringLiteral("Charging could not be stopped"),
            QStringLiteral("Stop failed: %1. Tolvane keeps trying.").arg(stop_.reason));
    }
    if (!stop_.reason.isEmpty())
        SendStop();
}

// ---- Countdown --------------------------------------------------------------

void TForm4::Button4Click()
{
    // The countdown keeps running while the dialog is open: closing it
    // without a choice must not leave the charge without an end.
    emit TimerDialogRequested();
}

void TForm4::StartCountdown(int minutes, const QString& typed)
{
    if (!Timer2->isActive())
        Timer2->start();
    SetLabelCaption(ui->Label10, typed);
    ui->Button2->click();
    countdown_->Start(minutes);
    // Until the first tick the figure shows the field as typed.
    shownMinutes_ = countdown_->MinutesLeft();
    UpdateFigureTip();
}

void TForm4::Timer2Timer()
{
    TickCountdown(true);
}

// The minute's tick always shows the minutes left; a poll tick only when
// they have changed, after a sleep or a late tick.
void TForm4::TickCountdown(bool minuteTick)
{
    if (countdown_->Passed()) {
        EndCountdown();
        return;
    }
    const int minutes = countdown_->MinutesLeft();
    if (minuteTick || minutes != shownMinutes_)
        ShowMinutesLeft(minutes);
}

void TForm4::ShowMinutesLeft(int minutes)
{
    shownMinutes_ = minutes;
    SetLabelCaption(ui->Label10, QString::number(minutes));
    SetTextColour(ui->Label10, QPalette::WindowText, minutes > 0 ? Green : Red);
    ui->Label10->setAccessibleName(QStringLiteral("Minutes left %1").arg(minutes));
    emit MinutesLeftShown(minutes);
}

void TForm4::EndCountdown()
{
    const QString end = EndTime();
    ui->Button3->click();
    stop_.endedTimer = end;
    ShowMinutesLeft(0);
}

void TForm4::ResumeSavedCountdown()
{
    const std::optional<QDateTime> end = LoadCountdownEnd();
    if (!end)
        return;
    countdown_->Resume(*end);
    if (countdown_->Passed()) {
        EndCountdown();
        stop_.whileClosed = true;
        return;
    }
    Timer2->start();
    ShowMinutesLeft(countdown_->MinutesLeft());
    UpdateFigureTip();
}

// The countdown's end as the user reads it, "22:40".
QString TForm4::EndTime() const
{
    return countdown_->End().toLocalTime().toString(QStringLiteral("HH:mm"));
}

void TForm4::UpdateFigureTip()
{
    QString tip;
    if (stop_.unconfirmed && !stop_.reason.isEmpty())
        tip = QStringLiteral("Stop not confirmed: %1. Trying again every 5 seconds.")
                  .arg(stop_.reason);
    else if (stop_.stillCharging)
        tip = QStringLiteral("Still charging after Stop");
    else if (countdown_->Running())
        tip = QStringLiteral("Charging stops at %1").arg(EndTime());
    ui->Label10->setToolTip(tip);
}

// ---- Closing ----------------------------------------------------------------

void TForm4::Image1Click()
{
    emit SettingsRequested(CurrentSettings());
}

void TForm4::Image2Click()
{
    close();
}

void TForm4::closeEvent(QCloseEvent* event)
{
    if (!closing_ && countdown_->Running()) {
        const QString text = QStringLiteral(
            "A timed charge has %1 minutes left. If Tolvane closes now, the charger keeps "
            "charging until Tolvane is started again.")
                                 .arg(countdown_->MinutesLeft());
        CloseAnswer answer = CloseAnswer::Cancel;
        if (closeQuestion_) {
            answer = closeQuestion_(text);
        } else {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Tolvane"), text,
                QMessageBox::NoButton, this);
            QPushButton* stop =
                box.addButton(QStringLiteral("Stop charging and close"), QMessageBox::AcceptRole);
            QPushButton* keep = box.addButton(
                QStringLiteral("Close and keep charging"), QMessageBox::DestructiveRole);
            QPushButton* cancel = box.addButton(QMessageBox::Cancel);
            box.setDefaultButton(cancel);
            box.setEscapeButton(cancel);
            box.exec();
            answer = box.clickedButton() == stop ? CloseAnswer::StopAndClose
                : box.clickedButton() == keep    ? CloseAnswer::KeepCharging
                                                 : CloseAnswer::Cancel;
        }
        if (answer == CloseAnswer::Cancel) {
            event->ignore();
            return;
        }
        if (answer == CloseAnswer::StopAndClose)
            ui->Button3->click();
    }
    if (!closing_) {
        // No new readings, and none under way: only a command already sent
        // is worth waiting for, within its own time limit.
        closing_ = true;
        Timer1->stop();
        Timer2->stop();
        countdown_->Drop();
        readings_->CancelAll();
        pollStep_ = -1;
    }
    if (commands_->Busy()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void TForm4::CloseWhenIdle()
{
    if (closing_ && !commands_->Busy())
        close();
}
