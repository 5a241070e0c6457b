/*
 * Draws a pulsing highlight in a tint: either a ring that grows and fades around a steady dot, or
 * a rounded box whose opacity swells and ebbs. The pulse is computed from the clock on demand, so
 * painting and the painted region derive the same shape from it without storing animation state.
 * Being shown starts the per-frame repaints and being hidden stops them.
 */
#include "OndrixApp/Views/Companion/HighlightView.h"

#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/CompanionAnimation.h"
#include "OndrixApp/Views/FrameTimer.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ondrix {

using namespace companion;

namespace {

constexpr double kLineWidth = 3;
constexpr double kDotDiameter = 14;
constexpr double kBoxCornerRadius = 8;

QRegion ellipseRegion(QPointF centre, double radius)
{
    const int r = int(std::ceil(radius));
    return QRegion(
        QRect(int(std::lround(centre.x())) - r, int(std::lround(centre.y())) - r, 2 * r, 2 * r),
        QRegion::Ellipse);
}

QRegion roundedRegion(const QRectF &rect, double radius)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

// The pulse counts from construction, not from showing, so hiding and showing again does not
// restart it.
HighlightView::HighlightView(bool isRing, QColor tint, const GuiTime &time, QWidget *parent)
    : QWidget(parent), m_isRing(isRing), m_tint(std::move(tint)), m_time(time),
      m_startedAt(time.now())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double HighlightView::pulse() const
{
    // Once a second, easing out: the ring starts over, the box comes back.
    return easeOutCurve().valueForProgress(
        repeatingProgress(m_time.now() - m_startedAt, 1.0, !m_isRing));
}

double HighlightView::ringRadius() const
{
    // In a 100 × 100 view the radius runs from 25 to 50; at 50 the outer half of the stroke falls
    // outside the widget and is clipped.
    return std::min(width(), height()) / 2.0 * lerp(0.5, 1.0, pulse());
}

QRegion HighlightView::paintedRegion() const
{
    const QPointF centre = QRectF(rect()).center();
    if (m_isRing) {
        // One pixel of slack on each side of the stroke: at radius 25 it covers 23.5 to 26.5, and
        // the band, with radii rounded up, 23 to 28.
        const double radius = ringRadius();
        QRegion band = ellipseRegion(centre, radius + kLineWidth / 2 + 1) -
                       ellipseRegion(centre, std::max(0.0, radius - kLineWidth / 2 - 1));
        return (band + ellipseRegion(centre, kDotDiameter / 2)) & rect();
    }
    const QRectF box = QRectF(rect());
    const double inset = kLineWidth / 2 + 1;
    return (roundedRegion(box.adjusted(-2, -2, 2, 2), kBoxCornerRadius + 2) -
            roundedRegion(box.adjusted(inset, inset, -inset, -inset), kBoxCornerRadius - inset)) &
           rect();
}

HighlightView::~HighlightView()
{
    // The frame callback captures this, so it must not outlive the view, even one destroyed while
    // shown.
    FrameTimer::unsubscribe(this);
}

void HighlightView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FrameTimer::subscribe(this, [this] {
        // Only the ring's region moves with the pulse; the box's depends on its size alone.
        if (m_isRing)
            emit paintedRegionChanged();
        update();
    });
}

void HighlightView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FrameTimer::unsubscribe(this);
}

void HighlightView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double progress = pulse();
    const QRectF bounds = QRectF(rect());
    const QPointF centre = bounds.center();

    if (m_isRing) {
        const double radius = ringRadius();
        painter.setOpacity(lerp(1.0, 0.2, progress));
        painter.setPen(QPen(m_tint, kLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
        // Opacity multiplies the colour's own alpha, so without this reset the dot would fade
        // along with the ring.
        painter.setOpacity(1);
        QColor dot = m_tint;
        dot.setAlphaF(m_tint.alphaF() * 0.25f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(centre, kDotDiameter / 2, kDotDiameter / 2);
        return;
    }

    painter.setOpacity(lerp(1.0, 0.55, progress));
    QPainterPath shape;
    shape.addRoundedRect(bounds, kBoxCornerRadius, kBoxCornerRadius);
    QColor fill = m_tint;
    fill.setAlphaF(m_tint.alphaF() * 0.08f);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(m_tint, kLineWidth));
}

} // namespace ondrix
