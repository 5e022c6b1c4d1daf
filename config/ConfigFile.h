#pragma once

#include "base/ErrorReport.h"
#include "base/SingleLine.h"
#include "config/FileWriter.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QObject;

// "config.txt": five lines (charger, PIN, opacity, top, left), resolved
// against the current folder at each access.
inline constexpr auto ConfigFileName = "config.txt";
// Five short lines need far less; anything larger is not a settings file.
inline constexpr qint64 MaxConfigFileSize = 64 * 1024;
inline constexpr qsizetype MaxConfigLineLength = 4096;

// Raised when the file cannot be opened for reading.
class EFOpenError : public ErrorReport::Error {
public:
    using Error::Error;
};
// Raised when the file or one of its lines is too large to be settings.
class EConfigTooLarge : public ErrorReport::Error {
public:
    using Error::Error;
};
// Raised when a file marked as UTF-8 does not hold valid UTF-8.
class EEncodingError : public ErrorReport::Error {
public:
    using Error::Error;
};

// The five values, as the settings dialog confirms them.
struct ConfigRecord {
    QString charger;
    QString pin;
    int opacity = 0;
    int top = 0;
    int left = 0;
};

// Whether "config.txt" exists as a file: a folder of that name does not
// count, a symbolic link only when its target is a readable file.
bool ConfigFileExists();

// The full path the name stands for right now.
QString ConfigFilePath();

// Reads the whole file into lines. A byte-order mark picks UTF-8, UTF-16 LE
// or UTF-16 BE, otherwise the locale's encoding; CR LF, LF and CR end lines
// and a final break adds no line. Throws EFOpenError, EEncodingError or
// EConfigTooLarge.
QStringList ReadConfigLines();
QStringList DecodeConfigLines(const QByteArray& bytes);

// Line `index` (0-based); a missing line reads as empty.
QString ConfigLine(const QStringList& lines, int index);

// Puts a new top and left (lines 4 and 5) into the existing file, atomically
// as SaveConfigLater does; every other line, the PIN line of an old file too,
// keeps its bytes, and the file keeps its encoding and line ends. Nothing is
// written when the file already holds these values. Throws what
// ReadConfigLines and WriteWholeFile throw.
void SavePosition(int top, int left);

// Writes the five lines, with line 2 left empty, and nothing else: the file
// is replaced atomically, so a failure leaves the old one whole. The
// charger is written as one line (SingleLine). Throws EFCreateError or
// EWriteError.
void SaveConfigFile(const QString& charger, int opacity, int top, int left);

// Saves the file as SaveConfigFile does, then the PIN in the keyring under
// the charger's name (an empty PIN removes the stored one), all keyring
// calls within one deadline, without waiting for them. `done` gets, from
// the event loop or at once, what a file that cannot be saved throws as
// SaveConfigFile does (the keyring then left alone), or null and why the
// keyring could not keep the PIN ("the keyring answered …"; empty when it
// did: that fails nothing). Never once `context` is gone. The PIN never
// goes to the file.
using SaveDone = std::function<void(std::exception_ptr failed, const QString& keyring)>;
void SaveConfigLater(const QString& charger, const QString& pin, int opacity, int top, int left,
    QObject* context, SaveDone done);

// Replaces a file in the current folder as a whole, or leaves it as it
// was, as WriteFileWhole does.
void WriteWholeFile(const QString& name, const QByteArray& bytes);

// The bytes SaveConfigLater writes for these values.
QByteArray EncodeConfigLines(const QStringList& lines);
