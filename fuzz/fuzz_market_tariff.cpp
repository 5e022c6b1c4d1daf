// The tariff grammar with market prices: whatever it takes reads back the
// same from the text it writes, and the price per kWh stays inside 64 bits
// for any market price, any minute of the day and any VAT, never below zero
// with the floor.

#include "config/Tariff.h"

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

void Check(const QString& text)
{
    QString why;
    const std::optional<Tariff> tariff = ParseTariff(text, &why, QLocale(QLocale::German));
    if (!tariff) {
        if (why.isEmpty())
            std::abort();
        return;
    }
    if (ParseTariff(TariffText(*tariff), nullptr, QLocale::c()) != tariff)
        std::abort();
    if (!tariff->market)
        return;
    if (tariff->vatBasisPoints < 0 || tariff->vatBasisPoints > MaxVatBasisPoints)
        std::abort();
    for (int minute : {0, 419, 420, 1439})
        for (qint64 market : {std::numeric_limits<qint64>::min(), -MaxPriceMicro, qint64(-1),
                 qint64(0), qint64(85320), std::numeric_limits<qint64>::max()})
            for (bool included : {false, true}) {
                const qint64 price = tariff->MarketMicroPerKwhAt(minute, market, included);
                if (tariff->floorAtZero && price < 0)
                    std::abort();
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256)
        return 0;
    Check(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
