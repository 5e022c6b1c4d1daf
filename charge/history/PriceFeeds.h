#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// A market price feed, as PriceSourceText writes it, and the local day it
// holds from, until the next one's. Feeds are never removed: a past day
// still knows where its prices came from.
struct DatedPriceFeed {
    QDate from;
    QString source;
    QDateTime setUtc;
};

// The feed in force on a local day, chosen as TariffOn chooses a tariff;
// null before the first.
const DatedPriceFeed* PriceFeedOn(const QList<DatedPriceFeed>& feeds, const QDate& day);
