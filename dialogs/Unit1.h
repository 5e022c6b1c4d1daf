#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class QScreen;

namespace Ui {
class TForm1;
}

// The charge timer: starts charging for a number of minutes.
//
// Controls (.ui): Edit1 the minutes (it shows the minutes left while a
// countdown runs); Button1 "Start with timer"; Button2-4 the presets
// "60 min", "120 min", "180 min".
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the dialog application-modal without blocking the caller; the
    // first showing is centred on `screen`.
    void ShowModal(const QScreen* screen);

    QLineEdit* MinutesField() const;
    QPushButton* StartButton() const;
    QPushButton* PresetButton(int minutes) const;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

public slots:
    void ShowMinutesLeft(int minutes);

signals:
    // The user chose a countdown: its minutes, and the field's text as typed.
    void CountdownRequested(int minutes, const QString& typed);

private:
    void StartWithTimer();
    void StartPreset(const QString& minutes);

    std::unique_ptr<Ui::TForm1> ui;
    bool placed_ = false;
};
