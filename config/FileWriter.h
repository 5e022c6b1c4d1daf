#pragma once

#include "base/ErrorReport.h"

#include <QByteArray>
#include <QString>

// A file that could not be written; reason() is what the system said,
// without the file's name (empty when unknown).
class EFileError : public ErrorReport::Error {
public:
    using Error::Error;
    EFileError(QString message, QString reason)
        : Error(std::move(message))
        , reason_(std::move(reason))
    {
    }
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};
// Raised when the file cannot be created or replaced, or is no regular file.
class EFCreateError : public EFileError {
public:
    using EFileError::EFileError;
};
// Raised when the bytes cannot all be written and synced: "Stream write
// error", the system's reason in reason().
class EWriteError : public EFileError {
public:
    using EFileError::EFileError;
};

// The name that stands for standard output.
inline constexpr auto StandardOutputName = "-";

// Makes `bytes` the whole content of the file at `path` (relative to the
// current folder), or leaves the old file, or no file, as it was: written
// beside it, every write checked, synced, then renamed over it. An existing
// file keeps its permissions; a symbolic link keeps pointing where it did
// and its target is replaced. An existing target that is not a regular file
// (a folder, a pipe, a device, a socket) is refused. "-" writes to standard
// output as a stream. Throws EFCreateError or EWriteError.
void WriteFileWhole(const QString& path, const QByteArray& bytes);
