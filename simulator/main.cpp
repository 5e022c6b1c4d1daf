// Plays the charging service on this machine, so the widget can be run and
// tested without a real charger.

#include "ChargerModel.h"
#include "PriceFeedServer.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One bad energy reading: the nth after an accepted start reads `text`.
struct Glitch {
    // Counted from 1; ParseOptions refuses anything lower.
    int nth = 0;
    std::string text;
};

struct ChargerOption {
    std::string id;
    // Left open here and filled in by the Simulator's constructor, so a --pin given after
    // --charger still applies. An empty PIN after a colon is a PIN of its own, not this case.
    std::optional<std::string> pin; // none: --pin's
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 8091;
    std::vector<ChargerOption> chargers; // none: demo
    std::string pin = "1234";
    double amps = 16.0;
    int rampMs = 5000;
    int delayMs = 0;
    int refuseStops = 0;
    int refuseStarts = 0;
    bool ignoreStop = false;
    bool resetEnergy = false;
    EnergyFormat energyFormat;
    std::vector<Glitch> glitches;
    // Its port stays at -1 unless --prices-port is given, and main starts the feed only from 0 up.
    PriceFeedOptions prices;
};

// Goes to stdout when asked for with --help, and to stderr after an unknown option.
void PrintUsage(std::FILE* to)
{
    std::fputs("Usage: tolvane-simulator [options]\n"
               "Answers the widget's requests on http://HOST:PORT/api.php like a charging\n"
               "service with one charger, or several.\n"
               "\n"
               "  --host H        address to listen on (default 127.0.0.1)\n"
               "  --port P        port, 0 for any free one (default 8091)\n"
               "  --charger ID    charger identifier to accept (default demo), with --pin's PIN\n"
               "  --charger ID:PIN  a charger with its own PIN (split at the last colon); give\n"
               "                  --charger several times for several chargers, each with its\n"
               "                  own state and meter, and the options below each\n"
               "  --pin PIN       PIN to accept (default 1234)\n"
               "  --current A     charging current once ramped up (default 16, at most 99,\n"
               "                  which is about 23 kW)\n"
               "  --ramp-ms N     time to ramp the current up or down (default 5000)\n"
               "  --delay-ms N    wait before answering each reading (default 0)\n"
               "  --refuse-stop N answer the next N stop requests with HTTP 500 and go on\n"
               "                  charging, then accept them again (default 0)\n"
               "  --ignore-stop   answer stop requests with OK but go on charging\n"
               "  --refuse-start N answer the next N start requests with HTTP 503\n"
               "  --reset-energy  start the energy reading at 0 with each accepted start, as a\n"
               "                  service that counts per session; without it the reading\n"
               "                  keeps counting across charges, like a meter\n"
               "  --energy-format F  write the energy reading with a fixed number of decimals,\n"
               "                  as long as it takes: %.3f (a point), %,3f (a comma), %.0f;\n"
               "                  without it, like a meter's display, at most 4 characters\n"
               "  --glitch-energy N:TEXT  answer the Nth energy reading after each accepted\n"
               "                  start with TEXT instead (one bad reading: 0.0, 9999, -1.0);\n"
               "                  may be given several times\n"
               "\n"
               "Market prices, as the widget's built-in price sources read them:\n"
               "  --prices-port P  also serve generated day-ahead prices on HOST:P (0 for any\n"
               "                  free port) in the formats of energy-charts, nordpool,\n"
               "                  energidataservice and octopus; give the source\n"
               "                  @http://HOST:P, such as energy-charts:DE-LU@http://127.0.0.1:P\n"
               "  --prices-zone Z  the time zone whose local days are priced (default\n"
               "                  Europe/Berlin); the log's clock shows it too\n"
               "  --prices-tomorrow-after S  publish tomorrow's prices S seconds after the\n"
               "                  start (0: at once); without it, tomorrow is \"not published\n"
               "                  yet\" until a POST to http://HOST:P/control/publish-tomorrow\n"
               "  --prices-stale  serve tomorrow's prices as a copy of today's\n"
               "\n"
               "  --help          show this text\n"
               "\n"
               "The first line printed is \"listening on HOST:PORT\", with --prices-port\n"
               "then \"prices on HOST:P\", then one line per request.\n",
        to);
}

// The whole text must be a number: an empty one, a leading space or plus sign, or trailing
// characters are refused. On "80x" the 80 is already stored in value when false comes back, so a
// caller must not use value after a failure.
template <typename T> bool ParseNumber(std::string_view text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Returns the exit code when the program should not go on serving.
std::optional<int> ParseOptions(int argc, char** argv, Options& options)
{
    // The views point into argv, which lives as long as the program; what is kept in options is
    // copied into strings.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Only the first equals sign splits, so --charger=a=b gives the value "a=b".
        if (const auto eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Ends at once: arguments after --help are not looked at, while a bad one before it has
        // already returned 2.
        if (name == "--help" || name == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (name == "--ignore-stop" || name == "--reset-energy" || name == "--prices-stale") {
            // A switch with a value is refused because --ignore-stop=no would otherwise turn it
            // on.
            if (value) {
                std::fprintf(stderr, "tolvane-simulator: %.*s takes no value\n",
                    static_cast<int>(name.size()), name.data());
                return 2;
            }
            if (name == "--ignore-stop")
                options.ignoreStop = true;
            else if (name == "--prices-stale")
                options.prices.stale = true;
            else
                options.resetEnergy = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "tolvane-simulator: %.*s needs a value\n",
                    static_cast<int>(name.size()), name.data());
                return 2;
            }
            // Taken whatever it looks like, so a value may begin with dashes. Moving i on keeps it
            // from being read as the next option.
            value = args[++i];
        }
        bool ok = true;
        if (name == "--host")
            options.host = *value;
        else if (name == "--port")
            ok = ParseNumber(*value, options.port) && options.port >= 0 && options.port <= 65535;
        else if (name == "--charger") {
            ChargerOption charger{std::string(*value), std::nullopt};
            // With the last colon as the split, "a:b:7" is the charger "a:b" with the PIN "7", so
            // an identifier may contain colons but a PIN given here may not.
            if (const auto colon = value->rfind(':'); colon != value->npos) {
                charger.id = value->substr(0, colon);
                charger.pin = value->substr(colon + 1);
            }
            // A second charger of the same name could never be reached, since Find returns the
            // first match.
            for (const ChargerOption& other : options.chargers)
                ok = ok && other.id != charger.id;
            options.chargers.push_back(charger);
        } else if (name == "--energy-format") {
            const auto format = ParseEnergyFormat(*value);
            ok = format.has_value();
            if (format)
                options.energyFormat = *format;
        } else if (name == "--glitch-energy") {
            Glitch glitch;
            // The first colon splits here, so TEXT may contain colons itself, or be empty. The
            // conditions are in order: the number is read only if there is a colon, and compared
            // only if it was read.
            const auto colon = value->find(':');
            ok = colon != value->npos && ParseNumber(value->substr(0, colon), glitch.nth) &&
                glitch.nth >= 1;
            if (ok) {
                glitch.text = value->substr(colon + 1);
                options.glitches.push_back(glitch);
            }
        } else if (name == "--pin")
            options.pin = *value;
        else if (name == "--current")
            // Above 99 A the reading would no longer fit the widget's 4 characters.
            ok = ParseNumber(*value, options.amps) && options.amps > 0 && options.amps <= 99;
        else if (name == "--ramp-ms")
            ok = ParseNumber(*value, options.rampMs) && options.rampMs >= 0;
        else if (name == "--delay-ms")
            ok = ParseNumber(*value, options.delayMs) && options.delayMs >= 0;
        else if (name == "--refuse-stop")
            ok = ParseNumber(*value, options.refuseStops) && options.refuseStops >= 0;
        else if (name == "--prices-port")
            ok = ParseNumber(*value, options.prices.port) && options.prices.port >= 0 &&
                options.prices.port <= 65535;
        else if (name == "--prices-zone") {
            options.prices.zone = *value;
            ok = PriceFeedServer::KnownZone(options.prices.zone);
        } else if (name == "--prices-tomorrow-after")
            ok = ParseNumber(*value, options.prices.tomorrowAfterSeconds) &&
                options.prices.tomorrowAfterSeconds >= 0;
        else if (name == "--refuse-start")
            ok = ParseNumber(*value, options.refuseStarts) && options.refuseStarts >= 0;
        else {
            std::fprintf(stderr, "tolvane-simulator: unknown option %.*s\n",
                static_cast<int>(name.size()), name.data());
            PrintUsage(stderr);
            return 2;
        }
        // One check serves every branch above. The refused value may already be in options by now,
        // which is why the caller must leave when it gets an exit code.
        if (!ok) {
            std::fprintf(stderr, "tolvane-simulator: bad value for %.*s\n",
                static_cast<int>(name.size()), name.data());
            return 2;
        }
    }
    return std::nullopt;
}

// Gives -1 for anything but a hexadecimal digit, which DecodeQueryPart uses to recognise a broken
// escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes as a PHP service would read its query: "+" is a space and a
// broken escape stays as it is.
std::string DecodeQueryPart(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            // "%41" is 4 * 16 + 1 = 65, the letter A. The index skips the two digits here and the
            // loop steps over the percent sign; an escape cut short by the end, such as "%4",
            // falls through and is copied.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

using Params = std::vector<std::pair<std::string, std::string>>;

// A list in arrival order, so that a repeated name stays visible.
Params ParseQuery(std::string_view target)
{
    Params params;
    const auto question = target.find('?');
    if (question == target.npos)
        return params;
    // The query is split while still encoded and each part decoded afterwards, so an escaped "&"
    // or "=" (%26, %3D) stays inside its value.
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        query = amp == query.npos ? std::string_view() : query.substr(amp + 1);
        // Doubled or trailing "&" signs leave empty parts, which are not parameters.
        if (part.empty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives "b=c"; a name without one gets an empty
        // value.
        const auto eq = part.find('=');
        params.emplace_back(DecodeQueryPart(part.substr(0, eq)),
            eq == part.npos ? std::string() : DecodeQueryPart(part.substr(eq + 1)));
    }
    return params;
}

// One request the service understands. A reading marks a question about the model; without one it
// is a command, which Handle tells apart by name.
struct Action {
    std::string_view name;
    std::string_view value;
    std::optional<ChargerModel::Kind> reading;
};

// Name and value must both match, so start=false is no action. Handle treats an entry without a
// reading as a stop unless it is named "start", so a new command needs a branch of its own there.
constexpr Action Actions[] = {
    {"whatisvoltage", "ask", ChargerModel::Kind::Voltage},
    {"whatiscurrent", "ask", ChargerModel::Kind::Current},
    {"whatispower", "ask", ChargerModel::Kind::Power},
    {"whatisenergy", "ask", ChargerModel::Kind::Energy},
    {"start", "true", std::nullopt},
    {"stop", "true", std::nullopt},
};

// Title and text are inserted without escaping, so callers must pass fixed words or numbers, not
// parts of a request.
std::string Page(std::string_view title, std::string_view text)
{
    return "<html><head><title>" + std::string(title) + "</title></head><body><h1>" +
        std::string(title) + "</h1><p>" + std::string(text) + "</p></body></html>\n";
}

constexpr const char* ContentType = "text/html; charset=utf-8";

// Holds the charging points and answers the requests for them, which the library may run on
// several threads at once. modelMutex_ guards the models and their counters, logMutex_ the output.
// Handle may log while holding modelMutex_, so the locks are always taken in that order and Log
// must not touch a model.
class Simulator {
public:
    explicit Simulator(const Options& options)
        : options_(options)
    {
        // A copy, because the default charger is added when none was named.
        std::vector<ChargerOption> chargers = options.chargers;
        if (chargers.empty())
            chargers.push_back({"demo", std::nullopt});
        for (const ChargerOption& charger : chargers) {
            // The refusal counts are copied into each point, so with two chargers and
            // --refuse-stop 1 each of them refuses one stop.
            auto& point = points_.emplace_back(
                std::make_unique<Point>(Point{charger.id, charger.pin.value_or(options.pin),
                    ChargerModel(options.amps, std::chrono::milliseconds(options.rampMs)),
                    options.refuseStops, options.refuseStarts}));
            point->model.ResetEnergyAtStart(options.resetEnergy);
            point->model.SetEnergyFormat(options.energyFormat);
        }
    }

    // Checks the charger first, then the PIN, then the action, so that a caller learns about a bad
    // action only after a valid PIN. Readings, starts and stops then each take the lock they need.
    void Handle(const httplib::Request& request, httplib::Response& response)
    {
        // The widget's browser may cache GET answers unless told not to.
        response.set_header("Cache-Control", "no-store");

        // Parsed from the raw target instead of the library's own parameters, so that the decoding
        // is the one above and repeated names can be counted.
        const Params params = ParseQuery(request.target);
        const std::string* charger = nullptr;
        const std::string* pin = nullptr;
        std::vector<const std::pair<std::string, std::string>*> rest;
        int chargers = 0;
        int pins = 0;
        // The pointers collected here lead into params, which therefore stays unchanged until the
        // end of the call.
        for (const auto& param : params) {
            if (param.first == "charger") {
                charger = &param.second;
                ++chargers;
            } else if (param.first == "pin") {
                pin = &param.second;
                ++pins;
            } else {
                rest.push_back(&param);
            }
        }

        const Action* action = nullptr;
        // Exactly one parameter may be left over: two actions in one request, or one with a stray
        // parameter, count as no action.
        if (rest.size() == 1) {
            for (const Action& known : Actions) {
                if (rest[0]->first == known.name && rest[0]->second == known.value)
                    action = &known;
            }
        }
        // A repeated charger or PIN means the widget failed to encode a value.
        Point* point = chargers == 1 ? Find(*charger) : nullptr;
        // Built from the configured identifier and the table's name, or "-", so nothing from the
        // query itself gets into these log lines.
        const std::string actionName = Label(point, action ? action->name : std::string_view("-"));
        if (!point) {
            Refuse(response, actionName, "unknown charger");
            return;
        }
        // The count is tested first because pin is null when none was sent.
        if (pins != 1 || *pin != point->pin) {
            Refuse(response, actionName, "wrong PIN");
            return;
        }
        if (!action) {
            response.status = 400;
            response.set_content(Page("Bad Request", "Unknown or missing action."), ContentType);
            Log(actionName, "400 (unknown action)");
            return;
        }

        if (action->reading) {
            // Waits before taking the lock, so that a slow reading does not hold up other
            // requests, and before reading, so that the value is that of the moment it is sent.
            if (options_.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
            std::string answer;
            {
                // One lock covers the reading and its counting, so two energy readings arriving
                // together cannot get the same number.
                std::lock_guard lock(modelMutex_);
                answer = point->model.Reading(*action->reading, Now());
                if (*action->reading == ChargerModel::Kind::Energy)
                    answer = Glitched(*point, std::move(answer));
            }
            // Sent as the bare value, without the page around it that errors have.
            response.set_content(answer, ContentType);
            Log(actionName, answer);
            return;
        }

        if (action->name == "start") {
            std::lock_guard lock(modelMutex_);
            // A refused start uses up one refusal and leaves the model and the count of readings
            // as they were.
            if (point->refuseStarts > 0) {
                --point->refuseStarts;
                response.status = 503;
                response.set_content(
                    Page("Service Unavailable", "The charger is busy."), ContentType);
                Log(actionName, "503 (refused)");
                return;
            }
            point->model.Start(Now());
            // Starts the count for the glitches anew, so each --glitch-energy applies again in
            // this charge.
            point->energyReads = 0;
        } else {
            // TakeStop locks modelMutex_ itself. The lock must not be held here, since a
            // std::mutex cannot be locked twice by the same thread.
            switch (TakeStop(*point)) {
            case StopAnswer::Refuse:
                response.status = 500;
                response.set_content(
                    Page("Internal Server Error", "The charger did not stop."), ContentType);
                Log(actionName, "500 (refused)");
                return;
            case StopAnswer::Ignore:
                // The caller gets the same answer as for an obeyed stop; only the log and the
                // later readings show that charging goes on.
                response.set_content("OK", ContentType);
                Log(actionName, "OK (ignored)");
                return;
            case StopAnswer::Obey:
                break;
            }
        }
        response.set_content("OK", ContentType);
        Log(actionName, "OK");
    }

    // Everything the handler above does not answer: other paths, and
    // requests the library itself rejects.
    httplib::Server::HandlerResponse HandleError(
        const httplib::Request& request, httplib::Response& response)
    {
        // A body means that Handle has already written its own error page and logged it; going on
        // would replace the page and log the request twice.
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string status = std::to_string(response.status);
        response.set_content(response.status == 404 ? Page("Not Found", "No such page.")
                                                    : Page(status, "The request was refused."),
            ContentType);
        std::string path;
        // The path comes from the caller, so it is cut to 60 characters, and spaces, control
        // characters and bytes outside ASCII become "?". That keeps each request to one readable
        // log line.
        for (const char c : request.path.substr(0, 60)) {
            path += (c > 0x20 && c < 0x7f) ? c : '?';
        }
        Log(path.empty() ? "-" : path, status);
        return httplib::Server::HandlerResponse::Handled;
    }

    void Log(std::string_view action, std::string_view result)
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[16];
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        std::lock_guard lock(logMutex_);
        // The lengths are passed along because a string_view need not end in a null character.
        std::printf("%s %.*s -> %.*s\n", clock, static_cast<int>(action.size()), action.data(),
            static_cast<int>(result.size()), result.data());
        // Written out at once, so a program reading the output through a pipe sees each request as
        // it happens.
        std::fflush(stdout);
    }

private:
    // What became of a stop: carried out, answered with an error, or answered with OK but not
    // carried out.
    enum class StopAnswer { Obey, Refuse, Ignore };

    // One charging point: its PIN, its meter, what it still has to refuse.
    struct Point {
        std::string id;
        std::string pin;
        ChargerModel model;
        int refuseStops; // guarded by modelMutex_, as the rest below
        int refuseStarts;
        int energyReads = -1; // since the last accepted start; -1 before the first
    };

    // Needs no lock, because points_ and the identifiers do not change after the constructor. The
    // pointer stays valid for the simulator's lifetime; the model and counters behind it still
    // need modelMutex_.
    Point* Find(const std::string& id) const
    {
        for (const auto& point : points_) {
            if (point->id == id)
                return point.get();
        }
        return nullptr;
    }

    // With several chargers, each line says whose request it was.
    std::string Label(const Point* point, std::string_view action) const
    {
        // Without a known charger there is no identifier to show, and with a single one it would
        // add nothing.
        if (!point || points_.size() < 2)
            return std::string(action);
        return "[" + point->id + "] " + std::string(action);
    }

    // Replaces an energy answer if a glitch is set for its number; the caller must hold
    // modelMutex_, as this counts the reading.
    std::string Glitched(Point& point, std::string answer) const
    {
        if (point.energyReads < 0)
            return answer;
        // Counted before comparing, so the first reading after a start is number 1 and "2:0.0"
        // spoils the second. If two glitches name the same number, the one given first wins.
        ++point.energyReads;
        for (const Glitch& glitch : options_.glitches) {
            if (glitch.nth == point.energyReads)
                return glitch.text;
        }
        return answer;
    }

    // Only a stop that got past the charger and PIN checks counts
    // towards --refuse-stop.
    StopAnswer TakeStop(Point& point)
    {
        std::lock_guard lock(modelMutex_);
        // Refusals come before ignoring: with --refuse-stop 2 and --ignore-stop the first two
        // stops get the error, and the later ones an OK that changes nothing.
        if (point.refuseStops > 0) {
            --point.refuseStops;
            return StopAnswer::Refuse;
        }
        if (options_.ignoreStop)
            return StopAnswer::Ignore;
        point.model.Stop(Now());
        return StopAnswer::Obey;
    }

    void Refuse(httplib::Response& response, std::string_view action, std::string_view why)
    {
        // The same page for both reasons, so a caller cannot probe for identifiers.
        response.status = 403;
        response.set_content(Page("Forbidden", "Unknown charger or wrong PIN."), ContentType);
        // The log, unlike the page, names the real reason.
        Log(action, "403 (" + std::string(why) + ")");
    }

    // Milliseconds since the simulator was created, from a clock that never goes back, as the
    // model requires. The callers read it while holding modelMutex_, so a model sees its times in
    // order even when requests overlap.
    ChargerModel::Time Now() const
    {
        return std::chrono::duration_cast<ChargerModel::Time>(
            std::chrono::steady_clock::now() - started_);
    }

    // A constant copy, which the handlers can read without a lock.
    const Options options_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex modelMutex_;
    std::vector<std::unique_ptr<Point>> points_;
    std::mutex logMutex_;
};

} // namespace

// Sets things up in an order that matters: signals and time zone before any thread, both ports
// bound before serving starts, and the threads joined before the servers they use go away. Returns
// 1 if a port cannot be bound or the server ends on an error, and 2 for bad options.
int main(int argc, char** argv)
{
    Options options;
    if (const auto exitCode = ParseOptions(argc, argv, options))
        return *exitCode;

    // Blocked here, before any thread exists, so that only the watcher
    // below ever receives them and the server is stopped outside a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise end the whole process;
    // ignored, the write merely fails.
    signal(SIGPIPE, SIG_IGN);

    // Local days are the prices' zone; setting it before any thread exists
    // keeps localtime_r and mktime safe.
    if (options.prices.port >= 0) {
        // Replaces a TZ already set. tzset is called because localtime_r, unlike localtime, is not
        // required to look at TZ itself. Without the feed the zone is left alone, and the log
        // shows the computer's time.
        setenv("TZ", options.prices.zone.c_str(), 1);
        tzset();
    }

    // Declared before the server, and so destroyed after it, because the server's handlers refer
    // to it.
    Simulator simulator(options);
    httplib::Server server;
    // Headers and body go out in two writes; with Nagle's algorithm the body
    // waits for the client's delayed ACK, some 25-40 ms per answer.
    server.set_tcp_nodelay(true);
    server.Get("/api.php", [&](const httplib::Request& request, httplib::Response& response) {
        simulator.Handle(request, response);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [&](const httplib::Request& request, httplib::Response& response) {
            return simulator.HandleError(request, response);
        }));

    // Binding is separate from listening so that the port is known, and can be printed, before
    // serving begins. Port 0 lets the system choose, and both ways give a negative number on
    // failure.
    const int port = options.port == 0
        ? server.bind_to_any_port(options.host)
        : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "tolvane-simulator: cannot listen on %s:%d\n", options.host.c_str(),
            options.port);
        return 1;
    }
    std::printf("listening on %s:%d\n", options.host.c_str(), port);

    // Made even without --prices-port, when it merely stays unused. The seconds of
    // --prices-tomorrow-after count from here, and its log lines go through the simulator's Log,
    // so lines from both servers do not mix.
    PriceFeedServer feed(options.prices,
        [&](std::string_view what, std::string_view result) { simulator.Log(what, result); });
    httplib::Server feedServer;
    std::thread feedThread;
    std::atomic<bool> feedServing = false;
    if (options.prices.port >= 0) {
        feedServer.set_tcp_nodelay(true);
        feed.Register(feedServer);
        const int feedPort = options.prices.port == 0
            ? feedServer.bind_to_any_port(options.host)
            : (feedServer.bind_to_port(options.host, options.prices.port) ? options.prices.port
                                                                          : -1);
        // No thread is running yet, so it is enough to return.
        if (feedPort < 0) {
            std::fprintf(stderr, "tolvane-simulator: cannot listen on %s:%d\n",
                options.host.c_str(), options.prices.port);
            return 1;
        }
        std::printf("prices on %s:%d\n", options.host.c_str(), feedPort);
        // Set before the thread exists: were it set inside, the shutdown loop below could see
        // false too early and wait in join for a server nobody stops.
        feedServing = true;
        feedThread = std::thread([&] {
            feedServer.listen_after_bind();
            feedServing = false;
        });
    }
    // Output to a pipe is buffered, and whoever started the program may be waiting for the port
    // printed above.
    std::fflush(stdout);

    std::atomic<bool> serving = true;
    std::thread watcher([&] {
        int signal = 0;
        // Works because the new thread inherits the blocked signals: they stay pending until they
        // are taken here, whichever thread they were meant for.
        sigwait(&stopSignals, &signal);
        // stop() does nothing until the accept loop has begun, and a signal
        // can come just before that.
        while (serving) {
            // Repeated until the main thread has seen its own server return and clears serving.
            server.stop();
            feedServer.stop();
            std::this_thread::sleep_for(10ms);
        }
    });

    // Blocks here for the whole run, until the watcher stops the server or it fails.
    const bool listened = server.listen_after_bind();
    // Must be cleared before the watcher is woken, or it would go on calling stop without end and
    // join would never return.
    serving = false;
    // Wakes the watcher if no signal came; if one did, this one stays pending.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    // Needed even though the watcher stops both servers: if the main server ended by itself,
    // serving was already false when the watcher woke, and its loop never ran.
    if (feedThread.joinable()) {
        // As above: stop() is lost if it comes before the accept loop.
        while (feedServing) {
            feedServer.stop();
            std::this_thread::sleep_for(10ms);
        }
        feedThread.join();
    }

    // Reported only now, after both threads have been joined, since destroying a std::thread that
    // is still joinable ends the program abruptly.
    if (!listened) {
        std::fprintf(stderr, "tolvane-simulator: the server stopped on an error\n");
        return 1;
    }
    return 0;
}
