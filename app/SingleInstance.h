#pragma once

#include <QLockFile>

#include <memory>

// One program per working folder: two would poll twice, stacked on one
// another, and a save in one would leave the other on the old charger.
class SingleInstance {
public:
    // Tries to take the folder's lock file; a lock left by a program that
    // has died counts as free.
    SingleInstance();
    bool Acquired() const { return acquired_; }

    static constexpr auto LockFileName = "tolvane.lock";
    static constexpr auto AlreadyRunning = "Tolvane is already running.";

private:
    std::unique_ptr<QLockFile> lock_;
    bool acquired_ = false;
};
