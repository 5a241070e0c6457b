/*
 * Draws a ring of eight spokes and advances the brightest one by a timer. Each tick moves a step
 * counter and asks for a repaint, which derives the shade of each spoke from that counter. Showing
 * the widget starts the timer and hiding it stops it, so a hidden spinner causes no wake-ups.
 */
#include "OndrixApp/Views/Chat/ActivitySpinner.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace ondrix {

namespace {

// One turn takes about a second: eight steps of 125 ms.
constexpr int kStepMilliseconds = 125;

} // namespace

ActivitySpinner::ActivitySpinner(Size size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSteps;
        update();
    });
}

QSize ActivitySpinner::sizeHint() const
{
    const int side = m_size == Size::mini ? 12 : 16;
    return {side, side};
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.8f);
    const QRectF square(rect());
    const double radius = std::min(square.width(), square.height()) / 2;
    const QPointF centre = square.center();
    // At the mini size radius * 0.24 is 1.44, so the floor of 1.5 applies; the 16 pixel size gets
    // 1.92.
    QPen pen(colour, std::max(1.5, radius * 0.24), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSteps; ++spoke) {
        // The leading spoke is the brightest; the ones behind it fade.
        const int behind = (m_step - spoke + kSteps) % kSteps;
        // Alpha falls in equal steps from 0.8 for the leading spoke to 0.2 for the last: at step
        // 2, spoke 0 is 2 behind and gets 0.8 * (1 - 0.75 * 2 / 7), about 0.63.
        QColor shade = colour;
        shade.setAlphaF(colour.alphaF() * float(1.0 - 0.75 * behind / (kSteps - 1)));
        pen.setColor(shade);
        painter.setPen(pen);
        // Spoke 0 points up; since y grows downwards, larger angles go clockwise.
        const double angle = 2 * std::numbers::pi * spoke / kSteps - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius * 0.85);
    }
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace ondrix
