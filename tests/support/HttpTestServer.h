#pragma once

#include <httplib.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// A real HTTP server on 127.0.0.1 in a thread of its own, for tests that
// need answers the simulator does not give. Handlers run on its thread.
class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();

    httplib::Server& server() { return server_; }

    // Binds to the given port (0: any free one) and starts serving.
    // Returns the port, or -1 when it cannot bind.
    int Start(int port = 0);
    void Stop();
    int port() const { return port_; }
    QString BaseUrl() const;

    // Raw request targets ("/api.php?charger=..."), as they came on the wire.
    QStringList Targets() const;
    void ClearTargets();

    // For handlers: waits until the named gate is released, the server
    // stops, or the limit passes; true unless the limit passed. Stop()
    // releases every gate, so an answer that never comes cannot hold it up.
    bool Hold(const std::string& gate, std::chrono::milliseconds limit = std::chrono::minutes(1));
    void Release(const std::string& gate);

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    QStringList targets_;
    std::condition_variable gateChanged_;
    std::set<std::string> released_;
    bool stopping_ = false;
};
