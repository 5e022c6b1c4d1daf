#pragma once

#include <QProcessEnvironment>
#include <QString>

// The desktop entry that starts Tolvane at login, in the XDG autostart
// folder: without it, a timed charge interrupted by a restart waits until
// someone starts Tolvane again.
namespace Autostart {

// $XDG_CONFIG_HOME/autostart/tolvane.desktop; ~/.config when XDG_CONFIG_HOME
// is unset or relative.
QString EntryPath(const QProcessEnvironment& environment);
QString EntryPath();

// The entry's text: starts `program` (an absolute path) in `folder`, both
// quoted and escaped as desktop entries require. Empty when
// one holds a character no entry can hold (a control character other than
// tab, line feed or carriage return).
QByteArray EntryText(const QString& folder, const QString& program);

// Writes the entry (replacing any other), or removes it. False, with the
// reason in `problem`, when it cannot; a folder or program whose name is
// not valid UTF-8 is refused, since an entry holds only UTF-8.
bool Enable(
    const QString& entryPath, const QString& folder, const QString& program, QString* problem);
bool Disable(const QString& entryPath, QString* problem);

// Whether the entry starts Tolvane in `folder`: it exists, is not hidden or
// switched off, and its working folder is this one.
bool IsAutostartEnabled(const QString& entryPath, const QString& folder);

} // namespace Autostart
