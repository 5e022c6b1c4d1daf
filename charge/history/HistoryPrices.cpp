// The history's market prices and their feeds, apart from the sessions.
#include "ChargeHistory.h"
#include "HistoryStore.h"

#include <QFileInfo>

bool ChargeHistory::SetPriceFeed(const QDate& from, const QString& source, QString* problem)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Someone waits for this: the check at start cannot wait for its turn.
    CheckNow();
    if (!EnsureStore(now) || !store_->AddPriceFeed(from, source, now)) {
        if (problem)
            *problem = tr("The price feed could not be kept in %1: %2.")
                           .arg(store_->Path(), store_->Error());
        return false;
    }
    CloseWhenIdle();
    return true;
}

QList<DatedPriceFeed> ChargeHistory::PriceFeeds()
{
    if (!QFileInfo::exists(store_->Path()))
        return {};
    CheckNow();
    if (!failing_)
        EnsureStore(QDateTime::currentDateTimeUtc());
    const QList<DatedPriceFeed> feeds = store_->PriceFeeds();
    CloseWhenIdle();
    return feeds;
}

bool ChargeHistory::KeepPrices(const QString& source, const QList<PriceSlot>& prices,
    const QDateTime& fetchedUtc, QString* problem)
{
    CheckNow();
    if (!EnsureStore(fetchedUtc) || !store_->KeepPrices(source, prices, fetchedUtc)) {
        if (problem)
            *problem =
                tr("The prices could not be kept in %1: %2.").arg(store_->Path(), store_->Error());
        return false;
    }
    CloseWhenIdle();
    return true;
}

QList<PriceSlot> ChargeHistory::Prices(
    const QString& source, const QDateTime& from, const QDateTime& before)
{
    if (!QFileInfo::exists(store_->Path()))
        return {};
    CheckNow();
    if (!failing_)
        EnsureStore(QDateTime::currentDateTimeUtc());
    const QList<PriceSlot> prices = store_->Prices(source, from, before);
    CloseWhenIdle();
    return prices;
}
