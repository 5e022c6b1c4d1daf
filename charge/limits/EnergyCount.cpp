#include "EnergyCount.h"

#include "config/PlainNumber.h"

#include "config/ChargeLimit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Readings come with two decimals at most; their differences carry binary
// rounding (1.28 - 1.23 is just below 0.05), which must not keep a limit
// from being reached.
constexpr double Tolerance = 1e-6;

QString OneDecimal(double value)
{
    return QString::number(std::max(value, 0.0), 'f', 1);
}

QString Minutes(long minutes)
{
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

QString Duration(long minutes)
{
    if (minutes < 120)
        return Minutes(minutes);
    const QString hours = QStringLiteral("%1 hours").arg(minutes / 60);
    return minutes % 60 == 0 ? hours : hours + u' ' + Minutes(minutes % 60);
}

} // namespace

std::optional<double> MeterReading(QStringView text)
{
    if (!IsPlainDecimal(text))
        return std::nullopt;
    return text.toDouble();
}

EnergyCount::EnergyCount(double targetKwh)
    : target_(targetKwh)
{
}

EnergyCount EnergyCount::Resume(double targetKwh, const Saved& saved)
{
    EnergyCount count(targetKwh);
    count.baseline_ = saved.baseline;
    count.last_ = saved.last;
    count.added_ = saved.added;
    count.resumed_ = true;
    return count;
}

void EnergyCount::Read(std::optional<double> kwh)
{
    if (!kwh)
        return;
    const bool first = std::exchange(resumed_, false);
    if (last_ && *kwh >= *last_) {
        added_ += *kwh - *last_;
    } else {
        if (last_ && first)
            missed_ = true;
        baseline_ = kwh;
    }
    last_ = kwh;
}

double EnergyCount::Left() const
{
    return Reached() ? 0.0 : target_ - added_;
}

bool EnergyCount::Reached() const
{
    return added_ >= target_ - Tolerance;
}

QString EnergyLeftText(double leftKwh)
{
    return OneDecimal(leftKwh);
}

QString EnergyLeftAccessibleName(double leftKwh)
{
    return QStringLiteral("kWh left %1").arg(OneDecimal(leftKwh));
}

QString EnergyLimitTip(
    double targetKwh, double addedKwh, std::optional<double> kilowatts, bool missedWhileClosed)
{
    QString tip = QStringLiteral("Charging stops after %1 kWh: %2 added")
                      .arg(FormatKwh(targetKwh), OneDecimal(addedKwh));
    const double left = targetKwh - addedKwh;
    if (kilowatts && *kilowatts > 0 && left > Tolerance) {
        const long minutes = std::max(1L, std::lround(left / *kilowatts * 60));
        tip += QStringLiteral(", about %1 left at %2 kW")
                   .arg(Duration(minutes), OneDecimal(*kilowatts));
    }
    if (missedWhileClosed)
        tip += QStringLiteral("\nEnergy charged while Tolvane was closed could not be counted.");
    return tip;
}
