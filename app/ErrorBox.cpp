#include "ErrorBox.h"

#include "base/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

void InstallErrorBox(std::function<QWidget*()> owner)
{
    ErrorReport::SetPresenter([owner = std::move(owner)](
                                  const QString& caption, const QString& text) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        // Owned by the window in front, so that window managers keep the box
        // in front of it rather than behind the strip that stays on top.
        auto* box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner());
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Before the event loop runs, or once it has ended, the box is the
        // only loop and must be read before the program goes on or ends.
        // Under way, a loop of its own would run everything that comes
        // meanwhile inside the handler that reported the error.
        if (QThread::currentThread()->loopLevel() == 0)
            box->exec();
        else
            box->open();
    });
}
