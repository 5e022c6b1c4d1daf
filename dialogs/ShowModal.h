#pragma once

class QDialog;
class QScreen;
class QWidget;

// Shows a dialog application-modal without blocking the caller (every caller
// shows it as its last step). The first showing is centred on the screen's
// work area; later ones open where the dialog was last closed. A line edit
// that takes the focus as the dialog opens has its text selected, so that
// typing replaces it.
void ShowApplicationModal(QDialog* dialog, bool& placed, const QScreen* screen);

// Makes the dialog a transient of `owner`'s window: window managers keep it
// in front of its owner and leave it out of the taskbar. Call before each
// showing: the owner's native window may have been made anew meanwhile.
void SetOwnerWindow(QWidget* dialog, QWidget* owner);
