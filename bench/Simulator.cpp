/*
 * Starts a child with its standard output on a pipe. The constructor blocks until the first line
 * is complete or the output ends; a thread then empties the pipe. The destructor stops the child
 * first, because the thread finishes only when the pipe's write end has closed.
 */
#include "Simulator.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

SimulatorProcess::SimulatorProcess(const std::string& program, const std::vector<std::string>& args)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, reads would never see the end of output.
    close(pipeEnds[1]);
    out_ = pipeEnds[0];
    if (spawned != 0) {
        // Keeps the destructor from signalling a process that never started.
        pid_ = -1;
        return;
    }

    char c = 0;
    std::string line;
    while (read(out_, &c, 1) == 1 && c != '\n')
        line += c;
    if (line.rfind("listening on ", 0) == 0)
        banner_ = line;
    drain_ = std::thread([fd = out_] {
        char buffer[4096];
        while (true) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
    });
}

SimulatorProcess::~SimulatorProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // The thread must be done with the descriptor before it is closed.
    if (drain_.joinable())
        drain_.join();
    if (out_ >= 0)
        close(out_);
}
