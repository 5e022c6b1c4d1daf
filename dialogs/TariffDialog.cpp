#include "TariffDialog.h"
#include "ui_TariffDialog.h"

#include "ShowModal.h"
#include "base/ErrorReport.h"
#include "service/prices/PriceSource.h"

#include <QPushButton>

TariffDialog::TariffDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TariffDialog>())
{
    ui->setupUi(this);
    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->TariffEdit, &QLineEdit::textChanged, this, &TariffDialog::Check);
    ConnectHandler(ui->FeedEdit, &QLineEdit::textChanged, this, &TariffDialog::Check);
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

QLineEdit* TariffDialog::FeedField() const
{
    return ui->FeedEdit;
}

QLabel* TariffDialog::FeedStatusLabel() const
{
    return ui->FeedStatusLabel;
}

void TariffDialog::SetPriceFeeds(const QList<DatedPriceFeed>& feeds)
{
    feeds_ = feeds;
    const DatedPriceFeed* now = PriceFeedOn(feeds_, QDate::currentDate());
    feedInForce_ = now ? now->source : QString();
}

void TariffDialog::ShowPriceStatus(
    const QDateTime& missingSince, const QDateTime& problemUtc, const QString& problem)
{
    QStringList lines;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    if (missingSince.isValid())
        lines << tr("No prices from %1 on.").arg(missingSince.toLocalTime().toString(format));
    if (!problem.isEmpty())
        lines
            << tr("Last problem (%1): %2").arg(problemUtc.toLocalTime().toString(format), problem);
    priceStatus_ = lines.join(u'\n');
    if (isVisible())
        Check();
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
    if (lines.isEmpty())
        lines << tr("No tariff yet: charging has no cost.");
    const DatedPriceFeed* feedNow = PriceFeedOn(feeds_, today);
    for (const DatedPriceFeed& f : feeds_)
        lines << tr("Market prices from %1: %2%3")
                     .arg(f.from.toString(Qt::ISODate), f.source,
                         &f == feedNow ? tr(" (in force)") : QString());
    ui->KeptLabel->setText(lines.join(u'\n'));
    ui->TariffEdit->setText(now ? TariffText(now->tariff) : QString());
    ui->FeedEdit->setText(feedInForce_);
    ui->FromDate->setDate(today);
    Check();
    ShowApplicationModal(this, placed_, screen);
}

void TariffDialog::Check()
{
    QString why;
    const std::optional<Tariff> tariff = ParseTariff(ui->TariffEdit->text(), &why);
    ui->ReasonLabel->setText(tariff ? tr("Reads as %1.").arg(TariffText(*tariff)) : why);
    // No feed is as good as none typed: the history says what that refuses.
    const QString feedText = ui->FeedEdit->text().trimmed();
    QString feedWhy;
    const bool feedOk = feedText.isEmpty() || ParsePriceSource(feedText, &feedWhy);
    ui->FeedStatusLabel->setText(feedOk ? priceStatus_ : feedWhy);
    OkButton()->setEnabled(tariff.has_value() && feedOk);
}

void TariffDialog::Confirm()
{
    const std::optional<Tariff> tariff = ParseTariff(ui->TariffEdit->text());
    const QString feedText = ui->FeedEdit->text().trimmed();
    const std::optional<PriceSource> feed =
        feedText.isEmpty() ? std::nullopt : ParsePriceSource(feedText);
    if (!tariff || (!feedText.isEmpty() && !feed))
        return;
    accept();
    if (feed && PriceSourceText(*feed) != feedInForce_)
        emit PriceFeedChosen(ui->FromDate->date(), PriceSourceText(*feed));
    emit TariffChosen(ui->FromDate->date(), *tariff);
}
