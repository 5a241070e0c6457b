#pragma once
// The translucent backdrop a floating panel's content draws behind itself: a rounded fill of the
// window colour that lets what lies behind the panel show through a little (blended where a
// compositing manager runs). It can hold the content's regions; it takes no clicks itself, so a
// press on it goes on to what holds it (the ask panel moves by its background). GUI thread only.
//
// The backdrop is drawn once per size and palette into a picture that every repaint copies from:
// a fill of the whole shape is costly (Qt's raster engine spreads large antialiased fills over
// its thread pool). A region that repaints often (a transcript that streams) can be made opaque
// and copy the piece of the backdrop under it itself (drawUnder), so that its repaints never
// reach the backdrop.

#include <QImage>
#include <QWidget>

namespace ondrix {

// The kinds of backdrop; each is a fill strength and a corner radius.
enum class VisualEffectMaterial {
    popover, // the ask panel's
};

class VisualEffectBackground final : public QWidget
{
    Q_OBJECT

public:
    explicit VisualEffectBackground(VisualEffectMaterial material, QWidget *parent = nullptr);

    VisualEffectMaterial material() const { return m_material; }
    void setMaterial(VisualEffectMaterial material);

    // Draws with `painter` (open on `widget`) the backdrop under `rect` of `widget`, a widget of
    // the same window that lies over the backdrop, replacing what `rect` held.
    void drawUnder(QPainter &painter, const QWidget &widget, const QRect &rect) const;
    // The same for each rectangle of `region` (a paint event's).
    void drawUnder(QPainter &painter, const QWidget &widget, const QRegion &region) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The backdrop at the widget's size, drawn anew when the size, scale or palette changed.
    const QImage &picture() const;

    VisualEffectMaterial m_material;
    mutable QImage m_picture;
};

} // namespace ondrix
