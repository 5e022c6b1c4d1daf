#include "PriceSlot.h"

#include <QRegularExpression>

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
