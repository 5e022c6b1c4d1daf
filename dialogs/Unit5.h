#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace Ui {
class TForm5;
}

// The settings dialog: charger identifier, PIN and the widget's opacity.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);
    ~TForm5() override;

    QLineEdit *Edit1, *Edit2;
    QPushButton* Button1;
    QSlider* TrackBar1;
    QPlainTextEdit* Memo1;

    // Shows the dialog application-modal without blocking the caller; every
    // caller shows it as its last step.
    void ShowModal();

    void FormActivate();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm5> ui;
    bool placed_ = false;
};

extern TForm5* Form5;
