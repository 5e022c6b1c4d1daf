#pragma once

#include "config/ChargeLimit.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QScreen;

namespace Ui {
class TForm1;
}

// The charge timer: starts charging until a limit, a number of minutes, an
// amount of energy or a clock time (ParseChargeLimit reads the field).
//
// Controls (.ui): Edit1 the limit (it shows the minutes left while a
// countdown runs; its tooltip says why a text is refused); Button1 "Start
// with timer"; Button2-4 the presets "60 min", "120 min", "180 min"; Label1
// the hint naming the three kinds.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the dialog application-modal without blocking the caller; the
    // first showing is centred on `screen`.
    void ShowModal(const QScreen* screen);

    // Words the plan of an amount ready by a time, shown before it begins.
    void SetPlanPreview(std::function<QString(const ChargeLimit&)> preview);

    QLineEdit* LimitField() const;
    QPushButton* StartButton() const;
    QPushButton* PresetButton(int minutes) const;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

public slots:
    void ShowMinutesLeft(int minutes);

signals:
    // The user chose a limit, and the field's text as typed.
    void LimitRequested(const ChargeLimit& limit, const QString& typed);

private:
    void StartWithTimer();
    void StartPreset(const QString& minutes);
    // The field's limit; none: its tooltip says why, shown at once.
    std::optional<ChargeLimit> FieldLimit();
    void UpdateFieldTip();

    std::unique_ptr<Ui::TForm1> ui;
    std::function<QString(const ChargeLimit&)> planPreview_;
    QString hint_; // what Label1 says while no plan is shown
    bool placed_ = false;
};
