#include "Unit1.h"
#include "ui_Unit1.h"

#include "ShowModal.h"
#include "base/ErrorReport.h"
#include "config/ChargeLimit.h"

#include <QToolTip>

TForm1::TForm1(QWidget* parent)
    : QDialog(parent,
          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
              Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TForm1>())
{
    qRegisterMetaType<ChargeLimit>();
    ui->setupUi(this);
    // The controls keep their places; the hint line goes below them.
    setFixedSize(255, 104);
    hint_ = ui->Label1->text();
    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    ConnectHandler(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    ConnectHandler(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    ConnectHandler(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    ConnectHandler(ui->Edit1, &QLineEdit::textChanged, this, &TForm1::UpdateFieldTip);
    UpdateFieldTip();
}

TForm1::~TForm1() = default;

void TForm1::ShowModal(const QScreen* screen)
{
    // A plan shown earlier was drawn from an earlier now.
    UpdateFieldTip();
    ShowApplicationModal(this, placed_, screen);
}

QLineEdit* TForm1::LimitField() const
{
    return ui->Edit1;
}

QPushButton* TForm1::StartButton() const
{
    return ui->Button1;
}

QPushButton* TForm1::PresetButton(int minutes) const
{
    switch (minutes) {
    case 60:
        return ui->Button2;
    case 120:
        return ui->Button3;
    case 180:
        return ui->Button4;
    default:
        return nullptr;
    }
}

void TForm1::ShowMinutesLeft(int minutes)
{
    // A new figure must not turn the next key press into an append.
    const bool selected = ui->Edit1->selectedText() == ui->Edit1->text();
    ui->Edit1->setText(QString::number(minutes));
    if (selected)
        ui->Edit1->selectAll();
}

void TForm1::SetPlanPreview(std::function<QString(const ChargeLimit&)> preview)
{
    planPreview_ = std::move(preview);
    UpdateFieldTip();
}

void TForm1::UpdateFieldTip()
{
    QString why;
    const std::optional<ChargeLimit> limit = ParseChargeLimit(ui->Edit1->text(), &why);
    const QString plan = limit && planPreview_ ? planPreview_(*limit) : QString();
    ui->Edit1->setToolTip(limit ? DescribeChargeLimit(*limit) : why);
    // The plan shows before "Start with timer" commits it.
    ui->Label1->setText(plan.isEmpty() ? hint_ : plan);
    ui->Label1->setToolTip(plan);
}

std::optional<ChargeLimit> TForm1::FieldLimit()
{
    std::optional<ChargeLimit> limit = ParseChargeLimit(ui->Edit1->text());
    // Nothing else happens, so the reason shows without waiting for a hover.
    if (!limit && isVisible())
        QToolTip::showText(ui->Edit1->mapToGlobal(QPoint(0, ui->Edit1->height())),
            ui->Edit1->toolTip(), ui->Edit1);
    return limit;
}

void TForm1::StartWithTimer()
{
    const std::optional<ChargeLimit> limit = FieldLimit();
    if (!limit)
        return;
    emit LimitRequested(*limit, ui->Edit1->text());
    hide();
}

void TForm1::StartPreset(const QString& minutes)
{
    // The test is on what the field held before the preset is written.
    if (!FieldLimit())
        return;
    ui->Edit1->setText(minutes);
    StartWithTimer();
}

void TForm1::Button1Click()
{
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
