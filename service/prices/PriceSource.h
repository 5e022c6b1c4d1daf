#pragma once

#include "service/prices/PriceSlot.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

// How a feed of a JSON format of its own is read.
struct JsonPriceMapping {
    enum class TimeForm { Seconds, Millis, Iso };

    QString list; // dotted path to the list; empty: the answer itself
    bool parallel = false; // the path names an object of parallel arrays
    QString startField;
    TimeForm startForm = TimeForm::Iso;
    QString endField; // empty: a fixed length, or up to the next start
    TimeForm endForm = TimeForm::Iso;
    int minutes = 0; // fixed length; 0 with no end field: the next start
    QString valueField;
    PriceUnit unit = PriceUnit::PerMwh;
    QString currency;
    bool vatIncluded = false;
    QString zone; // whose local days the feed's are; empty: the computer's

    bool operator==(const JsonPriceMapping&) const = default;
};

// Where market prices come from. The text form, one line:
//
//   energy-charts:ZONE              energy-charts:DE-LU
//   nordpool:AREA:CURRENCY          nordpool:SE3:SEK
//   energidataservice:AREA[:CUR]    energidataservice:DK1 (DKK, or EUR)
//   octopus:PRODUCT:REGION          octopus:AGILE-24-10-01:C
//   json:URL KEY=VALUE...           (see below)
//
// Each built-in source may end in @BASE_URL, which stands for its scheme,
// host and path prefix (http://127.0.0.1:8080, https://mirror.example/ec);
// the rest of each request is built as for the real server.
//
// A json source names its own URL, in which {date} (one request per local
// day, YYYY-MM-DD), {start} and {end} (the range's UTC bounds, ISO 8601),
// {start_s}/{end_s} (epoch seconds) and {start_ms}/{end_ms} are replaced.
// The keys after it, separated by spaces:
//   list=PATH | arrays=PATH   the list of objects, or the object holding
//                             parallel arrays (dotted; none: the answer)
//   start=FIELD:s|ms|iso      start: epoch seconds, epoch ms, or ISO 8601
//                             time with its offset
//   end=FIELD:s|ms|iso        end: a field, or
//   minutes=N                 a fixed length; neither: the next start
//   value=FIELD               the price
//   unit=MWh|kWh|cent         per MWh, per kWh or cents per kWh
//   currency=EUR
//   vat=incl|excl             whether the price includes VAT (default excl)
//   zone=AREA/CITY            whose local days {date} and the checks mean
//                             (default: the computer's zone)
// json:https://p.example/v1?day={date} list=data start=from:iso minutes=15
//   value=price unit=MWh currency=EUR
struct PriceSource {
    enum class Kind { EnergyCharts, NordPool, EnergiDataService, Octopus, Json };

    Kind kind = Kind::EnergyCharts;
    QString area; // zone or area; the product for octopus
    QString region; // octopus's region letter
    QString currency; // nordpool's and energidataservice's choice
    QString baseUrl; // empty: the real server
    QString url; // json only
    JsonPriceMapping json;

    bool operator==(const PriceSource&) const = default;
};

// Refused: nullopt, and why says in words why.
std::optional<PriceSource> ParsePriceSource(const QString& text, QString* why = nullptr);

// The source as ParsePriceSource reads it back.
QString PriceSourceText(const PriceSource& source);

// The zone whose days the market's are: a day's prices are published, asked
// for and checked whole by that zone's calendar, whatever the computer's
// zone. Central European time for the continental markets, UK time for
// Great Britain's; a json source's own or the computer's.
QTimeZone MarketZone(const PriceSource& source);

// The requests that fetch the local days first..last in zone; at most 31
// days. Days of nordpool and energidataservice are their servers' own
// (Central European) delivery days, asked for by date.
QList<QUrl> PriceRequestUrls(
    const PriceSource& source, QDate first, QDate last, const QTimeZone& zone);

// [start, end) of a local day, UTC.
QDateTime DayStartUtc(QDate day, const QTimeZone& zone);
