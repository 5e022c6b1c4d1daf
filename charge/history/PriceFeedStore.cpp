// The price feeds' part of the history file, apart from the rest so that
// it stays small.
#include "HistoryStore.h"

#include <QSqlQuery>
#include <QTimeZone>

// Holds for entries in any order, as the loop compares the days itself; with equal days the one
// later in the list wins. The result points into `feeds` and is good only while that list lives
// unchanged.
const DatedPriceFeed* PriceFeedOn(const QList<DatedPriceFeed>& feeds, const QDate& day)
{
    const DatedPriceFeed* found = nullptr;
    for (const DatedPriceFeed& feed : feeds)
        if (feed.from <= day && (!found || feed.from >= found->from))
            found = &feed;
    return found;
}

bool HistoryStore::AddPriceFeed(const QDate& from, const QString& source, const QDateTime& nowUtc)
{
    // Below version 5 the table is not touched, and the caller sees a failure rather than an SQL
    // error.
    if (!IsOpen() || Version() < 5)
        return false;
    QSqlQuery insert(Database());
    insert.prepare(QStringLiteral(
        "INSERT INTO price_feeds (from_day, source_text, set_utc) VALUES (?, ?, ?)"));
    // ISO text sorts as the days do, which the ORDER BY in PriceFeeds relies on.
    insert.addBindValue(from.toString(Qt::ISODate));
    insert.addBindValue(source);
    insert.addBindValue(nowUtc.toSecsSinceEpoch());
    return Run(insert);
}

QList<DatedPriceFeed> HistoryStore::PriceFeeds()
{
    QList<DatedPriceFeed> feeds;
    if (!IsOpen() || Version() < 5)
        return feeds;
    QSqlQuery select(Database());
    select.setForwardOnly(true);
    // The id breaks ties, so of two feeds set for one day the one added last comes later and wins
    // in PriceFeedOn.
    select.prepare(QStringLiteral(
        "SELECT from_day, source_text, set_utc FROM price_feeds ORDER BY from_day, id"));
    if (!Run(select))
        return feeds;
    while (select.next()) {
        const QDate from = QDate::fromString(select.value(0).toString(), Qt::ISODate);
        if (from.isValid())
            feeds.append({from, select.value(1).toString(),
                QDateTime::fromSecsSinceEpoch(select.value(2).toLongLong(), QTimeZone::utc())});
    }
    return feeds;
}
