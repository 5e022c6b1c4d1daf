#pragma once

#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// The bundled charger simulator as a child process. Its request log is
// read and dropped on a thread of its own, so a full pipe never stalls it.
class SimulatorProcess {
public:
    SimulatorProcess(const std::string& program, const std::vector<std::string>& args);
    ~SimulatorProcess();

    // The "listening on HOST:PORT" line; empty when it did not start.
    const std::string& Banner() const { return banner_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string banner_;
    std::thread drain_;
};
