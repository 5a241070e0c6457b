#include "OndrixApp/Services/ScreenFrames.h"

#include "Platform/GlobalFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ondrix {

namespace {

Rect fromQt(const QRectF &rect)
{
    return Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

QRectF toQt(const Rect &rect)
{
    return QRectF(rect.minX(), rect.minY(), rect.size.width, rect.size.height);
}

} // namespace

// Points convert as empty rectangles, so the one frame conversion serves both.
Point globalPointFromQt(QPointF point, const QRectF &primary)
{
    return yUpFromYDown(Rect(point.x(), point.y(), 0, 0), fromQt(primary)).origin;
}

QPointF qtPointFromGlobal(Point point, const QRectF &primary)
{
    const Rect converted = yDownFromYUp(Rect(point, Size{0, 0}), fromQt(primary));
    return {converted.minX(), converted.minY()};
}

Rect globalRectFromQt(const QRectF &rect, const QRectF &primary)
{
    return yUpFromYDown(fromQt(rect), fromQt(primary));
}

QRectF qtRectFromGlobal(const Rect &rect, const QRectF &primary)
{
    return toQt(yDownFromYUp(rect, fromQt(primary)));
}

QRectF primaryScreenGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

namespace {

// Coordinates come from callers (a tool's point): keep them in a range whose conversion to int
// is defined. No screen is a million points wide.
int wholePoints(double value)
{
    constexpr double kLimit = 1e6;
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
