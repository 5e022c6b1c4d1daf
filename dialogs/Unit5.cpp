#include "Unit5.h"
#include "ui_Unit5.h"

#include "ShowModal.h"
#include "base/ErrorReport.h"
#include "config/ConfigFile.h"

#include <QGuiApplication>
#include <QScreen>

TForm5::TForm5(QWidget* parent)
    : QDialog(parent,
          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
              Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TForm5>())
{
    ui->setupUi(this);
    setFixedSize(182, 122);
    // A longer identifier would make the file unusable at the next start.
    ui->Edit1->setMaxLength(int(MaxConfigLineLength));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    ErrorReport::ConnectHandler(ui->Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
}

TForm5::~TForm5() = default;

QLineEdit* TForm5::ChargerField() const
{
    return ui->Edit1;
}

QLineEdit* TForm5::PinField() const
{
    return ui->Edit2;
}

QSlider* TForm5::OpacitySlider() const
{
    return ui->TrackBar1;
}

QPushButton* TForm5::OkButton() const
{
    return ui->Button1;
}

void TForm5::ShowModal(const ConfigRecord& current)
{
    current_ = current;
    ShowApplicationModal(this, placed_, QGuiApplication::primaryScreen());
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
    ui->TrackBar1->setValue(current_.opacity);
    ui->Edit1->setText(current_.charger);
    ui->Edit2->setText(current_.pin);
}

void TForm5::Button1Click()
{
    // The scratch list leaves the PIN line empty, as the file does: the
    // list is a plain, readable control, the PIN field is masked.
    const QStringList lines{ui->Edit1->text(), QString(), QString::number(ui->TrackBar1->value()),
        QString::number(current_.top), QString::number(current_.left)};
    ui->Memo1->setPlainText(lines.join(u'\n'));
    SaveConfig(lines[0], ui->Edit2->text(), ui->TrackBar1->value(), current_.top, current_.left);
    hide();
    emit Confirmed(lines, ui->Edit2->text());
}
