/*
 * Paints the widget as one antialiased rounded rectangle, working out the colour afresh at each
 * paint.
 */
#include "OndrixApp/Views/RoundedFill.h"

#include <QPainter>
#include <QPainterPath>

namespace ondrix {

RoundedFill::RoundedFill(qreal radius, QPalette::ColorRole role, qreal opacity, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_role(role), m_opacity(opacity)
{}

QColor RoundedFill::fillColour() const
{
    QColor colour = palette().color(m_role);
    // Replaces the palette colour's own alpha instead of multiplying it: 0.5 gives half opacity
    // whatever the role held.
    colour.setAlphaF(float(m_opacity));
    return colour;
}

void RoundedFill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, fillColour());
}

} // namespace ondrix
