#include "Unit4.h"
#include "ui_Unit4.h"

#include "app/ErrorReport.h"
#include "config/ConfigFile.h"
#include "config/IntParser.h"
#include "config/PinStore.h"
#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "service/HtmlText.h"
#include "service/ServiceUrl.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include <array>

QString ChargerId;
QString ChargerPin;
TForm4* Form4 = nullptr;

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

// Colours of the countdown figure.
const QColor Black(0, 0, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

void SetFigureColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Whatever an answer holds, the PIN never goes on the screen.
QString WithoutPin(QString text)
{
    if (!ChargerPin.isEmpty())
        text.replace(ChargerPin, QStringLiteral("****"));
    return text;
}
} // namespace

QString BuildServiceUrl(const QString& action)
{
    return BuildServiceUrl(ServiceHost(), ChargerId, ChargerPin, action);
}

void SetLabelCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

TForm4::TForm4(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TForm4>())
{
    Form4 = this;
    ui->setupUi(this);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    Label6 = ui->Label6;
    Label7 = ui->Label7;
    Label8 = ui->Label8;
    Label9 = ui->Label9;
    Label10 = ui->Label10;
    Image1 = ui->Image1;
    Image2 = ui->Image2;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Memo1 = ui->Memo1;
    Memo1->setVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(60000);
    WebBrowser1 = new RequestRunner(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));

    setFixedSize(314, 46);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    move(InitialLeft, InitialTop);
    SetAlphaBlendValue(InitialAlpha);

    for (int step = 0; step < int(Readings.size()); ++step)
        ValueLabel(step)->setAccessibleName(QString::fromLatin1(Readings[step].quantity));

    using ErrorReport::ConnectHandler;
    ConnectHandler(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    ConnectHandler(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    ConnectHandler(Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    ConnectHandler(Timer1, &QTimer::timeout, this, &TForm4::Timer1Timer);
    ConnectHandler(Timer2, &QTimer::timeout, this, &TForm4::Timer2Timer);
    ConnectHandler(Image1, &ImageLabel::clicked, this, &TForm4::Image1Click);
    ConnectHandler(Image2, &ImageLabel::clicked, this, &TForm4::Image2Click);

    FormCreate();
}

TForm4::~TForm4()
{
    // The runner cancels what is under way; the poll must not go on then.
    destroying_ = true;
    delete WebBrowser1;
    if (Form4 == this)
        Form4 = nullptr;
}

void TForm4::FormCreate()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TForm4::SetAlphaBlendValue(std::uint8_t value)
{
    alphaBlendValue_ = value;
    setWindowOpacity(value / 255.0);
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
    Memo1->setPlainText(lines.join(u'\n'));
}

void TForm4::LoadConfig()
{
    if (!ConfigFileExists()) {
        Form5->ShowModal();
        return;
    }
    bool placed = false;
    bool usable = true;
    try {
        if (!Timer1->isActive())
            Timer1->start();
        SetMemoLines(ReadConfigLines());
        ChargerId = ConfigLine(memoLines_, 0);
        const QString pin = ConfigLine(memoLines_, 1);
        ChargerPin = pin.isEmpty() ? PinStore::ReadPin() : pin;
        SetAlphaBlendValue(static_cast<std::uint8_t>(StrToInt(ConfigLine(memoLines_, 2)) & 0xFF));
        SetTop(StrToInt(ConfigLine(memoLines_, 3)));
        placed = true;
        SetLeft(StrToInt(ConfigLine(memoLines_, 4)));
    } catch (...) {
        usable = false;
    }
    if (placed)
        EnsureOnScreen();
    if (!usable)
        Form5->ShowModal();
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

void TForm4::Timer1Timer()
{
    Button1->click();
}

void TForm4::Button1Click()
{
    // A tick during a running poll waits for the next one: the poll under
    // way keeps its requests.
    if (PollRunning())
        return;
    SetLabelCaption(Label9, ChargerId);
    RequestReading(0);
}

void TForm4::RequestReading(int step)
{
    pollStep_ = step;
    WebBrowser1->Get(BuildServiceUrl(QString::fromLatin1(Readings[step].action)),
        [this, step](const ServiceAnswer& answer) {
            if (destroying_)
                return;
            ErrorReport::Guard([this, step, &answer] { ShowReading(step, answer); });
            if (step + 1 < int(Readings.size()))
                RequestReading(step + 1);
            else
                pollStep_ = -1;
        });
}

QLabel* TForm4::ValueLabel(int step) const
{
    return std::array{Label5, Label6, Label7, Label8}[step];
}

void TForm4::ShowReading(int step, const ServiceAnswer& answer)
{
    QLabel* label = ValueLabel(step);
    const Reading& reading = Readings[step];
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    QString text;
    QString tip;
    if (!answer.ok) {
        text = QStringLiteral("?");
        tip = QStringLiteral("No value at %1: %2").arg(time, answer.reason);
    } else {
        text = HtmlToPlainText(GetDocumentHtml(answer));
        if (text.size() > reading.limit) {
            QString start = text.simplified();
            if (start.size() > 40)
                start = start.left(40) + QChar(0x2026);
            tip = QStringLiteral("No value at %1: the answer was \"%2\"")
                      .arg(time, WithoutPin(start));
            text = QStringLiteral("?");
        } else {
            tip = QStringLiteral("Received at %1").arg(time);
        }
    }
    SetLabelCaption(label, text);
    label->setToolTip(tip);
    label->setAccessibleName(QString::fromLatin1(reading.quantity) + u' ' + text);
}

void TForm4::Button2Click()
{
    WebBrowser1->NavigateAndWait(BuildServiceUrl(QStringLiteral("start=true")));
}

void TForm4::Button3Click()
{
    SetLabelCaption(Label10, QStringLiteral("0"));
    SetFigureColour(Label10, Black);
    Timer2->stop();
    WebBrowser1->NavigateAndWait(BuildServiceUrl(QStringLiteral("stop=true")));
}

void TForm4::Button4Click()
{
    Timer2->stop();
    Form1->ShowModal();
}

void TForm4::Timer2Timer()
{
    int minutes = StrToInt(Form1->Edit1->text());
    if (minutes > 0)
        --minutes;
    if (minutes == 0) {
        Button3->click();
        Timer2->stop();
    }
    if (minutes < 0)
        minutes = 0;
    Form1->Edit1->setText(QString::number(minutes));
    SetLabelCaption(Label10, QString::number(minutes));
    SetFigureColour(Label10, minutes > 0 ? Green : Red);
}

void TForm4::Image1Click()
{
    Form5->ShowModal();
}

void TForm4::Image2Click()
{
    close();
}

void TForm4::closeEvent(QCloseEvent* event)
{
    // Requests under way finish first, so that a Stop sent just before
    // closing still reaches the charger.
    if (WebBrowser1->Busy()) {
        event->ignore();
        if (!closing_) {
            closing_ = true;
            Timer1->stop();
            Timer2->stop();
            connect(WebBrowser1, &RequestRunner::Idle, this, &TForm4::CloseWhenIdle,
                Qt::QueuedConnection);
        }
        return;
    }
    event->accept();
    emit Closed();
}

void TForm4::CloseWhenIdle()
{
    if (!WebBrowser1->Busy())
        close();
}
