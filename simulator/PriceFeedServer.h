#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct PriceFeedOptions {
    int port = -1; // no feed
    std::string zone = "Europe/Berlin";
    int tomorrowAfterSeconds = -1; // tomorrow only once told over the control path
    bool stale = false; // tomorrow's figures are today's
};

// Plays the day-ahead price servers the widget reads: each format's request
// path with generated prices for the local days asked. Today and earlier are
// always known, tomorrow once published, later days never. Local days are
// the process's zone (TZ), set from the options before any thread starts.
class PriceFeedServer {
public:
    using Log = std::function<void(std::string_view what, std::string_view result)>;

    PriceFeedServer(const PriceFeedOptions& options, Log log);

    // The zone's name is one the system's time zone files hold.
    static bool KnownZone(const std::string& zone);

    void Register(httplib::Server& server);

private:
    struct Slot {
        std::time_t start;
        std::time_t end;
        double perMwh;
    };

    void EnergyCharts(const httplib::Request& request, httplib::Response& response);
    void NordPool(const httplib::Request& request, httplib::Response& response);
    void EnergiDataService(const httplib::Request& request, httplib::Response& response);
    void Octopus(const httplib::Request& request, httplib::Response& response);

    // The published slots of `minutes` between from and to, in order.
    std::vector<Slot> Slots(std::time_t from, std::time_t to, int minutes) const;
    bool Published(long day, long today) const;
    void Answer(httplib::Response& response, std::string_view what, std::string body, int slots);
    void Refuse(httplib::Response& response, std::string_view what, std::string_view why);

    const PriceFeedOptions options_;
    const Log log_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::atomic<bool> publishedByControl_ = false;
};
