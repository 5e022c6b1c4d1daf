#pragma once

#include "charge/history/Pricing.h"

#include <QDialog>

#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;

namespace Ui {
class TariffDialog;
}

// Sets the tariff: one line as ParseTariff reads it, and the local day it
// holds from (today unless changed). OK stays disabled while the text is
// refused, and the line under the field says why.
//
// Controls (.ui): KeptLabel the tariffs kept; HintLabel the grammar;
// TariffEdit; ReasonLabel why a text is refused, or what it means;
// FromDate; Buttons OK and Cancel.
class TariffDialog : public QDialog {
    Q_OBJECT
public:
    explicit TariffDialog(QWidget* parent = nullptr);
    ~TariffDialog() override;

    // Shows the dialog application-modal without blocking the caller,
    // with the tariffs kept and the one in force in the field.
    void ShowModal(const QList<DatedTariff>& kept, const QScreen* screen);

    QLineEdit* TariffField() const;
    QDateEdit* FromField() const;
    QLabel* ReasonLabel() const;
    QPushButton* OkButton() const;

signals:
    // OK with a tariff the grammar takes.
    void TariffChosen(const QDate& from, const Tariff& tariff);

private:
    void Check();
    void Confirm();

    std::unique_ptr<Ui::TariffDialog> ui;
    bool placed_ = false;
};
