#pragma once

class QDialog;
class QScreen;

// Shows a dialog application-modal without blocking the caller (every caller
// shows it as its last step). The first showing is centred on the screen's
// work area; later ones open where the dialog was last closed.
void ShowApplicationModal(QDialog* dialog, bool& placed, const QScreen* screen);
