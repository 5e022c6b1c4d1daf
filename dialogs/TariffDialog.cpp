#include "TariffDialog.h"
#include "ui_TariffDialog.h"

#include "ShowModal.h"
#include "base/ErrorReport.h"

#include <QPushButton>

TariffDialog::TariffDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TariffDialog>())
{
    ui->setupUi(this);
    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->TariffEdit, &QLineEdit::textChanged, this, &TariffDialog::Check);
    ConnectHandler(ui->Buttons, &QDialogButtonBox::accepted, this, &TariffDialog::Confirm);
    connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TariffDialog::~TariffDialog() = default;

QLineEdit* TariffDialog::TariffField() const
{
    return ui->TariffEdit;
}

QDateEdit* TariffDialog::FromField() const
{
    return ui->FromDate;
}

QLabel* TariffDialog::ReasonLabel() const
{
    return ui->ReasonLabel;
}

QPushButton* TariffDialog::OkButton() const
{
    return ui->Buttons->button(QDialogButtonBox::Ok);
}

void TariffDialog::ShowModal(const QList<DatedTariff>& kept, const QScreen* screen)
{
    const QDate today = QDate::currentDate();
    const DatedTariff* now = TariffOn(kept, today);
    QStringList lines;
    for (const DatedTariff& t : kept)
        lines << tr("From %1: %2%3")
                     .arg(t.from.toString(Qt::ISODate), TariffText(t.tariff),
                         &t == now ? tr(" (in force)") : QString());
    ui->KeptLabel->setText(
        lines.isEmpty() ? tr("No tariff yet: charging has no cost.") : lines.join(u'\n'));
    ui->TariffEdit->setText(now ? TariffText(now->tariff) : QString());
    ui->FromDate->setDate(today);
    Check();
    ShowApplicationModal(this, placed_, screen);
}

void TariffDialog::Check()
{
    QString why;
    const std::optional<Tariff> tariff = ParseTariff(ui->TariffEdit->text(), &why);
    ui->ReasonLabel->setText(tariff ? tr("Reads as %1.").arg(TariffText(*tariff)) : why);
    OkButton()->setEnabled(tariff.has_value());
}

void TariffDialog::Confirm()
{
    const std::optional<Tariff> tariff = ParseTariff(ui->TariffEdit->text());
    if (!tariff)
        return;
    accept();
    emit TariffChosen(ui->FromDate->date(), *tariff);
}
