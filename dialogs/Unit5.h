#pragma once

#include "config/ConfigFile.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace Ui {
class TForm5;
}

// The settings dialog: charger identifier, PIN and the widget's opacity.
//
// Controls (.ui): Label1-3 captions "Charger", "PIN", "Opacity"; Edit1 the
// charger identifier; Edit2 the PIN (masked); TrackBar1 the opacity 0-255;
// Button1 "OK"; Memo1 the scratch list of the five lines, below the client
// area and never seen.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);
    ~TForm5() override;

    // Shows the dialog application-modal without blocking the caller; every
    // caller shows it as its last step. `current` holds the values in force:
    // the fields start from them and OK stores their position.
    void ShowModal(const ConfigRecord& current);

    QLineEdit* ChargerField() const;
    QLineEdit* PinField() const;
    QSlider* OpacitySlider() const;
    QPushButton* OkButton() const;

    void FormActivate();
    void Button1Click();

    // True while OK saves: the controls are disabled, the cursor is busy
    // and neither OK nor closing can start anything.
    bool Saving() const { return saving_; }

public slots:
    void reject() override;

signals:
    // OK has saved the file: the five lines as saved, and the PIN, also
    // when the keyring could not keep it (it then holds for this run).
    void Confirmed(const QStringList& lines, const QString& pin);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetSaving(bool saving);
    // The save's outcome: the dialog closes unless nothing was saved.
    void Saved(std::exception_ptr failed, const QStringList& lines, const QString& pin,
        const QString& pinProblem);

    std::unique_ptr<Ui::TForm5> ui;
    ConfigRecord current_;
    bool placed_ = false;
    bool saving_ = false;
    QPointer<QWidget> focusBeforeSaving_;
};
