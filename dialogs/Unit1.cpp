#include "Unit1.h"
#include "ui_Unit1.h"

#include "ShowModal.h"
#include "app/ErrorReport.h"
#include "config/IntParser.h"
#include "widget/Unit4.h"

#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent)
    : QDialog(parent,
          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
              Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TForm1>())
{
    Form1 = this;
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    setFixedSize(255, 66);
    using ErrorReport::ConnectHandler;
    ConnectHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    ConnectHandler(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    ConnectHandler(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ShowModal()
{
    // Centred on the monitor that shows the widget.
    ::ShowModal(this, placed_, Form4->screen());
}

bool TForm1::FieldIsNumber() const
{
    return TryStrToInt(Edit1->text()).has_value();
}

void TForm1::StartWithTimer()
{
    if (!Form4->Timer2->isActive())
        Form4->Timer2->start();
    SetLabelCaption(Form4->Label10, Edit1->text());
    // Start waits for its answer while this dialog is still shown.
    Form4->Button2->click();
    hide();
}

void TForm1::StartPreset(const QString& minutes)
{
    // The test is on what the field held before the preset is written.
    if (!FieldIsNumber())
        return;
    Edit1->setText(minutes);
    StartWithTimer();
}

void TForm1::Button1Click()
{
    if (!FieldIsNumber())
        return;
    StartWithTimer();
}

void TForm1::Button2Click()
{
    StartPreset(QStringLiteral("60"));
}

void TForm1::Button3Click()
{
    StartPreset(QStringLiteral("120"));
}

void TForm1::Button4Click()
{
    StartPreset(QStringLiteral("180"));
}
