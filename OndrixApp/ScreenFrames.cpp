/*
 * Converts points and rectangles between Qt's y-down desktop coordinates and a y-up frame whose
 * origin is the bottom-left corner of the primary screen. The conversions take the primary
 * geometry as an argument, except the last one, which reads it afresh and rounds to whole points.
 */
#include "OndrixApp/ScreenFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ondrix {

Point globalPointFromQt(QPointF point, const QRectF &primary)
{
    return {point.x() - primary.x(), primary.y() + primary.height() - point.y()};
}

QPointF qtPointFromGlobal(Point point, const QRectF &primary)
{
    return {point.x + primary.x(), primary.y() + primary.height() - point.y};
}

Rect globalRectFromQt(const QRectF &rect, const QRectF &primary)
{
    // The y-up origin is the lower edge, which Qt has at y + height: with a primary screen 1080
    // high at 0,0, a rectangle at y 100 and 200 high gets origin y 780.
    const Point bottomLeft =
        globalPointFromQt(QPointF(rect.x(), rect.y() + rect.height()), primary);
    return Rect(bottomLeft, Size{rect.width(), rect.height()});
}

QRectF qtRectFromGlobal(const Rect &rect, const QRectF &primary)
{
    const QPointF bottomLeft = qtPointFromGlobal(rect.origin, primary);
    return QRectF(bottomLeft.x(), bottomLeft.y() - rect.size.height, rect.size.width,
                  rect.size.height);
}

QRectF primaryScreenGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle reduces the flip to a change of sign.
    return primary ? QRectF(primary->geometry()) : QRectF();
}

namespace {

// Coordinates come from callers (a tool's point): keep them in a range whose conversion to int
// is defined. No screen is a million points wide.
int wholePoints(double value)
{
    constexpr double kLimit = 1e6;
    // Negated so that NaN, which fails this comparison, also ends here as -1000000.
    if (!(value > -kLimit))
        return int(-kLimit);
    if (!(value < kLimit))
        return int(kLimit);
    return int(std::lround(value));
}

} // namespace

QRect qtRectFromGlobal(const Rect &rect)
{
    const QRectF converted = qtRectFromGlobal(rect, primaryScreenGeometry());
    return QRect(wholePoints(converted.x()), wholePoints(converted.y()),
                 wholePoints(converted.width()), wholePoints(converted.height()));
}

} // namespace ondrix
