#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class TForm1;
}

// The charge timer: starts charging for a number of minutes. The minutes
// left live only in Edit1, which the widget's countdown rewrites.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QLineEdit* Edit1;
    QPushButton *Button1, *Button2, *Button3, *Button4;

    // Shows the dialog application-modal without blocking the caller.
    void ShowModal();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    bool FieldIsNumber() const;
    void StartWithTimer();
    void StartPreset(const QString& minutes);

    std::unique_ptr<Ui::TForm1> ui;
    bool placed_ = false;
};

extern TForm1* Form1;
