/*
 * Answers day-ahead price requests in four formats with figures computed from the day and the
 * quarter hour, so no prices are stored. Register ties each path to its handler; a handler reads
 * the range asked for, has Slots cut it into published slots and writes these out as JSON.
 * Published holds tomorrow back until enough time has passed or the control path has been called.
 * Local days follow the process's time zone, which must therefore be set before the first request.
 */
#include "PriceFeedServer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <unistd.h>

namespace {

constexpr int Quarter = 15 * 60;
// At quarter hours this bounds an answer to 31 * 96 = 2976 slots.
constexpr long MaxRangeSeconds = 31L * 24 * 3600;
constexpr const char* Json = "application/json";

// A local day as the days since 1970-01-01 of its calendar date.
long DayNumber(const std::tm& local)
{
    // Only the calendar date is copied, so timegm sees that date's midnight as if it were UTC and
    // the division is exact, whatever the zone's offset: 1970-01-02 gives 1.
    std::tm date{};
    date.tm_year = local.tm_year;
    date.tm_mon = local.tm_mon;
    date.tm_mday = local.tm_mday;
    return static_cast<long>(timegm(&date) / 86400);
}

std::tm LocalTm(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

long LocalDay(std::time_t time)
{
    return DayNumber(LocalTm(time));
}

// The local clock time as UTC; a day here starts at midnight, which no
// European zone skips.
std::time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // Lets mktime find out whether summer time holds on that date; a fixed 0 would put summer
    // midnights an hour off.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::time_t DayStart(long day)
{
    // Noon is well inside the UTC day, so gmtime_r gives back the calendar date that DayNumber
    // counted. The start is then looked up by date, not added up in seconds, which keeps days of
    // 23 and 25 hours right.
    const std::time_t noonUtc = static_cast<std::time_t>(day) * 86400 + 12 * 3600;
    std::tm date{};
    gmtime_r(&noonUtc, &date);
    return LocalTime(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
}

std::string Format(const char* format, const std::tm& time)
{
    char text[32];
    std::strftime(text, sizeof text, format, &time);
    return text;
}

std::string Utc(std::time_t time, const char* format = "%Y-%m-%dT%H:%M:%SZ")
{
    std::tm utc{};
    gmtime_r(&time, &utc);
    return Format(format, utc);
}

std::string Number(double value, int decimals = 2)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "2026-06-15T22:00:00Z" as the readers send it.
std::optional<std::time_t> ParseUtc(const std::string& text)
{
    std::tm utc{};
    char zulu = 0;
    int used = 0;
    // The %n is not counted among the seven conversions; it stores how much was read, and the
    // comparison with the size refuses trailing text.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon,
            &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zulu, &used) != 7 ||
        zulu != 'Z' || used != static_cast<int>(text.size()))
        return std::nullopt;
    // A tm counts its years from 1900 and its months from 0.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return timegm(&utc);
}

// "2026-06-15" or "2026-06-15T00:00", local to the zone.
std::optional<std::time_t> ParseLocal(const std::string& text, bool withClock)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, used = 0;
    // The counts are 5 and 3 because %n adds nothing to them. The size test below also refuses a
    // clock with seconds: of "2026-06-15T00:00:00" only 16 of 19 characters are read.
    const bool read = withClock
        ? std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &year, &month, &day, &hour, &minute,
              &used) == 5
        : std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3;
    if (!read || used != static_cast<int>(text.size()) || month < 1 || month > 12 || day < 1 ||
        day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    return LocalTime(year, month, day, hour, minute);
}

// A day's curve: cheap at night, dearer in the morning and evening, a
// little lower at noon; each weekday shifted so that no day repeats the one
// before.
double Figure(long day, int quarter)
{
    // On a day of 25 hours quarter runs on to 99, which is harmless: the waves repeat after 24 and
    // 12 hours. Quarter 28 is 7:00, where the cosine is 0 and the sine 1, so the price is 85 + 12
    // = 97 plus the day's shift of 0 to 21.
    const double hour = quarter / 4.0;
    const double value = 85.0 - 30.0 * std::cos((hour - 1.0) * std::numbers::pi / 12.0) +
        12.0 * std::sin((hour - 4.0) * std::numbers::pi / 6.0) + 3.5 * static_cast<double>(day % 7);
    return std::round(value * 100.0) / 100.0;
}

// Names echoed into an answer: an area, a currency.
bool PlainWord(const std::string& text)
{
    if (text.empty() || text.size() > 64)
        return false;
    // Letters, digits and hyphens need no escaping, so the handlers can put the word into JSON as
    // it is. The cast is needed because isalnum is undefined for negative char values.
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

bool ValidRange(std::time_t from, std::time_t to)
{
    return from < to && to - from <= MaxRangeSeconds;
}

} // namespace

PriceFeedServer::PriceFeedServer(const PriceFeedOptions& options, Log log)
    : options_(options)
    , log_(std::move(log))
{
}

bool PriceFeedServer::KnownZone(const std::string& zone)
{
    // The name is joined to a folder's path below, so one that would lead out of that folder is
    // refused.
    if (zone.empty() || zone.front() == '/' || zone.find("..") != zone.npos)
        return false;
    for (const char c : zone)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' &&
            c != '+')
            return false;
    // TZDIR moves the C library's zone files too, so the name is looked up where tzset will look
    // for it.
    const char* folder = std::getenv("TZDIR");
    const std::string path = std::string(folder ? folder : "/usr/share/zoneinfo") + "/" + zone;
    return access(path.c_str(), R_OK) == 0;
}

void PriceFeedServer::Register(httplib::Server& server)
{
    server.Get(
        "/price", [this](const auto& request, auto& response) { EnergyCharts(request, response); });
    server.Get("/api/DayAheadPrices",
        [this](const auto& request, auto& response) { NordPool(request, response); });
    server.Get("/dataset/DayAheadPrices",
        [this](const auto& request, auto& response) { EnergiDataService(request, response); });
    // The \1 repeats the product captured earlier, so the tariff must name the same product as the
    // path: products/AGILE-24-10-01 goes with E-1R-AGILE-24-10-01-C. A mismatch finds no handler.
    server.Get(
        R"(/v1/products/([A-Za-z0-9-]+)/electricity-tariffs/E-1R-\1-[A-P]/standard-unit-rates/)",
        [this](const auto& request, auto& response) { Octopus(request, response); });
    server.Post("/control/publish-tomorrow", [this](const auto&, auto& response) {
        // Atomic, because the server's threads read it in Published while this one writes. It is
        // never reset, so after midnight the new tomorrow is published at once.
        publishedByControl_ = true;
        response.set_content("OK\n", "text/plain");
        log_("publish-tomorrow", "OK");
    });
}

bool PriceFeedServer::Published(long day, long today) const
{
    if (day <= today)
        return true;
    if (day > today + 1)
        return false;
    // A negative tomorrowAfterSeconds leaves the control path as the only way; 0 publishes from
    // the start.
    return publishedByControl_ ||
        (options_.tomorrowAfterSeconds >= 0 &&
            std::chrono::steady_clock::now() - started_ >=
                std::chrono::seconds(options_.tomorrowAfterSeconds));
}

std::vector<PriceFeedServer::Slot> PriceFeedServer::Slots(
    std::time_t from, std::time_t to, int minutes) const
{
    // Taken once, so that a request running across midnight judges all its slots by the same
    // today.
    const long today = LocalDay(std::time(nullptr));
    const std::time_t step = minutes * 60;
    std::vector<Slot> slots;
    // Rounds from up to a whole step, so a slot never starts before the range: with a step of 900,
    // 1000 becomes 1899 / 900 * 900 = 1800. A slot that would end after to is left out as well.
    for (std::time_t start = (from + step - 1) / step * step; start + step <= to; start += step) {
        const long day = LocalDay(start);
        if (!Published(day, today))
            continue;
        // Stale: the server hands out today's figures again as tomorrow's.
        const long figures = options_.stale && day == today + 1 ? today : day;
        // Counts the time passed since local midnight, not the clock's hour, so the repeated hour
        // in autumn gets quarters of its own. Half-hour slots take the figure of their first
        // quarter.
        const int quarter = static_cast<int>((start - DayStart(day)) / Quarter);
        slots.push_back({start, start + step, Figure(figures, quarter)});
    }
    return slots;
}

void PriceFeedServer::Answer(
    httplib::Response& response, std::string_view what, std::string body, int slots)
{
    response.set_header("Cache-Control", "no-store");
    response.set_content(std::move(body), Json);
    // Having no slots is no error here: the body sent is still complete JSON, with empty lists.
    log_(what, slots > 0 ? std::to_string(slots) + " prices" : std::string("not published"));
}

void PriceFeedServer::Refuse(
    httplib::Response& response, std::string_view what, std::string_view why)
{
    response.status = 400;
    // The reason goes into the JSON unescaped, so callers must pass text without quotes or
    // backslashes, as the fixed messages below are.
    response.set_content("{\"error\":\"" + std::string(why) + "\"}\n", Json);
    log_(what, "400 (" + std::string(why) + ")");
}

void PriceFeedServer::EnergyCharts(const httplib::Request& request, httplib::Response& response)
{
    const auto from = ParseUtc(request.get_param_value("start"));
    const auto to = ParseUtc(request.get_param_value("end"));
    // The zone only has to be present: it changes no price and is not echoed, so it needs no
    // PlainWord check. ValidRange comes last because it reads both times.
    if (request.get_param_value("bzn").empty() || !from || !to || !ValidRange(*from, *to))
        return Refuse(response, "energy-charts", "bzn, start and end are needed");
    std::string times;
    std::string figures;
    const std::vector<Slot> slots = Slots(*from, *to, 15);
    for (const Slot& slot : slots) {
        // Both lists grow together, so one test gives the separator for both.
        const char* comma = times.empty() ? "" : ",";
        times += comma + std::to_string(slot.start);
        figures += comma + Number(slot.perMwh);
    }
    Answer(response, "energy-charts",
        "{\"license_info\":\"simulated\",\"unix_seconds\":[" + times + "],\"price\":[" + figures +
            "],\"unit\":\"EUR / MWh\",\"deprecated\":false}\n",
        static_cast<int>(slots.size()));
}

void PriceFeedServer::NordPool(const httplib::Request& request, httplib::Response& response)
{
    const std::string date = request.get_param_value("date");
    const std::string area = request.get_param_value("deliveryArea");
    const std::string currency = request.get_param_value("currency");
    const auto from = ParseLocal(date, false);
    if (!from || !PlainWord(area) || !PlainWord(currency))
        return Refuse(response, "nordpool", "date, deliveryArea and currency are needed");
    // The end is the next day's start rather than 24 hours later, so the days on which the clocks
    // change yield 92 or 100 slots instead of 96.
    const std::vector<Slot> slots = Slots(*from, DayStart(LocalDay(*from) + 1), 15);
    if (slots.empty()) {
        // The real server has nothing to say about an unpublished day.
        response.status = 204;
        log_("nordpool", "not published");
        return;
    }
    std::string entries;
    for (const Slot& slot : slots)
        entries += std::string(entries.empty() ? "" : ",") + "{\"deliveryStart\":\"" +
            Utc(slot.start) + "\",\"deliveryEnd\":\"" + Utc(slot.end) + "\",\"entryPerArea\":{\"" +
            area + "\":" + Number(slot.perMwh) + "}}";
    Answer(response, "nordpool",
        "{\"deliveryDateCET\":\"" + date + "\",\"version\":1,\"market\":\"DayAhead\"," +
            "\"deliveryAreas\":[\"" + area + "\"],\"currency\":\"" + currency +
            "\",\"multiAreaEntries\":[" + entries + "]}\n",
        static_cast<int>(slots.size()));
}

void PriceFeedServer::EnergiDataService(
    const httplib::Request& request, httplib::Response& response)
{
    const auto from = ParseLocal(request.get_param_value("start"), true);
    const auto to = ParseLocal(request.get_param_value("end"), true);
    // filter={"PriceArea":["DK1"]}: one area is all the reader asks for.
    const std::string filter = request.get_param_value("filter");
    // In {"PriceArea":["DK1"]} the opening mark is found at 13 and the closing one at 18, so the
    // area is the 18 - 13 - 2 = 3 characters from 15. Requiring close to be beyond open + 2
    // refuses an empty name and keeps the unsigned length from wrapping.
    const auto open = filter.find("[\"");
    const auto close = filter.find("\"]");
    if (!from || !to || !ValidRange(*from, *to) || open == filter.npos || close == filter.npos ||
        close <= open + 2)
        return Refuse(
            response, "energidataservice", "start, end and a PriceArea filter are needed");
    const std::string area = filter.substr(open + 2, close - open - 2);
    if (!PlainWord(area))
        return Refuse(
            response, "energidataservice", "start, end and a PriceArea filter are needed");
    // TimeUTC is written without a Z, so a reader must know from the name that it is UTC; TimeDK
    // is the same moment on the clock of the process's zone.
    std::string records;
    const std::vector<Slot> slots = Slots(*from, *to, 15);
    for (const Slot& slot : slots)
        records += std::string(records.empty() ? "" : ",") + "{\"TimeUTC\":\"" +
            Utc(slot.start, "%Y-%m-%dT%H:%M:%S") + "\",\"TimeDK\":\"" +
            Format("%Y-%m-%dT%H:%M:%S", LocalTm(slot.start)) + "\",\"PriceArea\":\"" + area +
            "\",\"DayAheadPriceEUR\":" + Number(slot.perMwh) +
            ",\"DayAheadPriceDKK\":" + Number(slot.perMwh * 7.46, 4) + "}";
    Answer(response, "energidataservice",
        "{\"total\":" + std::to_string(slots.size()) +
            ",\"dataset\":\"DayAheadPrices\",\"records\":[" + records + "]}\n",
        static_cast<int>(slots.size()));
}

void PriceFeedServer::Octopus(const httplib::Request& request, httplib::Response& response)
{
    const auto from = ParseUtc(request.get_param_value("period_from"));
    const auto to = ParseUtc(request.get_param_value("period_to"));
    if (!from || !to || !ValidRange(*from, *to))
        return Refuse(response, "octopus", "period_from and period_to are needed");
    // Pence per kWh, newest first and on one page, as the service lists them.
    std::vector<Slot> slots = Slots(*from, *to, 30);
    std::string results;
    // Slots come in rising order, so walking them backwards puts the newest first.
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        // A price per MWh divided by 1000 is per kWh, times 100 in hundredths: 85 becomes 8.5, and
        // 8.925 with 5 % VAT.
        const double excluded = slot->perMwh / 10.0;
        results += std::string(results.empty() ? "" : ",") +
            "{\"value_exc_vat\":" + Number(excluded, 4) +
            ",\"value_inc_vat\":" + Number(excluded * 1.05, 4) + ",\"valid_from\":\"" +
            Utc(slot->start) + "\",\"valid_to\":\"" + Utc(slot->end) +
            "\",\"payment_method\":null}";
    }
    Answer(response, "octopus",
        "{\"count\":" + std::to_string(slots.size()) +
            ",\"next\":null,\"previous\":null,\"results\":[" + results + "]}\n",
        static_cast<int>(slots.size()));
}
