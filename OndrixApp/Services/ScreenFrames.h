#pragma once
// The one place where the application's global frame meets Qt's. Our geometry (the companion,
// pointing) is in global points with y growing upwards and the origin at the primary screen's
// bottom-left corner; Qt's global coordinates grow downwards from the X root's top-left. With P
// the primary screen's geometry in Qt: x' = x − P.x, y' = P.y + P.height − y; a rectangle
// converts through its bottom edge. Plain functions; the ones without `primary` read Qt's primary
// screen and are for the GUI thread.

#include "OndrixCore/Screen/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace ondrix {

Point globalPointFromQt(QPointF point, const QRectF &primary);
QPointF qtPointFromGlobal(Point point, const QRectF &primary);
Rect globalRectFromQt(const QRectF &rect, const QRectF &primary);
QRectF qtRectFromGlobal(const Rect &rect, const QRectF &primary);

// The primary screen's geometry in Qt; the empty rectangle without screens.
QRectF primaryScreenGeometry();

// Whole-number Qt rectangle of a global one whose edges already lie on whole points.
QRect qtRectFromGlobal(const Rect &rect);

} // namespace ondrix
