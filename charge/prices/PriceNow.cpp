/*
 * Builds the tooltip text for the market price at an instant, together with the next instant at
 * which that text may change. One pass over the known prices finds the one in force, the cheapest
 * in the coming window and the end of the last one already over, while each boundary it meets may
 * pull the renewal time closer. The text is then chosen from these three results. Comparisons are
 * made on instants; local time serves only for calendar days and display.
 */
#include "PriceNow.h"

#include "base/ClockText.h"
#include "charge/plan/MarketPlan.h"
#include "config/PlainNumber.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Prices per kWh are read at a glance: to the cent, as costs are.
QString PerKwhText(qint64 micro)
{
    return LocalDecimal(MoneyText(Nanos(micro) * 1000));
}

// The texts are marked where they are used, in this context.
QString Tr(const char* text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds
    // nothing and the untranslated text is shown.
    return QCoreApplication::translate("PriceTip", text);
}

QDateTime NextLocalMidnight(const QDateTime& utc)
{
    const QDateTime local = utc.toLocalTime();
    // Goes by calendar date instead of adding 24 hours, so a day of 23 or 25 hours still ends at
    // its own midnight.
    return QDateTime(local.date().addDays(1), QTime(0, 0)).toUTC();
}

} // namespace

PriceTip MarketPriceTip(
    const QList<PriceSlot>& feed, const QList<DatedTariff>& tariffs, const QDateTime& now)
{
    const QDateTime at = now.toUTC();
    PriceTip tip;
    tip.renewAt = NextLocalMidnight(at);
    const DatedTariff* dated = TariffOn(tariffs, at.toLocalTime().date());
    if (!dated || !dated->tariff.market)
        return tip;
    const QList<MarketPrice> known = MarketPricesOf(feed, tariffs).known;
    const QDateTime horizon = at.addSecs(CheapWindowSecs);
    const auto sooner = [&](const QDateTime& moment) {
        // Strictly later than now: a boundary at this very instant is already in the text, and
        // taking it would make the renewal due at once.
        if (moment > at && moment < tip.renewAt)
            tip.renewAt = moment;
    };
    const MarketPrice* current = nullptr;
    const MarketPrice* cheapest = nullptr;
    QDateTime lastEnd; // the end of the last price before now
    for (const MarketPrice& price : known) {
        sooner(price.from);
        sooner(price.to);
        // A price starting at 18:00 tomorrow becomes a candidate for the cheapest at 18:00 today.
        sooner(price.from.addSecs(-CheapWindowSecs));
        if (price.to <= at) {
            lastEnd = price.to;
            continue;
        }
        if (price.from <= at)
            current = &price;
        // The price in force qualifies too, so `cheapest` is set whenever `current` is. A later
        // price of equal cost does not replace the one already found.
        if (price.from <= horizon && (!cheapest || price.microPerKwh < cheapest->microPerKwh))
            cheapest = &price;
    }
    if (!current) {
        tip.text = lastEnd.isValid()
            ? Tr(QT_TRANSLATE_NOOP("PriceTip", "No market prices since %1"))
                  .arg(lastEnd.toLocalTime().date() == at.toLocalTime().date()
                          ? LocalClockText(lastEnd)
                          : QLocale().toString(lastEnd.toLocalTime().date(), QLocale::ShortFormat) +
                              u' ' + LocalClockText(lastEnd))
            : Tr(QT_TRANSLATE_NOOP("PriceTip", "No market prices known"));
        return tip;
    }
    const QString& currency = dated->tariff.currency;
    tip.text = Tr(QT_TRANSLATE_NOOP("PriceTip", "Now %1 %2/kWh"))
                   .arg(PerKwhText(current->microPerKwh), currency);
    if (cheapest != current) {
        tip.text += Tr(QT_TRANSLATE_NOOP("PriceTip", "; cheapest from %1, %2"))
                        .arg(LocalClockText(cheapest->from), PerKwhText(cheapest->microPerKwh));
        return tip;
    }
    // The price now is the cheapest: until when, when a dearer one is known.
    QDateTime until = current->to;
    // Extends the end over prices that follow without a gap at the same cost: 02:00-02:15 and
    // 02:15-02:30 at 0.18, then 0.20, give 02:30. If the list runs out first, no end is named,
    // since no dearer price is known.
    for (qsizetype i = current - known.data() + 1; i < known.size(); ++i) {
        if (known[i].from != until || known[i].microPerKwh != current->microPerKwh) {
            if (until < horizon)
                tip.text += Tr(QT_TRANSLATE_NOOP("PriceTip", "; the cheapest until %1"))
                                .arg(LocalClockText(until));
            break;
        }
        until = known[i].to;
    }
    return tip;
}
