/*
 * Takes the working folder's lock file on construction and sorts the outcome into taken, held by
 * another program, or not obtainable.
 */
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The path is fixed here, so the working folder must be entered first. QLockFile releases the lock
// when this object is destroyed.
SingleInstance::SingleInstance()
    : lock_(std::make_unique<QLockFile>(
          QDir::current().absoluteFilePath(QString::fromLatin1(LockFileName))))
{
    // Age says nothing here: only a lock whose program has died is stale.
    lock_->setStaleLockTime(0);
    // Does not wait. Success leaves both fields at their defaults, which Acquired() reads as true.
    if (lock_->tryLock(0))
        return;
    switch (lock_->error()) {
    case QLockFile::LockFailedError:
        heldElsewhere_ = true;
        break;
    case QLockFile::PermissionError:
        problem_ =
            QCoreApplication::translate("SingleInstance", "the folder %1 cannot be written to")
                .arg(QDir::toNativeSeparators(QDir::currentPath()));
        break;
    default:
        problem_ = QCoreApplication::translate(
            "SingleInstance", "the lock file %1 cannot be created (is the disk full?)")
                       .arg(QDir::toNativeSeparators(
                           QDir::current().absoluteFilePath(QString::fromLatin1(LockFileName))));
        break;
    }
}
