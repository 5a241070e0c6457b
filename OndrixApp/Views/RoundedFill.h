#pragma once
// A plain container drawn as a rounded rectangle filled with one colour of the palette at a given
// opacity: the cards, the section boxes, the example rows and the key chips of the windows, and the
// approval card's headline. Its children are laid
// out by whatever layout the caller gives it. GUI thread only.

#include <QPalette>
#include <QWidget>

namespace ondrix {

class RoundedFill final : public QWidget
{
    Q_OBJECT

public:
    // `radius` in points; `role` is read from the widget's palette each time it is drawn, so the
    // fill follows a palette change.
    RoundedFill(qreal radius, QPalette::ColorRole role, qreal opacity, QWidget *parent = nullptr);

    // The colour the fill is drawn in now.
    QColor fillColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QPalette::ColorRole m_role;
    qreal m_opacity;
};

} // namespace ondrix
