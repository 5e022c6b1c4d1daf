#pragma once

#include "service/RequestRunner.h"

#include <functional>
#include <memory>

// How the charge core reaches the service: readings and commands on runners
// of their own, so that readings never hold a command up. Tests put a
// recording transport in its place.
class Transport {
public:
    using Callback = std::function<void(const ServiceAnswer&)>;
    virtual ~Transport() = default;

    // Each callback runs once, from the event loop.
    virtual void Read(const QString& url, Callback done) = 0;
    virtual void Send(const QString& url, Callback done) = 0;
    // Ends every reading under way with "cancelled".
    virtual void CancelReads() = 0;
};

class RunnerTransport : public Transport {
public:
    RunnerTransport();
    ~RunnerTransport() override;

    void Read(const QString& url, Callback done) override;
    void Send(const QString& url, Callback done) override;
    void CancelReads() override;

    RequestRunner& Readings() { return *readings_; }
    RequestRunner& Commands() { return *commands_; }

private:
    std::unique_ptr<RequestRunner> readings_;
    std::unique_ptr<RequestRunner> commands_;
};
