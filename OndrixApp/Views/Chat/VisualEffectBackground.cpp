#include "OndrixApp/Views/Chat/VisualEffectBackground.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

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
    setAutoFillBackground(false);
}

void VisualEffectBackground::setMaterial(VisualEffectMaterial material)
{
    if (material == m_material)
        return;
    m_material = material;
    m_picture = QImage();
    update();
}

void VisualEffectBackground::setKeepsPicture(bool keeps)
{
    m_keepsPicture = keeps;
    if (!keeps)
        m_picture = QImage();
}

const QImage &VisualEffectBackground::picture() const
{
    const double scale = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    if (m_picture.size() == pixels && m_picture.devicePixelRatio() == scale)
        return m_picture;
    // The old picture goes before the new one is made: never two of the panel's size at once.
    m_picture = QImage();
    m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(scale);
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    drawShape(painter);
    return m_picture;
}

void VisualEffectBackground::drawShape(QPainter &painter) const
{
    const Look look = lookOf(m_material);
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
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void VisualEffectBackground::drawUnder(QPainter &painter, const QWidget &widget,
                                       const QRect &rect) const
{
    // Both in the window's coordinates: the widget need not lie inside the backdrop's tree.
    const QPoint offset = widget.mapTo(widget.window(), QPoint()) - mapTo(window(), QPoint());
    const QRect within = rect & this->rect().translated(-offset);
    if (!m_keepsPicture) {
        // What the picture would hold there: the shape over nothing, drawn where it lies.
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!within.isEmpty()) {
            painter.translate(-offset);
            drawShape(painter);
        }
        painter.restore();
        return;
    }
    const QImage &backdrop = picture();
    const double scale = backdrop.devicePixelRatio();
    const QRect source = within.translated(offset);
    painter.save();
    // One rectangle at a time: a copy clipped to a rectangle is a plain copy of memory, where a
    // clip of many rectangles would go through the raster engine's spans.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Outside the backdrop there is nothing: what the widget shows there is transparent.
    if (within != rect)
        painter.fillRect(rect, Qt::transparent);
    if (!within.isEmpty())
        painter.drawImage(QPointF(within.topLeft()), backdrop,
                          QRectF(source.x() * scale, source.y() * scale, source.width() * scale,
                                 source.height() * scale));
    painter.restore();
}

void VisualEffectBackground::drawUnder(QPainter &painter, const QWidget &widget,
                                       const QRegion &region) const
{
    for (const QRect &rect : region)
        drawUnder(painter, widget, rect);
}

void VisualEffectBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawUnder(painter, *this, event->region());
}

void VisualEffectBackground::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_picture = QImage();
        update();
    }
}

} // namespace ondrix
