#include "ErrorBox.h"

#include "base/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

void InstallErrorBox(std::function<QWidget*()> owner)
{
    ErrorReport::SetPresenter(
        [owner = std::move(owner)](const QString& caption, const QString& text) {
            if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
                fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
                return;
            }
            // Owned by the window in front, so that window managers keep the box
            // in front of it rather than behind the strip that stays on top.
            QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner());
            box.exec();
        });
}
