#include "OndrixApp/Views/Chat/VisualEffectBackground.h"

#include <QPainter>
#include <QPainterPath>

namespace ondrix {

namespace {

struct Look
{
    double opacity;
    double cornerRadius;
    double edgeOpacity; // of the text colour
};

Look lookOf(VisualEffectMaterial material)
{
    switch (material) {
    case VisualEffectMaterial::popover:
        break;
    }
    // Opaque enough that text stays readable over any window behind it; the ask panel's view
    // rounds its corners by 16 and outlines them faintly in the text colour.
    return {0.94, 16.0, 0.10};
}

} // namespace

VisualEffectBackground::VisualEffectBackground(VisualEffectMaterial material, QWidget *parent)
    : QWidget(parent), m_material(material)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
}

void VisualEffectBackground::setMaterial(VisualEffectMaterial material)
{
    m_material = material;
    update();
}

void VisualEffectBackground::paintEvent(QPaintEvent *)
{
    const Look look = lookOf(m_material);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(float(look.opacity));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(float(look.edgeOpacity));
    QPainterPath shape;
    // Half a pixel in, so the one-pixel edge falls on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look.cornerRadius,
                         look.cornerRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1.0));
    painter.drawPath(shape);
}

} // namespace ondrix
