#pragma once

#include <QProcessEnvironment>
#include <QString>

// Where a Tolvane started from the desktop's menu keeps its files: the
// launcher's folder is whatever it happens to be, often the home folder.
// $TOLVANE_HOME when set, else $XDG_DATA_HOME/tolvane, else
// ~/.local/share/tolvane (a relative XDG_DATA_HOME counts as unset, as the
// XDG base directory rules say).
QString DesktopFolder(const QProcessEnvironment& environment);

// Creates the folder when missing and makes it the working folder. False,
// with the reason, when it cannot.
bool EnterFolder(const QString& folder, QString* problem);
