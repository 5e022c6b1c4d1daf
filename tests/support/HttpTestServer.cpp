#include "HttpTestServer.h"

HttpTestServer::HttpTestServer()
{
    // Stop() waits for idle kept-alive connections to time out.
    server_.set_keep_alive_timeout(1);
    // Without it each small answer waits for a delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    // The library logs a request after writing its response, so a client can have its answer
    // before the target is listed.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
        std::lock_guard lock(mutex_);
        targets_.append(QString::fromStdString(req.target));
    });
}

HttpTestServer::~HttpTestServer()
{
    Stop();
}

int HttpTestServer::Start(int port)
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    if (port == 0)
        port_ = server_.bind_to_any_port("127.0.0.1");
    else
        port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ < 0)
        return -1;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs; wait for it to start.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void HttpTestServer::Stop()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a handler about to wait in Hold() cannot miss the wake-up
        // and keep join() waiting.
        stopping_ = true;
    }
    gateChanged_.notify_all();
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

QString HttpTestServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QStringList HttpTestServer::Targets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

void HttpTestServer::ClearTargets()
{
    std::lock_guard lock(mutex_);
    targets_.clear();
}

bool HttpTestServer::Hold(const std::string& gate, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // A released gate stays open, so a Hold() that comes after Release() returns true at once.
    return gateChanged_.wait_for(
        lock, limit, [&] { return stopping_ || released_.count(gate) > 0; });
}

void HttpTestServer::Release(const std::string& gate)
{
    {
        std::lock_guard lock(mutex_);
        released_.insert(gate);
    }
    gateChanged_.notify_all();
}
