#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// A hostile service on 127.0.0.1, on a thread of its own: it answers a
// request with a head and then the same bytes again and again, as fast as
// the client takes them, until the client closes the connection. It counts
// what it managed to send. It stops by itself after 256 MiB or a minute.
class FloodServer {
public:
    // An empty unit sends the head and then nothing, holding the
    // connection open.
    FloodServer(std::string head, std::string unit);
    ~FloodServer();

    bool Listening() const { return listener_ >= 0; }
    QString BaseUrl() const;

    // Runs on the server's thread once the head has gone out.
    void OnFlooding(std::function<void()> started) { started_ = std::move(started); }

    std::int64_t BytesSent() const { return sent_; }
    // The client closed the connection while the flood went on.
    bool ClientClosed() const { return closed_; }

private:
    void Serve();
    bool ReadRequest(int connection);
    void Flood(int connection);
    // Waits for the socket, or for the server to stop; false when stopping.
    bool WaitFor(int socket, short events, short& revents);

    std::string head_;
    std::string unit_;
    std::function<void()> started_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<std::int64_t> sent_{0};
    std::atomic<bool> closed_{false};
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};
