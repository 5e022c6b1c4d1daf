#include "Unit5.h"
#include "ui_Unit5.h"

#include "ShowModal.h"
#include "app/ErrorReport.h"
#include "config/ConfigFile.h"
#include "config/IntParser.h"
#include "widget/Unit4.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent)
    : QDialog(parent,
          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
              Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TForm5>())
{
    Form5 = this;
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Button1 = ui->Button1;
    TrackBar1 = ui->TrackBar1;
    Memo1 = ui->Memo1;
    setFixedSize(182, 122);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    ErrorReport::ConnectHandler(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
}

TForm5::~TForm5()
{
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::ShowModal()
{
    ::ShowModal(this, placed_, QGuiApplication::primaryScreen());
}

void TForm5::showEvent(QShowEvent* event)
{
    // Each showing fills the fields; returning from another program does not.
    if (!event->spontaneous())
        ErrorReport::Guard([this] { FormActivate(); });
    QDialog::showEvent(event);
}

void TForm5::FormActivate()
{
    TrackBar1->setValue(Form4->AlphaBlendValue());
    Edit1->setText(ChargerId);
    Edit2->setText(ChargerPin);
}

void TForm5::Button1Click()
{
    // The scratch list leaves the PIN line empty, as the file does: the
    // list is a plain, readable control, the PIN field is masked.
    const QStringList lines{Edit1->text(), QString(), QString::number(TrackBar1->value()),
        QString::number(Form4->y()), QString::number(Form4->x())};
    Memo1->setPlainText(lines.join(u'\n'));

    SaveConfig(lines[0], Edit2->text(), TrackBar1->value(), Form4->y(), Form4->x());
    hide();
    Form4->SetAlphaBlendValue(static_cast<std::uint8_t>(TrackBar1->value() & 0xFF));
    if (!Form4->Timer1->isActive())
        Form4->Timer1->start();
    Form4->SetMemoLines(ReadConfigLines());
    try {
        ChargerId = ConfigLine(lines, 0);
        ChargerPin = Edit2->text();
        Form4->SetAlphaBlendValue(static_cast<std::uint8_t>(StrToInt(ConfigLine(lines, 2)) & 0xFF));
        Form4->SetTop(StrToInt(ConfigLine(lines, 3)));
        Form4->SetLeft(StrToInt(ConfigLine(lines, 4)));
    } catch (...) {
        // What was applied stays applied; the rest is dropped silently.
    }
}
