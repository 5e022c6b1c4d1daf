#include "Unit5.h"
#include "ui_Unit5.h"

#include "ShowModal.h"
#include "SingleLineInput.h"
#include "base/ErrorReport.h"
#include "config/ConfigFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

TForm5::TForm5(QWidget* parent)
    : QDialog(parent,
          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
              Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TForm5>())
{
    ui->setupUi(this);
    setFixedSize(182, 122);
    // A longer identifier would make the file unusable at the next start.
    ui->Edit1->setMaxLength(int(MaxConfigLineLength));
    // A line break would end the line in config.txt and the value in a URL.
    new SingleLineInput(ui->Edit1);
    new SingleLineInput(ui->Edit2);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    ErrorReport::ConnectHandler(ui->Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
}

TForm5::~TForm5() = default;

QLineEdit* TForm5::ChargerField() const
{
    return ui->Edit1;
}

QLineEdit* TForm5::PinField() const
{
    return ui->Edit2;
}

QSlider* TForm5::OpacitySlider() const
{
    return ui->TrackBar1;
}

QPushButton* TForm5::OkButton() const
{
    return ui->Button1;
}

void TForm5::ShowModal(const ConfigRecord& current)
{
    current_ = current;
    ShowApplicationModal(this, placed_, QGuiApplication::primaryScreen());
}

void TForm5::showEvent(QShowEvent* event)
{
    // Each showing fills the fields; returning from another program does not.
    if (!event->spontaneous())
        ErrorReport::Guard([this] { FormActivate(); });
    QDialog::showEvent(event);
}

void TForm5::FormActivate()
{
    ui->TrackBar1->setValue(current_.opacity);
    ui->Edit1->setText(current_.charger);
    ui->Edit2->setText(current_.pin);
}

void TForm5::SetSaving(bool saving)
{
    saving_ = saving;
    // Disabled controls lose the focus: it goes back where it was.
    if (saving)
        focusBeforeSaving_ = focusWidget();
    for (QWidget* control : {static_cast<QWidget*>(ui->Edit1), static_cast<QWidget*>(ui->Edit2),
             static_cast<QWidget*>(ui->TrackBar1), static_cast<QWidget*>(ui->Button1),
             static_cast<QWidget*>(ui->Memo1)})
        control->setEnabled(!saving);
    if (saving) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
        if (focusBeforeSaving_)
            focusBeforeSaving_->setFocus();
    }
}

void TForm5::reject()
{
    if (!saving_)
        QDialog::reject();
}

void TForm5::closeEvent(QCloseEvent* event)
{
    if (saving_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TForm5::Button1Click()
{
    // A keyring may take its time: the save runs once, and shows it runs.
    if (saving_)
        return;
    const QString charger = SingleLine(ui->Edit1->text());
    const QString pin = SingleLine(ui->Edit2->text());
    // The scratch list leaves the PIN line empty, as the file does: the
    // list is a plain, readable control, the PIN field is masked.
    const QStringList lines{charger, QString(), QString::number(ui->TrackBar1->value()),
        QString::number(current_.top), QString::number(current_.left)};
    ui->Memo1->setPlainText(lines.join(u'\n'));
    SetSaving(true);
    SaveConfigLater(charger, pin, ui->TrackBar1->value(), current_.top, current_.left, this,
        [this, lines, pin](std::exception_ptr failed, const QString& pinProblem) {
            ErrorReport::Guard([&] { Saved(failed, lines, pin, pinProblem); });
        });
}

void TForm5::Saved(std::exception_ptr failed, const QStringList& lines, const QString& pin,
    const QString& pinProblem)
{
    SetSaving(false);
    try {
        if (failed)
            std::rethrow_exception(failed);
    } catch (const ErrorReport::Error& e) {
        // Nothing was saved: the dialog stays as typed, so OK can be tried
        // again once the folder allows it.
        const auto* create = dynamic_cast<const EFCreateError*>(&e);
        const QString reason =
            create != nullptr && !create->reason().isEmpty() ? create->reason() : e.message();
        ErrorReport::ShowMessage(tr("The settings cannot be saved in the folder \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(QDir::currentPath()), reason));
        return;
    }
    hide();
    emit Confirmed(lines, pin);
    if (!pinProblem.isEmpty())
        ErrorReport::ShowMessage(
            tr("The settings are saved, but the keyring could not keep the PIN: %1. "
               "Tolvane uses the PIN until it closes; at the next start you will "
               "be asked for it again")
                .arg(pinProblem));
}
