#include "ShowModal.h"

#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

namespace {
// The widget that has or will get the focus when the dialog is active:
// the one it last had, else the first in the tab order.
QWidget* FocusOnOpening(QDialog* dialog)
{
    if (QWidget* last = dialog->focusWidget())
        return last;
    for (QWidget* w = dialog->nextInFocusChain(); w != dialog; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(dialog))
            return w;
    return nullptr;
}
} // namespace

void ShowApplicationModal(QDialog* dialog, bool& placed, const QScreen* screen)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!placed && screen != nullptr) {
        placed = true;
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    }
    dialog->show();
    // Qt selects a line edit's text when Tab brings the focus, not when the
    // window does: a typed 30 would follow the 60 already there.
    if (QWidget* field = FocusOnOpening(dialog)) {
        field->setFocus(Qt::TabFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    }
    dialog->raise();
    dialog->activateWindow();
}

void SetOwnerWindow(QWidget* dialog, QWidget* owner)
{
    // Both native windows must exist for the link; making them early
    // changes nothing else.
    dialog->winId();
    owner->winId();
    if (dialog->windowHandle() != nullptr)
        dialog->windowHandle()->setTransientParent(owner->windowHandle());
}
