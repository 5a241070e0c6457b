#pragma once
// The translucent backdrop a floating panel's content draws behind itself: a rounded fill of the
// window colour that lets what lies behind the panel show through a little (blended where a
// compositing manager runs). It can hold the content's regions; it takes no clicks itself, so a
// press on it goes on to what holds it (the ask panel moves by its background). GUI thread only.
//
// While something over it repaints often (a transcript that streams), the backdrop is drawn once
// per size and palette into a picture that every repaint copies from: a fill of the whole shape
// is costly (Qt's raster engine spreads large antialiased fills over its thread pool). The
// picture is as large as the panel, so the rest of the time the backdrop is drawn anew for each
// repaint, clipped to what it repaints (rare then), and holds no picture. A region that repaints
// often can be made opaque and draw the piece of the backdrop under it itself (drawUnder), so
// that its repaints never reach the backdrop.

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

    // Whether the backdrop keeps a picture of itself that repaints copy; false at first. Set
    // while what lies over it repaints often; unset, the picture is let go.
    bool keepsPicture() const { return m_keepsPicture; }
    void setKeepsPicture(bool keeps);
    // Whether a picture is held now (one is made at the first repaint once kept).
    bool holdsPicture() const { return !m_picture.isNull(); }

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
    // Draws the shape with `painter`, whose coordinates are the widget's.
    void drawShape(QPainter &painter) const;

    VisualEffectMaterial m_material;
    bool m_keepsPicture = false;
    mutable QImage m_picture;
};

} // namespace ondrix
