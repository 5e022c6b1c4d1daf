/*
 * Serves one connection at a time on loopback: it reads a request up to the blank line, sends the
 * head, then repeats the unit until the peer closes or a cap on bytes or time is reached. The
 * constructor binds a port chosen by the system and starts a thread on Serve, which calls
 * ReadRequest and then Flood. Both wait through WaitFor, which also watches a pipe, so one byte
 * written by the destructor ends whichever wait is under way. The byte count and the closed flag
 * are atomic because other threads read them during the flood.
 */
#include "FloodServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::int64_t MaxBytes = 256 * 1024 * 1024;
constexpr auto MaxDuration = std::chrono::minutes(1);

} // namespace

FloodServer::FloodServer(std::string head, std::string unit)
    : head_(std::move(head))
    , unit_(std::move(unit))
    , deadline_(std::chrono::steady_clock::now() + MaxDuration)
{
    // If the pipe or a later step fails, listener_ stays -1 and no thread starts, so Listening()
    // is false.
    if (pipe(stop_) != 0)
        return;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return;
    }
    listener_ = listener;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

FloodServer::~FloodServer()
{
    // The byte is never read, so the pipe stays readable and every later WaitFor fails too.
    if (stop_[1] >= 0 && write(stop_[1], "x", 1) < 0) {
        // The thread then ends at its own deadline.
    }
    if (thread_.joinable())
        thread_.join();
    for (const int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            close(fd);
}

QString FloodServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

bool FloodServer::WaitFor(int socket, short events, short& revents)
{
    pollfd fds[2] = {{socket, events, 0}, {stop_[0], POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    // Less than a millisecond left rounds down to 0 and counts as expired.
    if (left.count() <= 0 || poll(fds, 2, int(left.count())) <= 0 || fds[1].revents != 0)
        return false;
    revents = fds[0].revents;
    return true;
}

void FloodServer::Serve()
{
    short revents = 0;
    while (WaitFor(listener_, POLLIN, revents)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            continue;
        if (ReadRequest(connection))
            Flood(connection);
        close(connection);
    }
}

bool FloodServer::ReadRequest(int connection)
{
    std::string request;
    short revents = 0;
    while (request.find("\r\n\r\n") == std::string::npos) {
        char buffer[4096];
        if (!WaitFor(connection, POLLIN, revents))
            return false;
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, size_t(got));
    }
    return true;
}

void FloodServer::Flood(int connection)
{
    std::string pending = head_;
    bool headSent = false;
    short revents = 0;
    while (sent_ < MaxBytes) {
        // Without a unit, only a closed connection ends the wait.
        const short events = pending.empty() ? POLLIN : POLLOUT;
        if (!WaitFor(connection, events, revents))
            return;
        if (revents & (POLLERR | POLLHUP)) {
            closed_ = true;
            return;
        }
        if (pending.empty()) {
            char byte;
            if (recv(connection, &byte, 1, 0) <= 0) {
                closed_ = true;
                return;
            }
            continue;
        }
        const ssize_t wrote = send(connection, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EPIPE || errno == ECONNRESET)
                closed_ = true;
            if (errno != EAGAIN && errno != EINTR)
                return;
            continue;
        }
        // The socket does not block, so a send may take only part of pending; the rest goes out
        // next round.
        sent_ += wrote;
        pending.erase(0, size_t(wrote));
        if (pending.empty()) {
            // Runs once for each connection whose head was sent in full.
            if (!headSent && started_)
                started_();
            headSent = true;
            // An empty unit leaves pending empty, which switches the loop to waiting for POLLIN.
            pending = unit_;
        }
    }
}
