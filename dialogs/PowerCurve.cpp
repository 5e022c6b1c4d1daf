/*
 * Draws a session's charging power over time from samples that each stand for one minute.
 * SetSamples stores the list and asks for a repaint; paintEvent works out the rest anew each time.
 * It drops samples without a mean, derives the two scales, then paints the grid and labels, the
 * band from minimum to maximum and the mean line over it.
 */
#include "PowerCurve.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks.
double NiceStep(double span, int count)
{
    // A span of 7 with 4 ticks gives rough 1.75 and magnitude 1, so the step is 2. The span must
    // be above 0 for the logarithm; paintEvent passes at least 1.
    const double rough = span / std::max(count, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= rough)
            return factor * magnitude;
    return 10 * magnitude;
}

// Minutes between time ticks: whole clock steps.
qint64 TimeStep(qint64 spanSeconds, int count)
{
    // An hour with 5 ticks: 10 minutes cover only 50, so the step is 15.
    for (qint64 minutes : {1, 2, 5, 10, 15, 30, 60, 120, 180, 360})
        if (minutes * 60 * count >= spanSeconds)
            return minutes * 60;
    // Longer spans keep twelve hours, even if that gives more than count ticks.
    return 720 * 60;
}

} // namespace

PowerCurve::PowerCurve(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(240, 140);
    // Qt then leaves the background alone, so paintEvent must fill the whole widget before it can
    // return.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PowerCurve::SetSamples(const QList<SampleRecord>& samples)
{
    samples_ = samples;
    update();
}

void PowerCurve::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const QColor text = palette().color(QPalette::Text);

    // Every sample kept here has a mean, so *s.meanKw below may be read without a test.
    QList<SampleRecord> shown;
    std::copy_if(samples_.cbegin(), samples_.cend(), std::back_inserter(shown),
        [](const SampleRecord& s) { return s.meanKw.has_value(); });
    if (shown.isEmpty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter, tr("No power readings for this session"));
        return;
    }

    double top = 0;
    for (const SampleRecord& s : shown)
        top = std::max(top, s.maxKw.value_or(*s.meanKw));
    const double kwStep = NiceStep(std::max(top, 1.0), 4);
    // Rounded up to a whole step, so the top grid line is the plot's edge: a peak of 7.4 has step
    // 2 and top 8. The floor of 1 kW gives a session at zero a scale too.
    top = std::ceil(std::max(top, 1.0) / kwStep) * kwStep;

    const qint64 first = shown.constFirst().utc.toSecsSinceEpoch();
    // Each sample stands for the minute it starts.
    const qint64 last = std::max(shown.constLast().utc.toSecsSinceEpoch() + 60, first + 60);

    const int left = fm.horizontalAdvance(QStringLiteral("88.8")) + 14;
    const int titleHeight = fm.height() + 4;
    const QRect plot(
        left, titleHeight + 4, width() - left - 12, height() - titleHeight - 2 * fm.height() - 16);
    if (plot.width() < 20 || plot.height() < 20)
        return;
    auto x = [&](qint64 seconds) {
        // Never divides by zero: last is at least 60 seconds after first.
        return plot.left() + double(seconds - first) * plot.width() / double(last - first);
    };
    auto y = [&](double kw) { return plot.bottom() - kw * plot.height() / top; };

    // Grid and the kW axis.
    const QColor grid = palette().color(QPalette::Mid);
    p.setPen(text);
    p.drawText(QRect(0, 0, left + 40, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, tr("kW"));
    // The extra half step keeps the top line when repeated adding of a fraction ends slightly
    // above top.
    for (double kw = 0; kw <= top + kwStep / 2; kw += kwStep) {
        const double yy = y(kw);
        p.setPen(QPen(grid, 0, kw == 0 ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(plot.left(), yy), QPointF(plot.right(), yy));
        p.setPen(text);
        p.drawText(QRectF(0, yy - fm.height() / 2.0, left - 6, fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, QLocale().toString(kw, 'g', 3));
    }

    // The time axis, on whole local clock steps.
    const qint64 step = TimeStep(last - first, std::max(2, plot.width() / 70));
    const QDateTime firstLocal = QDateTime::fromSecsSinceEpoch(first, Qt::UTC).toLocalTime();
    const qint64 offset = firstLocal.offsetFromUtc();
    // Rounds up in local time, then goes back to UTC: with a step of 15 minutes, a start at 21:07
    // local puts the first tick at 21:15.
    for (qint64 t = ((first + offset + step - 1) / step) * step - offset; t <= last; t += step) {
        const double xx = x(t);
        p.setPen(QPen(grid, 0, Qt::DotLine));
        p.drawLine(QPointF(xx, plot.top()), QPointF(xx, plot.bottom()));
        p.setPen(text);
        const QString label = QDateTime::fromSecsSinceEpoch(t, Qt::UTC)
                                  .toLocalTime()
                                  .toString(QStringLiteral("HH:mm"));
        // Centred under its tick, but never cut off by the widget's edges.
        const double half = fm.horizontalAdvance(label) / 2.0 + 1;
        const double centre = std::clamp(xx, half, width() - half);
        p.drawText(QRectF(centre - half, plot.bottom() + 4, 2 * half, fm.height()),
            Qt::AlignHCenter, label);
    }
    p.drawText(QRect(plot.left(), plot.bottom() + 6 + fm.height(), plot.width(), fm.height()),
        Qt::AlignHCenter, tr("time"));

    // Minimum to maximum behind, the mean in front; a missing minute breaks
    // the line.
    const QColor accent = palette().color(QPalette::Highlight);
    QColor band = accent;
    band.setAlpha(60);
    QPainterPath mean;
    qint64 previous = -1;
    p.save();
    // The small margin keeps the two-pixel mean line whole at 0 kW and at the top.
    p.setClipRect(plot.adjusted(0, -2, 1, 1));
    for (const SampleRecord& s : shown) {
        const qint64 t = s.utc.toSecsSinceEpoch();
        const double low = s.minKw.value_or(*s.meanKw);
        const double high = s.maxKw.value_or(*s.meanKw);
        // One pixel more at the bottom keeps the band visible where minimum and maximum are equal.
        p.fillRect(QRectF(QPointF(x(t), y(high)), QPointF(x(t + 60), y(low) + 1)), band);
        const QPointF from(x(t), y(*s.meanKw));
        const QPointF to(x(t + 60), y(*s.meanKw));
        // Exactly 60 seconds on, the line steps up or down to the new mean; any other distance
        // starts a new piece, also where a sample without a mean was dropped.
        if (previous >= 0 && t == previous + 60)
            mean.lineTo(from);
        else
            mean.moveTo(from);
        mean.lineTo(to);
        previous = t;
    }
    p.setPen(QPen(accent, 2));
    p.drawPath(mean);
    // Lifts the clip, so the frame is drawn whole and over the curve.
    p.restore();
    p.setPen(text);
    p.drawRect(plot);
}
