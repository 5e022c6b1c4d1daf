#include "MeterReading.h"

#include "config/PlainNumber.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Readings come rounded to the meter's last digit, and a digit may tick
// over between two polls at any power: no rise this small is held.
constexpr double SlackKwh = 0.1;
// Twice what the reported power delivers in the time between: ramps, a
// power reading a poll behind, rounding.
constexpr double PowerMargin = 2.0;
// When no power was reported: more than any charger delivers.
constexpr double FastestKw = 400.0;
constexpr double MsPerHour = 3'600'000.0;

} // namespace

std::optional<double> MeterReading(QStringView text)
{
    // A comma costs a copy; a point, the usual case, none.
    QString withPoint;
    if (text.contains(u',')) {
        withPoint = text.toString().replace(u',', u'.');
        text = withPoint;
    }
    if (!IsPlainDecimal(text))
        return std::nullopt;
    const double value = text.toDouble();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

MeterSteps::MeterSteps(std::optional<double> last, double added)
    : added_(added)
{
    if (last)
        last_ = Point{*last, std::nullopt, std::nullopt};
}

std::optional<double> MeterSteps::Last() const
{
    return last_ ? std::optional(last_->kwh) : std::nullopt;
}

bool MeterSteps::Plausible(const Point& from, const Point& to) const
{
    const double rise = to.kwh - from.kwh;
    if (rise <= SlackKwh)
        return true;
    // After a restart nobody knows how long the meter ran.
    if (!from.atMs || !to.atMs)
        return false;
    double kw = FastestKw;
    if (from.kw || to.kw)
        kw = std::max(from.kw.value_or(0), to.kw.value_or(0));
    const double hours = double(std::max<qint64>(*to.atMs - *from.atMs, 0)) / MsPerHour;
    return rise <= SlackKwh + PowerMargin * kw * hours;
}

MeterStep MeterSteps::Read(const MeterSample& sample)
{
    MeterStep step;
    if (!sample.kwh)
        return step;
    const Point now{*sample.kwh, sample.kw, sample.atMs};
    if (!last_) {
        last_ = now;
        step.counted = true;
        return step;
    }
    if (const std::optional<Point> held = std::exchange(held_, std::nullopt)) {
        if (held->kwh < last_->kwh) {
            // Back at the old level, or lower still: the low one was bad.
            if (now.kwh < last_->kwh && now.kwh >= held->kwh) {
                last_ = held;
                step.reset = true;
                step.counted = true;
            } else {
                step.glitch = true;
            }
        } else if (now.kwh >= held->kwh) {
            step.addedKwh += held->kwh - last_->kwh;
            step.counted = true;
            last_ = held;
        } else {
            step.glitch = true;
        }
    }
    if (now.kwh < last_->kwh || !Plausible(*last_, now)) {
        held_ = now;
        added_ += step.addedKwh;
        return step;
    }
    step.addedKwh += now.kwh - last_->kwh;
    step.counted = true;
    last_ = now;
    added_ += step.addedKwh;
    return step;
}
