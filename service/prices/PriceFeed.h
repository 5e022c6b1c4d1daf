#pragma once

#include "service/prices/PriceSlot.h"
#include "service/prices/PriceSource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// What one answer of a price server says.
struct PriceAnswer {
    enum class Outcome {
        Slots, // prices, ordered by start
        NotPublished, // nothing yet: the day's auction has not been published
        Refused, // an answer that cannot be trusted; reason says why
    };

    Outcome outcome = Outcome::Refused;
    QList<PriceSlot> prices;
    QString reason; // in the user's language
    QUrl next; // a further page to fetch (octopus), on the requested server only
};

// The largest answer read; anything larger is refused unread.
inline constexpr qsizetype MaxPriceAnswerBytes = 4 * 1024 * 1024;
// The most prices one answer may hold: a month of quarter hours and more.
inline constexpr qsizetype MaxPriceSlots = 5000;

// Reads the answer to `requested`, a URL PriceRequestUrls gave for source
// (or a next page). status is the HTTP status; 204 or an empty body is
// "not published yet". Any input is taken as possibly hostile.
PriceAnswer ReadPriceAnswer(
    const PriceSource& source, const QUrl& requested, int status, const QByteArray& body);
