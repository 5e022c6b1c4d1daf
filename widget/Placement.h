#pragma once

#include <QList>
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
