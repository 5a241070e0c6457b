#pragma once
// What a highlight overlay shows: a ring that grows from half size to the full window while it
// fades, once a second, around a faint dot (`isRing`); or a rounded box around an area, blinking
// slowly between full and 0.55 opacity. Animates 60 times a second while shown; the animation is
// a function of the GUI time, so the view can be drawn as it looks at any moment. GUI thread
// only.

#include <QColor>
#include <QRegion>
#include <QWidget>

namespace ondrix {

class GuiTime;

class HighlightView final : public QWidget
{
    Q_OBJECT

public:
    // `time` must outlive the view.
    HighlightView(bool isRing, QColor tint, const GuiTime &time, QWidget *parent = nullptr);
    ~HighlightView() override;

    bool isRing() const { return m_isRing; }

    // What the view paints now, in its own coordinates: the ring's band and the dot, or the
    // box's outline (its faint fill left out).
    QRegion paintedRegion() const;

signals:
    // The painted region moved (the ring grows on every frame).
    void paintedRegionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double pulse() const;
    double ringRadius() const;

    const bool m_isRing;
    const QColor m_tint;
    const GuiTime &m_time;
    const double m_startedAt;
};

} // namespace ondrix
