#pragma once
// An indeterminate progress spinner: a ring of spokes whose brightest spoke goes round while the
// spinner is shown. Two sizes: mini (a tool row's) and small (the panel header's). It turns
// only while visible. GUI thread only.

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace ondrix {

class ActivitySpinner final : public QWidget
{
    Q_OBJECT

public:
    enum class Size { mini, small };

    explicit ActivitySpinner(Size size, QWidget *parent = nullptr);

    // The side of the square the spinner fills, in pixels.
    static int side(Size size);

    // Draws the spinner into `rect` with its leading spoke at `step` (0 to kSteps − 1), in
    // `colour`. For widgets that draw a spinner among other things.
    static void paint(QPainter &painter, const QRectF &rect, int step, const QColor &colour);
    static constexpr int kSteps = 8;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Size m_size;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace ondrix
