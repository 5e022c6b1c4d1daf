/*
 * Lets the user type a tariff, a price feed and an amount to charge below, and emits them as
 * signals on OK. SetPriceFeeds and SetChargeBelow only store what is kept; ShowModal copies it
 * into the controls, so they must run before it. A change to a text or the tick box runs Check,
 * which parses the fields and sets the explanations and the OK button. Confirm parses again and
 * emits, but updates no stored value: the caller has to set them anew before the next showing.
 */
#include "TariffDialog.h"
#include "ui_TariffDialog.h"

#include "ShowModal.h"
#include "base/ErrorReport.h"
#include "service/prices/PriceSource.h"

#include <QCheckBox>
#include <QPushButton>

TariffDialog::TariffDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TariffDialog>())
{
    ui->setupUi(this);
    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->TariffEdit, &QLineEdit::textChanged, this, &TariffDialog::Check);
    ConnectHandler(ui->FeedEdit, &QLineEdit::textChanged, this, &TariffDialog::Check);
    ConnectHandler(ui->ChargeBelowCheck, &QCheckBox::toggled, this, &TariffDialog::Check);
    ConnectHandler(ui->ChargeBelowEdit, &QLineEdit::textChanged, this, &TariffDialog::Check);
    ConnectHandler(ui->Buttons, &QDialogButtonBox::accepted, this, &TariffDialog::Confirm);
    connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here, where Ui::TariffDialog is complete: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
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
    // Today's source serves twice: ShowModal puts it in the field, and Confirm compares the typed
    // feed with it. It is empty when no feed is in force.
    const DatedPriceFeed* now = PriceFeedOn(feeds_, QDate::currentDate());
    feedInForce_ = now ? now->source : QString();
}

void TariffDialog::SetChargeBelow(std::optional<qint64> microPerKwh, const QString& currency)
{
    chargeBelow_ = microPerKwh;
    chargeBelowCurrency_ = currency;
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
    // While the dialog is hidden the text just waits in priceStatus_, since ShowModal runs Check
    // itself.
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
    // The loop below finds this entry by address, not by value, so two equal tariffs do not both
    // get the mark.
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
    ui->ChargeBelowCheck->setChecked(chargeBelow_.has_value());
    ui->ChargeBelowEdit->setText(chargeBelow_ ? MicroText(*chargeBelow_) : QString());
    // The fields emit only when their content really changes, so reopening with the same texts
    // would leave an old status line standing without this call.
    Check();
    ShowApplicationModal(this, placed_, screen);
}

bool TariffDialog::ChargeBelowTyped(std::optional<qint64>* microPerKwh, QString* why) const
{
    *microPerKwh = std::nullopt;
    if (!ui->ChargeBelowCheck->isChecked())
        return true;
    if (ui->ChargeBelowEdit->text().trimmed().isEmpty()) {
        *why = tr("Type the price per kWh to charge below, such as 0.05 or -0.01.");
        return false;
    }
    *microPerKwh = ParsePriceMicro(ui->ChargeBelowEdit->text(), why);
    // Tests that a price was read, not its size: a parsed 0 or negative price is accepted.
    return microPerKwh->has_value();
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

    // The amount is in the currency of the tariff typed: money is never
    // compared across currencies.
    const QString currency = tariff ? tariff->currency : QString();
    ui->ChargeBelowUnitLabel->setText(
        currency.isEmpty() ? tr("per kWh") : tr("%1 per kWh").arg(currency));
    ui->ChargeBelowEdit->setEnabled(ui->ChargeBelowCheck->isChecked());
    std::optional<qint64> below;
    QString belowWhy;
    const bool belowOk = ChargeBelowTyped(&below, &belowWhy);
    // Both notes require belowOk, so they never replace a reason for refusal, and they leave OK
    // enabled. The currency goes first: with an amount kept in EUR and a fixed tariff typed in
    // SEK, the note about the currency shows, not the one about market tariffs.
    if (belowOk && below && tariff && chargeBelow_ && chargeBelowCurrency_ != currency)
        belowWhy = tr("Kept for %1 until now, which does nothing under a tariff in another "
                      "currency; OK keeps it for %2.")
                       .arg(chargeBelowCurrency_, currency);
    else if (belowOk && below && tariff && !tariff->market)
        belowWhy = tr("It takes effect under a market tariff.");
    ui->ChargeBelowReasonLabel->setText(belowWhy);
    OkButton()->setEnabled(tariff.has_value() && feedOk && belowOk);
}

void TariffDialog::Confirm()
{
    // Check keeps no parsed values, so the texts are read again here; if one is refused, the
    // dialog stays open and nothing is emitted.
    const std::optional<Tariff> tariff = ParseTariff(ui->TariffEdit->text());
    const QString feedText = ui->FeedEdit->text().trimmed();
    const std::optional<PriceSource> feed =
        feedText.isEmpty() ? std::nullopt : ParsePriceSource(feedText);
    std::optional<qint64> below;
    QString belowWhy;
    if (!tariff || (!feedText.isEmpty() && !feed) || !ChargeBelowTyped(&below, &belowWhy))
        return;
    // Hides the dialog first, so the receivers of the signals below run with it already closed.
    accept();
    // Compares the form PriceSourceText writes, not the typed text. An emptied field emits
    // nothing, and neither does a new date with the same feed.
    if (feed && PriceSourceText(*feed) != feedInForce_)
        emit PriceFeedChosen(ui->FromDate->date(), PriceSourceText(*feed));
    emit TariffChosen(ui->FromDate->date(), *tariff);
    emit ChargeBelowChosen(below, tariff->currency);
}
