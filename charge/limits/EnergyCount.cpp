/*
 * Counts the energy added towards a target and words the figures. Each poll's text becomes a
 * number in MeterReading and goes into meter_, which decides whether it counts, waits for the next
 * reading or confirms a reset. Read turns that verdict into the baseline, the restart flags and
 * the reason for an uncounted poll. The text functions at the end keep no state.
 */
#include "EnergyCount.h"

#include "config/ChargeLimit.h"
#include "config/PlainNumber.h"

#include <QCoreApplication>
#include <QLocale>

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

// For what Tolvane words itself: the user's decimal separator.
QString LocalOneDecimal(double value)
{
    return QLocale().toString(std::max(value, 0.0), 'f', 1);
}

// The limit's words, translated as the user's language has them.
struct EnergyText {
    Q_DECLARE_TR_FUNCTIONS(EnergyText)
};

QString Minutes(long minutes)
{
    return minutes == 1 ? EnergyText::tr("1 minute") : EnergyText::tr("%1 minutes").arg(minutes);
}

QString Duration(long minutes)
{
    // Hours start at 2, so they need no singular: 119 gives "119 minutes", 150 gives "2 hours 30
    // minutes".
    if (minutes < 120)
        return Minutes(minutes);
    const QString hours = EnergyText::tr("%1 hours").arg(minutes / 60);
    return minutes % 60 == 0 ? hours : hours + u' ' + Minutes(minutes % 60);
}

} // namespace

EnergyCount::EnergyCount(double targetKwh)
    : target_(targetKwh)
{
}

EnergyCount EnergyCount::Resume(double targetKwh, const Saved& saved)
{
    EnergyCount count(targetKwh);
    count.baseline_ = saved.baseline;
    // The restored reading has no time, so a first rise over 0.1 kWh is held: after a saved 5.0, a
    // 9.0 adds nothing until a 9.05 follows, and then 4.05 counts.
    count.meter_ = MeterSteps(saved.last, saved.added);
    count.resumed_ = true;
    return count;
}

void EnergyCount::Read(QStringView energyText, std::optional<double> kw, std::optional<qint64> atMs)
{
    const std::optional<double> kwh = MeterReading(energyText);
    const std::optional<double> before = meter_.Last();
    // The exchange runs only when a number came, so polls without one leave the flag for the first
    // real reading.
    const bool first = kwh && std::exchange(resumed_, false);
    const MeterStep step = meter_.Read(MeterSample{kwh, kw, atMs});
    // With 12.0 counted, 0.2 held and 0.25 read now, Last() is 0.25 and the step 0.05, which puts
    // the baseline at 0.2.
    if (step.reset) {
        // Where the meter started again: the reading before this one.
        baseline_ = *meter_.Last() - step.addedKwh;
        // heldAfterRestart_ still speaks of the earlier, held reading here; updating it before
        // this line would clear it, and the loss would go unreported.
        missed_ = missed_ || heldAfterRestart_;
    }
    // A first reading after a restart below the last one: if the meter was
    // reset, what it counted while Tolvane was closed is lost.
    if (kwh)
        heldAfterRestart_ = first && before && meter_.Holding() && *kwh < *before;
    if (!before && meter_.Last())
        baseline_ = meter_.Last();
    // Also true when this reading confirms a held rise but is itself held: the count grew, so the
    // row of uncounted polls ends.
    if (step.counted) {
        uncounted_ = 0;
        uncountedReason_.clear();
        return;
    }
    ++uncounted_;
    if (energyText.isEmpty()) {
        uncountedReason_ = EnergyText::tr("no energy reading came");
    } else if (!kwh) {
        uncountedReason_ = EnergyText::tr("the energy reading is not a number");
    } else if (*kwh < meter_.Last().value_or(0)) {
        uncountedReason_ =
            EnergyText::tr("the meter fell from %1 to %2 kWh; the next reading tells a reset "
                           "from a bad one")
                .arg(FormatKwh(*meter_.Last()), FormatKwh(*kwh));
    } else {
        uncountedReason_ =
            EnergyText::tr("the meter rose from %1 to %2 kWh, more than the charger could have "
                           "delivered; the next reading must confirm it")
                .arg(FormatKwh(*meter_.Last()), FormatKwh(*kwh));
    }
}

double EnergyCount::Added() const
{
    return meter_.Added();
}

double EnergyCount::Left() const
{
    return Reached() ? 0.0 : target_ - Added();
}

bool EnergyCount::Reached() const
{
    return Added() >= target_ - Tolerance;
}

QString EnergyLeftText(double leftKwh)
{
    return OneDecimal(leftKwh);
}

QString EnergyLeftAccessibleName(double leftKwh)
{
    return EnergyText::tr("kWh left %1").arg(LocalOneDecimal(leftKwh));
}

QString EnergyLimitTip(
    double targetKwh, double addedKwh, std::optional<double> kilowatts, bool missedWhileClosed)
{
    QString tip = EnergyText::tr("Charging stops after %1 kWh: %2 added")
                      .arg(LocalDecimal(FormatKwh(targetKwh)), LocalOneDecimal(addedKwh));
    const double left = targetKwh - addedKwh;
    if (kilowatts && *kilowatts > 0 && left > Tolerance) {
        // At least 1, so that a nearly finished charge does not read "0 minutes"; 2 kWh at 8 kW
        // gives 15.
        const long minutes = std::max(1L, std::lround(left / *kilowatts * 60));
        tip += EnergyText::tr(", about %1 left at %2 kW")
                   .arg(Duration(minutes), LocalOneDecimal(*kilowatts));
    }
    if (missedWhileClosed)
        tip += EnergyText::tr("\nEnergy charged while Tolvane was closed could not be counted.");
    return tip;
}
