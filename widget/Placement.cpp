#include "Placement.h"

#include <algorithm>
#include <cstdint>

namespace {
std::int64_t Overlap(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : std::int64_t(both.width()) * both.height();
}

// Along one axis: the least move that brings [low, low + size) inside
// [areaLow, areaLow + areaSize); a strip larger than the area keeps its
// start (the charger's name and Start) in view.
int Clamp(int low, int size, int areaLow, int areaSize)
{
    return std::max(areaLow, std::min(low, areaLow + areaSize - size));
}

// A screen whose free area is unknown (or all panel) is taken whole.
QPoint PlaceOn(const QRect& strip, const QRect& area, const QRect& geometry)
{
    const QRect free = area.isEmpty() ? geometry : area;
    return QPoint(Clamp(strip.left(), strip.width(), free.left(), free.width()),
        Clamp(strip.top(), strip.height(), free.top(), free.height()));
}

std::int64_t SquaredDistance(const QPoint& a, const QPoint& b)
{
    const std::int64_t dx = std::int64_t(a.x()) - b.x();
    const std::int64_t dy = std::int64_t(a.y()) - b.y();
    return dx * dx + dy * dy;
}
} // namespace

QPoint KeepInside(
    const QRect& strip, const QList<QRect>& screenAreas, const QList<QRect>& screenGeometries)
{
    const qsizetype screens = std::min(screenAreas.size(), screenGeometries.size());
    if (screens == 0)
        return strip.topLeft();
    qsizetype best = 0;
    std::int64_t most = 0;
    for (qsizetype i = 0; i < screens; ++i) {
        const std::int64_t overlap = Overlap(strip, screenGeometries[i]);
        if (overlap > most) {
            most = overlap;
            best = i;
        }
    }
    if (most > 0)
        return PlaceOn(strip, screenAreas[best], screenGeometries[best]);
    // On no screen: the one it reaches with the shortest move; the primary
    // when two are as near.
    QPoint nearest = PlaceOn(strip, screenAreas[0], screenGeometries[0]);
    for (qsizetype i = 1; i < screens; ++i) {
        const QPoint place = PlaceOn(strip, screenAreas[i], screenGeometries[i]);
        if (SquaredDistance(place, strip.topLeft()) < SquaredDistance(nearest, strip.topLeft()))
            nearest = place;
    }
    return nearest;
}
