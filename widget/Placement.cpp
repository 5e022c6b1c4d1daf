#include "Placement.h"

#include "NativeWindow.h"

#include "base/ErrorReport.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

StripPlacement::StripPlacement(QWidget& window)
    : QObject(&window)
    , window_(window)
    , placeClock_(new QTimer(this))
    , moveClock_(new QTimer(this))
{
    placeClock_->setSingleShot(true);
    placeClock_->setInterval(0);
    // Long enough to outlast the gaps between a window manager's moves,
    // short enough that the next start finds the new place.
    moveClock_->setSingleShot(true);
    moveClock_->setInterval(300);
    ErrorReport::ConnectHandler(placeClock_, &QTimer::timeout, this, &StripPlacement::KeepOnScreen);
    ErrorReport::ConnectHandler(moveClock_, &QTimer::timeout, this, &StripPlacement::MoveSettled);
    WatchScreens();
}

void StripPlacement::KeepOnScreen()
{
    QList<QRect> areas;
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
        geometries.append(screen->geometry());
    }
    const QRect frame = window_.frameGeometry();
    const QPoint place = KeepInside(frame, areas, geometries);
    if (place != frame.topLeft())
        window_.move(window_.pos() + (place - frame.topLeft()));
}

void StripPlacement::WatchScreens()
{
    const auto watch = [this](const QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, placeClock_, qOverload<>(&QTimer::start));
        connect(
            screen, &QScreen::availableGeometryChanged, placeClock_, qOverload<>(&QTimer::start));
    };
    for (const QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](const QScreen* screen) {
        watch(screen);
        placeClock_->start();
    });
    // The list of screens is up to date once the clock fires.
    connect(qGuiApp, &QGuiApplication::screenRemoved, placeClock_, qOverload<>(&QTimer::start));
}

void StripPlacement::Press(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Labels pass their presses on to the window; only the bare background
    // drags.
    if (window_.childAt(event->position().toPoint()) != nullptr)
        return;
    dragStart_ = window_.pos();
    QWindow* handle = window_.windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        // The window manager moves us and tells nothing of the end: the
        // moves stopping, with the button up, is the end.
        systemMoving_ = true;
        moveClock_->start();
        return;
    }
    // The system will not move us: follow the mouse until release.
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - window_.pos();
    window_.grabMouse();
}

void StripPlacement::MouseMoved(QMouseEvent* event)
{
    if (dragging_)
        window_.move(event->globalPosition().toPoint() - dragOffset_);
}

void StripPlacement::Release(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (dragging_) {
        dragging_ = false;
        window_.releaseMouse();
        ErrorReport::Guard([this] { DragEnded(); });
    } else if (systemMoving_) {
        // The window manager's last move may still be on its way.
        moveClock_->start();
    }
}

void StripPlacement::WindowMoved()
{
    if (systemMoving_)
        moveClock_->start();
}

void StripPlacement::MoveSettled()
{
    // Held still, not let go: the drag goes on.
    if (NativeWindow::LeftButtonHeld()) {
        moveClock_->start();
        return;
    }
    systemMoving_ = false;
    DragEnded();
}

void StripPlacement::DragEnded()
{
    if (window_.pos() != dragStart_)
        emit Dragged();
}
