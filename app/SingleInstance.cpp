#include "SingleInstance.h"

#include <QDir>

SingleInstance::SingleInstance()
    : lock_(std::make_unique<QLockFile>(
          QDir::current().absoluteFilePath(QString::fromLatin1(LockFileName))))
{
    // Age says nothing here: only a lock whose program has died is stale.
    lock_->setStaleLockTime(0);
    acquired_ = lock_->tryLock(0);
}
