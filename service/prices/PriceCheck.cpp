/*
 * Cuts one local day out of a list of prices and tells whether the slots make up that day. Both
 * steps take the day's bounds from DayStartUtc, so a day of 23 or 25 hours needs no case of its
 * own. The checks return a translated reason at the first fault they meet, or nullopt; they sort
 * copies, so callers may pass slots in any order.
 */
#include "PriceCheck.h"

#include "service/prices/PriceSource.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

struct PriceCheckText {
    Q_DECLARE_TR_FUNCTIONS(PriceCheckText)
};

} // namespace

QList<PriceSlot> SlotsOfDay(const QList<PriceSlot>& prices, QDate day, const QTimeZone& zone)
{
    const QDateTime start = DayStartUtc(day, zone);
    const QDateTime end = DayStartUtc(day.addDays(1), zone);
    QList<PriceSlot> of;
    // The end is excluded: a slot that starts at the next day's first instant belongs to that day.
    // One that starts before midnight and runs past it is kept whole.
    for (const PriceSlot& slot : prices)
        if (slot.start >= start && slot.start < end)
            of << slot;
    return of;
}

std::optional<QString> CheckPriceDay(
    const QList<PriceSlot>& given, QDate day, const QTimeZone& zone)
{
    const QString date = day.toString(Qt::ISODate);
    if (given.isEmpty())
        return PriceCheckText::tr("There are no prices for %1.").arg(date);
    QList<PriceSlot> prices = given;
    SortByStart(prices);
    // The earliest slot sets the length that the loop below holds the others to; first() needs the
    // empty check above.
    const qint64 length = prices.first().start.secsTo(prices.first().end);
    if (length != 15 * 60 && length != 30 * 60 && length != 60 * 60)
        return PriceCheckText::tr("The prices for %1 hold for %2 minutes each; 15, 30 or 60 "
                                  "are taken.")
            .arg(date)
            .arg(length / 60);
    const QDateTime dayStart = DayStartUtc(day, zone);
    const QDateTime dayEnd = DayStartUtc(day.addDays(1), zone);
    const qint64 hours = dayStart.secsTo(dayEnd) / 3600;
    // Counted in elapsed seconds: a 23-hour day has 82800 and so 92 quarter hours, a 25-hour day
    // 100.
    const qint64 expected = dayStart.secsTo(dayEnd) / length;
    if (prices.first().start != dayStart || prices.last().end != dayEnd)
        return PriceCheckText::tr("The prices do not cover all of %1.").arg(date);
    for (qsizetype i = 0; i < prices.size(); ++i) {
        const PriceSlot& slot = prices[i];
        if (slot.start.secsTo(slot.end) != length)
            return PriceCheckText::tr("The prices for %1 hold for different lengths of time.")
                .arg(date);
        // Only neighbours are compared, which relies on the sort. A slot given twice is caught
        // here too, as the first copy ends after the second starts.
        if (i > 0 && prices[i - 1].end > slot.start)
            return PriceCheckText::tr("Two prices for %1 overlap at %2.")
                .arg(date, slot.start.toTimeZone(zone).toString(QStringLiteral("HH:mm")));
        if (i > 0 && prices[i - 1].end < slot.start)
            return PriceCheckText::tr("The prices for %1 have a gap at %2.")
                .arg(date, prices[i - 1].end.toTimeZone(zone).toString(QStringLiteral("HH:mm")));
        if (!slot.MicroPerKwh())
            return PriceCheckText::tr("A price for %1 is no number.").arg(date);
        if (slot.currency != prices.first().currency || slot.unit != prices.first().unit ||
            slot.vatIncluded != prices.first().vatIncluded)
            return PriceCheckText::tr("The prices for %1 mix currencies, units or VAT.").arg(date);
    }
    if (prices.size() != expected)
        return PriceCheckText::tr("%1 has %2 hours and so %3 prices, not %4.")
            .arg(date)
            .arg(hours)
            .arg(expected)
            .arg(prices.size());
    return std::nullopt;
}

std::optional<QString> CheckNotRepeated(
    const QList<PriceSlot>& day, const QList<PriceSlot>& dayBefore)
{
    if (day.isEmpty() || day.size() != dayBefore.size())
        return std::nullopt;
    auto sorted = [](QList<PriceSlot> prices) {
        SortByStart(prices);
        return prices;
    };
    // Paired by rank and not by time, as the two days' starts differ. A single differing figure or
    // currency is enough to pass the day.
    const QList<PriceSlot> a = sorted(day);
    const QList<PriceSlot> b = sorted(dayBefore);
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].MicroPerKwh() != b[i].MicroPerKwh() || a[i].currency != b[i].currency)
            return std::nullopt;
    return PriceCheckText::tr("The new prices repeat the day before's figure for figure: the "
                              "server likely gave the same day twice.");
}
