#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

// Where the strip goes so that all of it shows: inside the free area (what
// panels leave) of the screen that holds most of it, or, when it is on no
// screen at all, of the screen it reaches with the shortest move (the
// primary when two are as near); moved the least distance that
// takes. `screenAreas` and `screenGeometries` list the screens in the same
// order, the primary first. Returns the strip's new top-left corner.
QPoint KeepInside(
    const QRect& strip, const QList<QRect>& screenAreas, const QList<QRect>& screenGeometries);

class QMouseEvent;
class QTimer;
class QWidget;

// Keeps the strip on screen as screens come, go and change, and moves it
// with the left mouse button held on its bare background: by the window
// manager where it will, else by following the mouse.
class StripPlacement : public QObject {
    Q_OBJECT
public:
    // Watches the screens from now on; `window` outlives us.
    explicit StripPlacement(QWidget& window);

    // Moves the window inside the free area of the screen that holds most
    // of it (see KeepInside).
    void KeepOnScreen();

    // The window's own mouse and move events.
    void Press(QMouseEvent* event);
    void MouseMoved(QMouseEvent* event);
    void Release(QMouseEvent* event);
    void WindowMoved();

signals:
    // A drag ended with the window somewhere new.
    void Dragged();

private:
    void WatchScreens();
    void MoveSettled();
    void DragEnded();

    QWidget& window_;
    QTimer* placeClock_; // gathers a burst of screen changes into one placement
    QTimer* moveClock_; // notices the end of a move the window manager runs
    bool dragging_ = false; // our own drag, following the mouse
    bool systemMoving_ = false; // a drag the window manager runs
    QPoint dragOffset_;
    QPoint dragStart_;
};
