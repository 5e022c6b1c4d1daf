// The history's market prices and their feeds, apart from the sessions.
#include "ChargeHistory.h"
#include "HistoryStore.h"

#include <QFileInfo>

// Ready() comes first in the condition, so AddPriceFeed runs only on a writer that is ready; when
// either step fails, the problem text takes its reason from the store's Error(). Unlike
// KeepPrices, a kept feed does not emit Changed().
bool ChargeHistory::SetPriceFeed(const QDate& from, const QString& source, QString* problem)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Someone waits for this: the check at start cannot wait for its turn.
    writer_.CheckNow();
    if (!writer_.Ready(now) || !writer_.Store().AddPriceFeed(from, source, now)) {
        if (problem)
            *problem = tr("The price feed could not be kept in %1: %2.")
                           .arg(writer_.Path(), writer_.Store().Error());
        return false;
    }
    writer_.CloseWhenIdle();
    return true;
}

QList<DatedPriceFeed> ChargeHistory::PriceFeeds()
{
    // A file that does not exist holds no feeds, so the answer is empty and the writer is left
    // alone.
    if (!QFileInfo::exists(writer_.Path()))
        return {};
    writer_.CheckNow();
    if (!writer_.Failing())
        writer_.Ready(QDateTime::currentDateTimeUtc());
    const QList<DatedPriceFeed> feeds = writer_.Store().PriceFeeds();
    writer_.CloseWhenIdle();
    return feeds;
}

bool ChargeHistory::KeepPrices(const QString& source, const QList<PriceSlot>& prices,
    const QDateTime& fetchedUtc, QString* problem)
{
    // fetchedUtc does two jobs: it is the present time for Ready() and the fetch time stored with
    // each price.
    writer_.CheckNow();
    if (!writer_.Ready(fetchedUtc) || !writer_.Store().KeepPrices(source, prices, fetchedUtc)) {
        if (problem)
            *problem = tr("The prices could not be kept in %1: %2.")
                           .arg(writer_.Path(), writer_.Store().Error());
        return false;
    }
    writer_.CloseWhenIdle();
    // A session waiting for these prices is priced on when next read.
    emit Changed();
    return true;
}

QList<PriceSlot> ChargeHistory::Prices(
    const QString& source, const QDateTime& from, const QDateTime& before)
{
    if (!QFileInfo::exists(writer_.Path()))
        return {};
    writer_.CheckNow();
    // Ready()'s result is not looked at: while the store stays closed its Prices() returns an
    // empty list, so a caller cannot tell a failed opening from a span without prices.
    if (!writer_.Failing())
        writer_.Ready(QDateTime::currentDateTimeUtc());
    const QList<PriceSlot> prices = writer_.Store().Prices(source, from, before);
    writer_.CloseWhenIdle();
    return prices;
}
