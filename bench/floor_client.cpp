// The least polling can cost: the widget's four readings every 5 s, one
// after the other, over one kept-alive connection, and asleep in between.
// scripts/measure-floor.sh holds the widget against it.
//
// floor_client [PORT [CHARGER]]: polls a charger of the simulator on
// 127.0.0.1 (port 8091 and demo unless given), with the simulator's test
// PIN 1234, until it is stopped.

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 8091;
    if (port <= 0 || port > 65535) {
        std::fputs("floor_client: bad port\n", stderr);
        return 2;
    }
    // The simulator's test PIN is public. Identifiers the floor script
    // gives are plain words.
    const std::string charger = argc > 2 ? argv[2] : "demo";
    std::array<std::string, 4> Targets;
    const std::array<const char*, 4> Asks{
        "whatisvoltage", "whatiscurrent", "whatispower", "whatisenergy"};
    for (std::size_t i = 0; i < Targets.size(); ++i)
        Targets[i] = "/api.php?charger=" + charger + "&pin=1234&" + Asks[i] + "=ask";
    const std::array<const char*, 4> Names{"voltage", "current", "power", "energy"};

    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    // As the widget asks: bodies as sent, nothing to unpack.
    client.set_decompress(false);
    const httplib::Headers identity{{"Accept-Encoding", "identity"}};
    // Every request has a limit, as the widget's 10 s.
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(10));
    client.set_write_timeout(std::chrono::seconds(10));

    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    for (;;) {
        for (std::size_t i = 0; i < Targets.size(); ++i) {
            const httplib::Result result = client.Get(Targets[i], identity);
            // The target holds the PIN, so only the reading's name is told.
            if (!result)
                std::fprintf(stderr, "floor_client: %s: %s\n", Names[i],
                    httplib::to_string(result.error()).c_str());
            else if (result->status != 200)
                std::fprintf(stderr, "floor_client: %s: HTTP %d\n", Names[i], result->status);
        }
        next += std::chrono::seconds(5);
        std::this_thread::sleep_until(next);
    }
}
