#include "ShowModal.h"

#include <QDialog>
#include <QScreen>

void ShowApplicationModal(QDialog* dialog, bool& placed, const QScreen* screen)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!placed && screen != nullptr) {
        placed = true;
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
