#include "ErrorBox.h"

#include "base/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

void InstallErrorBox()
{
    ErrorReport::SetPresenter([](const QString& caption, const QString& text) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        box.exec();
    });
}
