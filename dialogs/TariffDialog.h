#pragma once

#include "charge/history/PriceFeeds.h"
#include "charge/history/Pricing.h"

#include <QDialog>

#include <memory>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;

namespace Ui {
class TariffDialog;
}

// Sets the tariff: one line as ParseTariff reads it, and the local day it
// holds from (today unless changed); and the market price feed, one line as
// ParsePriceSource reads it, from the same day. OK stays disabled while a
// text is refused, and the line under its field says why. And whether to
// charge also whenever the price per kWh, as the tariff makes it, is below
// an amount in the tariff's currency.
//
// Controls (.ui): KeptLabel the tariffs and feeds kept; HintLabel the
// grammar; TariffEdit; ReasonLabel why a text is refused, or what it means;
// FeedEdit the feed; FeedStatusLabel why it is refused, or since when
// prices are missing and the last problem fetching them; ChargeBelowCheck
// and ChargeBelowEdit the amount to charge below, ChargeBelowUnitLabel its
// currency per kWh, ChargeBelowReasonLabel why it is refused or what it
// means; FromDate; Buttons OK and Cancel.
class TariffDialog : public QDialog {
    Q_OBJECT
public:
    explicit TariffDialog(QWidget* parent = nullptr);
    ~TariffDialog() override;

    // Shows the dialog application-modal without blocking the caller,
    // with the tariffs kept and the one in force in the field.
    void ShowModal(const QList<DatedTariff>& kept, const QScreen* screen);
    // The feeds kept, the one in force in the field; before ShowModal.
    void SetPriceFeeds(const QList<DatedPriceFeed>& feeds);
    // The amount to charge below kept (nullopt: off) and its currency;
    // before ShowModal.
    void SetChargeBelow(std::optional<qint64> microPerKwh, const QString& currency);
    // Since when no prices are known (invalid: none are missing), and the
    // last problem fetching them with its time (empty: none).
    void ShowPriceStatus(
        const QDateTime& missingSince, const QDateTime& problemUtc, const QString& problem);

    QLineEdit* TariffField() const;
    QDateEdit* FromField() const;
    QLabel* ReasonLabel() const;
    QLineEdit* FeedField() const;
    QLabel* FeedStatusLabel() const;
    QPushButton* OkButton() const;

signals:
    // OK with a tariff the grammar takes.
    void TariffChosen(const QDate& from, const Tariff& tariff);
    // OK with a feed other than the one in force, as PriceSourceText writes
    // it; sent before TariffChosen, which a market tariff needs.
    void PriceFeedChosen(const QDate& from, const QString& source);
    // Each OK, after TariffChosen: the amount per kWh to charge below
    // (nullopt: off), in the currency of the tariff chosen.
    void ChargeBelowChosen(std::optional<qint64> microPerKwh, const QString& currency);

private:
    void Check();
    void Confirm();
    // The amount typed, nullopt when unticked; false, with why, when refused.
    bool ChargeBelowTyped(std::optional<qint64>* microPerKwh, QString* why) const;

    std::unique_ptr<Ui::TariffDialog> ui;
    QList<DatedPriceFeed> feeds_;
    QString feedInForce_;
    QString priceStatus_;
    std::optional<qint64> chargeBelow_;
    QString chargeBelowCurrency_;
    bool placed_ = false;
};
