/*
 * Reduces price figures, given as text or as binary numbers, to one canonical decimal text,
 * converts that text by its unit into whole micro-units per kWh, and looks up or averages slots by
 * time. One pattern serves both normalising and converting, so its limit of nine digits on either
 * side of the point also bounds the 64-bit arithmetic. Averaging sorts its own copy first, while
 * the lookup relies on the caller having sorted.
 */
#include "PriceSlot.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Powers of ten to which a figure's unit is scaled to reach micro-units per
// kWh: 1 per MWh is 1000 micro per kWh, 1 cent per kWh is 10000.
int MicroExponent(PriceUnit unit)
{
    switch (unit) {
    case PriceUnit::PerMwh:
        return 3;
    case PriceUnit::PerKwh:
        return 6;
    case PriceUnit::CentsPerKwh:
        return 4;
    }
    return 0;
}

const QRegularExpression& Decimal()
{
    static const QRegularExpression decimal(
        QStringLiteral(R"(^(-?)([0-9]{1,9})(?:\.([0-9]{1,9}))?$)"));
    return decimal;
}

qint64 Power10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

// Rebuilds the figure from its captures so that equal numbers get equal text: "007.500" becomes
// "7.5", and "-0.00" becomes "0" because zero keeps no sign.
std::optional<QString> PriceFigure(const QString& text)
{
    const auto match = Decimal().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString integer = match.captured(2);
    while (integer.size() > 1 && integer.startsWith(u'0'))
        integer.remove(0, 1);
    QString decimals = match.captured(3);
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    QString figure = decimals.isEmpty() ? integer : integer + u'.' + decimals;
    if (!match.captured(1).isEmpty() && figure != QLatin1String("0"))
        figure.prepend(u'-');
    return figure;
}

std::optional<QString> PriceFigure(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > double(MaxPriceFigure))
        return std::nullopt;
    // The shortest text that reads back as the same double is what the feed
    // wrote, for every figure of up to 15 digits.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The sum 0.1 + 0.2 reads 0.30000000000000004, too long for the pattern; rounded it is
    // "0.300000000", which the text overload trims to "0.3".
    if (text.contains(u'.') && text.size() - text.indexOf(u'.') - 1 > 9) {
        // Binary noise beyond nine decimals: keep nine, rounded.
        text = QString::number(value, 'f', 9);
    }
    return PriceFigure(text);
}

std::optional<qint64> PriceSlot::MicroPerKwh() const
{
    const auto match = Decimal().match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const QString decimals = match.captured(3);
    // At most 18 digits: fits, and so does the scaling by at most 10^6.
    const qint64 digits = (match.captured(2) + decimals).toLongLong();
    // The digits were read without their point, so the decimals count against the unit's exponent.
    // "85.32" per MWh gives 8532 and a shift of 3 - 2 = 1, hence 85320; "0.12345" gives a shift of
    // -2 and (12345 + 50) / 100 = 123.
    const int shift = MicroExponent(unit) - int(decimals.size());
    qint64 micro = 0;
    if (shift >= 0) {
        micro = digits * Power10(shift);
    } else {
        const qint64 divisor = Power10(-shift);
        micro = (digits + divisor / 2) / divisor;
    }
    return match.captured(1).isEmpty() ? micro : -micro;
}

QString PriceUnitWord(PriceUnit unit)
{
    switch (unit) {
    case PriceUnit::PerMwh:
        return QStringLiteral("MWh");
    case PriceUnit::PerKwh:
        return QStringLiteral("kWh");
    case PriceUnit::CentsPerKwh:
        return QStringLiteral("cent");
    }
    return {};
}

std::optional<PriceUnit> PriceUnitFromWord(const QString& word)
{
    for (PriceUnit unit : {PriceUnit::PerMwh, PriceUnit::PerKwh, PriceUnit::CentsPerKwh})
        if (word.compare(PriceUnitWord(unit), Qt::CaseInsensitive) == 0)
            return unit;
    return std::nullopt;
}

void SortByStart(QList<PriceSlot>& prices)
{
    std::stable_sort(prices.begin(), prices.end(),
        [](const PriceSlot& a, const PriceSlot& b) { return a.start < b.start; });
}

const PriceSlot* SlotAt(const QList<PriceSlot>& sorted, const QDateTime& utc)
{
    // Finds the first slot starting after utc; the one before it is the last to start at or before
    // utc. That slot alone is checked against its end, so a time in a gap gives null. The pointer
    // returned refers into sorted.
    const auto after = std::upper_bound(sorted.cbegin(), sorted.cend(), utc,
        [](const QDateTime& at, const PriceSlot& slot) { return at < slot.start; });
    if (after == sorted.cbegin())
        return nullptr;
    const PriceSlot& slot = *std::prev(after);
    return utc < slot.end ? &slot : nullptr;
}

QList<PriceSlot> HourlyMeans(QList<PriceSlot> prices)
{
    SortByStart(prices);
    QList<PriceSlot> hours;
    constexpr qint64 Hour = 3600;
    for (qsizetype i = 0; i < prices.size();) {
        const qint64 hour = prices[i].start.toSecsSinceEpoch() / Hour * Hour;
        const PriceSlot& first = prices[i];
        qint64 covered = hour; // up to where the hour is priced without a gap
        qint64 sum = 0;
        qint64 count = 0;
        bool whole = true;
        for (; i < prices.size() && prices[i].start.toSecsSinceEpoch() < hour + Hour; ++i) {
            const PriceSlot& slot = prices[i];
            const std::optional<qint64> micro = slot.MicroPerKwh();
            // A slot must begin where the last accepted one ended, which catches gaps, overlaps
            // and duplicates alike: after 10:00 to 10:15, a start at 10:30 spoils the hour.
            if (!micro || slot.start.toSecsSinceEpoch() != covered ||
                slot.end.toSecsSinceEpoch() > hour + Hour || slot.currency != first.currency ||
                slot.vatIncluded != first.vatIncluded) {
                whole = false;
                // Keeps consuming the spoiled hour's slots, so that the outer loop resumes at the
                // next hour.
                continue;
            }
            covered = slot.end.toSecsSinceEpoch();
            sum += *micro;
            ++count;
        }
        if (!whole || covered != hour + Hour)
            continue;
        // Offsets truncating division: a sum of 5 over 2 slots gives 6 / 2 = 3, and -5 gives -6 /
        // 2 = -3. count is above zero, as covered moves only with an accepted slot.
        const qint64 mean = (sum >= 0 ? sum + count / 2 : sum - count / 2) / count;
        // The sign is written apart because -85320 / 1000000 is 0 and would lose it.
        const QString figure = QStringLiteral("%1%2.%3")
                                   .arg(mean < 0 ? QStringLiteral("-") : QString())
                                   .arg(std::abs(mean) / 1000000)
                                   .arg(std::abs(mean) % 1000000, 6, 10, QLatin1Char('0'));
        hours.append({QDateTime::fromSecsSinceEpoch(hour, QTimeZone::utc()),
            QDateTime::fromSecsSinceEpoch(hour + Hour, QTimeZone::utc()),
            PriceFigure(figure).value_or(figure), first.currency, first.vatIncluded,
            PriceUnit::PerKwh});
    }
    return hours;
}
