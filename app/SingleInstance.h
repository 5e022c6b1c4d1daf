#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One program per working folder: two would poll twice, stacked on one
// another, and a save in one would leave the other on the old charger.
class SingleInstance {
public:
    // Tries to take the folder's lock file; a lock left by a program that
    // has died counts as free.
    SingleInstance();
    // Held by a live Tolvane in this folder.
    bool HeldElsewhere() const { return heldElsewhere_; }
    bool Acquired() const { return !heldElsewhere_ && problem_.isEmpty(); }
    // Why the lock could not be taken, when nobody else holds it (a full
    // disk, a read-only folder): the program runs all the same, unguarded.
    const QString& Problem() const { return problem_; }

    static constexpr auto LockFileName = "tolvane.lock";
    static constexpr auto AlreadyRunning =
        QT_TRANSLATE_NOOP("SingleInstance", "Tolvane is already running.");

private:
    std::unique_ptr<QLockFile> lock_;
    bool heldElsewhere_ = false;
    QString problem_;
};
