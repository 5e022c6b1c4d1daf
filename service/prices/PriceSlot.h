#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a feed's figure is a price of.
enum class PriceUnit {
    PerMwh, // currency units per MWh (exchanges)
    PerKwh, // currency units per kWh
    CentsPerKwh, // hundredths of the currency per kWh (pence, öre, cents)
};

// One price of a market feed for [start, end), both UTC. The figure is kept
// as the feed wrote it, so what is stored and compared later is exactly
// what was received; MicroPerKwh turns it into the tariff's money.
struct PriceSlot {
    QDateTime start;
    QDateTime end;
    QString value; // a plain decimal: "85.32", "-0.01"
    QString currency; // ISO 4217 code
    bool vatIncluded = false;
    PriceUnit unit = PriceUnit::PerMwh;

    // Micro-units of the currency per kWh, rounded once to the nearest,
    // half away from zero; nullopt when value is no plain decimal.
    std::optional<qint64> MicroPerKwh() const;

    bool operator==(const PriceSlot&) const = default;
};

// Orders prices by their start, keeping the order of equal starts.
void SortByStart(QList<PriceSlot>& prices);

// The price that holds at utc among prices sorted by start, or null.
const PriceSlot* SlotAt(const QList<PriceSlot>& sorted, const QDateTime& utc);

// Each clock hour (UTC) the prices cover whole, in one currency and VAT
// rule, as one price per kWh: the mean of its slots' prices per kWh in
// micro-units, rounded half away from zero. An hour not covered whole is
// left out: its price is not known yet. Sorted by start.
QList<PriceSlot> HourlyMeans(QList<PriceSlot> prices);

// The largest figure a feed may give, in any unit: far above any real
// price, low enough that every conversion stays inside 64 bits.
inline constexpr qint64 MaxPriceFigure = 999'999'999;

// The plain decimal a figure reads as ("-12.5"), or nullopt when it is none:
// not finite, or more than MaxPriceFigure, or more than nine decimals.
std::optional<QString> PriceFigure(double value);
std::optional<QString> PriceFigure(const QString& text);

// "MWh", "kWh", "cent": the word the source text and the store use.
QString PriceUnitWord(PriceUnit unit);
std::optional<PriceUnit> PriceUnitFromWord(const QString& word);
