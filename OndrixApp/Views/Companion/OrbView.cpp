#include "OndrixApp/Views/Companion/OrbView.h"

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/FrameTimer.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace ondrix {

using namespace companion;

namespace {

constexpr double kModeAnimation = 0.2; // seconds, ease in and out
constexpr double kPulsePeriod = 1.3;   // seconds each way
constexpr double kSpinPeriod = 1.0;    // seconds per turn
constexpr double kShadowSigma = 3.0;   // the core's glow: a blur of radius 6
constexpr double kShadowOpacity = 0.8;
constexpr double kFrame = FrameTimer::kIntervalMs / 1000.0;
// How far ahead the next change is looked for; the breathing changes much sooner.
constexpr int kLookAheadFrames = 120;

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// The share of a disc's edge blurred by a Gaussian that lies `d` points inside it (negative:
// outside).
double blurredEdge(double d)
{
    return 0.5 * std::erfc(-d / (kShadowSigma * std::sqrt(2.0)));
}

} // namespace

OrbView::OrbView(CompanionState &state, GuiTime &time, QWidget *parent)
    : QWidget(parent), m_state(state), m_time(time), m_startedAt(time.now()),
      m_fromLook(lookOf(state.mode())), m_toLook(m_fromLook),
      m_lookChangedAt(m_startedAt - kModeAnimation), m_scaleFrom(targetCoreScale()),
      m_scaleTo(m_scaleFrom), m_scaleChangedAt(m_startedAt - kModeAnimation)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&state, &CompanionState::modeChanged, this, &OrbView::modeChanged);
    connect(&state, &CompanionState::levelChanged, this, &OrbView::levelChanged);
}

QColor OrbView::tint(const CompanionMode &mode)
{
    switch (mode.kind) {
    case CompanionMode::Kind::listening:
        return QColor::fromRgbF(1.0f, 0.36f, 0.42f);
    case CompanionMode::Kind::done:
        return QColor::fromRgbF(0.3f, 0.85f, 0.55f);
    case CompanionMode::Kind::error:
        return QColor(255, 149, 0); // the system's orange
    case CompanionMode::Kind::idle:
    case CompanionMode::Kind::thinking:
    case CompanionMode::Kind::pointing:
    case CompanionMode::Kind::working:
        break;
    }
    return QColor::fromRgbF(0.55f, 0.47f, 1.0f);
}

OrbView::Look OrbView::lookOf(const CompanionMode &mode)
{
    const bool idle = mode.kind == CompanionMode::Kind::idle;
    const bool busy =
        mode.kind == CompanionMode::Kind::thinking || mode.kind == CompanionMode::Kind::working;
    return {tint(mode), idle ? 12.0 : 16.0, idle ? 0.35 : 0.9, busy ? 1.0 : 0.0};
}

OrbView::Look OrbView::lookAt(double now) const
{
    const double progress =
        easeInOutCurve().valueForProgress(clamp01((now - m_lookChangedAt) / kModeAnimation));
    return {lerp(m_fromLook.tint, m_toLook.tint, progress),
            lerp(m_fromLook.coreDiameter, m_toLook.coreDiameter, progress),
            lerp(m_fromLook.haloOpacity, m_toLook.haloOpacity, progress),
            lerp(m_fromLook.spinnerOpacity, m_toLook.spinnerOpacity, progress)};
}

double OrbView::targetCoreScale() const
{
    if (m_state.mode().kind != CompanionMode::Kind::listening)
        return 1;
    return 1 + 0.45 * double(std::clamp(m_state.level(), 0.0f, 1.0f));
}

double OrbView::coreScaleAt(double now) const
{
    if (m_scaleOnSpring)
        return m_scaleSpring.value(now);
    const double progress =
        easeInOutCurve().valueForProgress(clamp01((now - m_scaleChangedAt) / kModeAnimation));
    return lerp(m_scaleFrom, m_scaleTo, progress);
}

void OrbView::modeChanged()
{
    const double now = m_time.now();
    m_fromLook = lookAt(now);
    m_toLook = lookOf(m_state.mode());
    m_lookChangedAt = now;
    m_scaleFrom = coreScaleAt(now);
    m_scaleTo = targetCoreScale();
    m_scaleChangedAt = now;
    m_scaleOnSpring = false;
    update();
    advance();
}

void OrbView::levelChanged()
{
    const double target = targetCoreScale();
    const double now = m_time.now();
    const double current = coreScaleAt(now);
    const double speed = m_scaleOnSpring ? m_scaleSpring.velocity(now) : 0.0;
    if (!m_scaleOnSpring && current == target)
        return; // not listening: the level does not show
    m_scaleSpring = Spring{now, current, speed, target, 0.25, 0.6};
    m_scaleOnSpring = true;
    update();
    advance();
}

OrbView::~OrbView()
{
    m_nextFrame.cancel();
    FrameTimer::unsubscribe(this);
}

void OrbView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    advance();
}

void OrbView::hideEvent(QHideEvent *event)
{
    // Also while the companion is transparent: its orb is hidden then.
    QWidget::hideEvent(event);
    m_nextFrame.cancel();
    FrameTimer::unsubscribe(this);
}

void OrbView::advance()
{
    m_nextFrame.cancel();
    if (!isVisible()) {
        FrameTimer::unsubscribe(this);
        return;
    }
    const double now = m_time.now();
    const Frame current = frameAt(now);
    if (!current.settled || current != m_painted)
        update();
    // The first frame on the timer's beat that will look different.
    int ahead = 1;
    while (ahead < kLookAheadFrames) {
        const Frame later = frameAt(now + ahead * kFrame);
        if (!later.settled || later != current)
            break;
        ++ahead;
    }
    if (ahead == 1) {
        FrameTimer::subscribe(this, [this] { advance(); });
        return;
    }
    FrameTimer::unsubscribe(this);
    m_nextFrame = m_time.runAfter(ahead * kFrame, [this] { advance(); });
}

double OrbView::pulseAt(double now) const
{
    return easeInOutCurve().valueForProgress(
        repeatingProgress(now - m_startedAt, kPulsePeriod, true));
}

double OrbView::turnAt(double now) const
{
    return repeatingProgress(now - m_startedAt, kSpinPeriod, false);
}

OrbView::Frame OrbView::frameAt(double now) const
{
    // Mode and level changes are short: every frame of them is painted.
    const bool lookSettled = now - m_lookChangedAt >= kModeAnimation;
    const bool scaleSettled =
        m_scaleOnSpring ? m_scaleSpring.settled(now) : now - m_scaleChangedAt >= kModeAnimation;
    return {std::lround(15 * lerp(0.9, 1.35, pulseAt(now)) * 4),
            m_toLook.spinnerOpacity > 0 ? std::lround(turnAt(now) * 360) : -1,
            lookSettled && scaleSettled};
}

void OrbView::paintEvent(QPaintEvent *)
{
    const double now = m_time.now();
    m_painted = frameAt(now);
    const Look look = lookAt(now);
    const double coreScale = coreScaleAt(now);
    const double pulse = pulseAt(now);
    const double turn = turnAt(now);
    const QPointF centre(kSize / 2.0, kSize / 2.0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Halo: breathes between 0.9 and 1.35 of its 30 points.
    const double haloRadius = 15 * lerp(0.9, 1.35, pulse);
    painter.setOpacity(look.haloOpacity);
    painter.setBrush(withAlpha(look.tint, 0.28));
    painter.drawEllipse(centre, haloRadius, haloRadius);

    // Spinner: an arc of 108 degrees on a 28-point circle, turning clockwise once a second.
    if (look.spinnerOpacity > 0) {
        painter.setOpacity(look.spinnerOpacity);
        QPen pen(look.tint, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const int start = int(std::lround(-turn * 360 * 16));
        painter.drawArc(QRectF(centre.x() - 14, centre.y() - 14, 28, 28), start, -108 * 16);
        painter.setPen(Qt::NoPen);
    }

    // Core: its glow first, then the disc lit from the upper left.
    painter.setOpacity(1);
    const double diameter = look.coreDiameter * coreScale;
    const double radius = diameter / 2;
    const double glowReach = radius + 3 * kShadowSigma;
    QRadialGradient glow(centre, glowReach);
    constexpr int kGlowStops = 8;
    for (int i = 0; i <= kGlowStops; ++i) {
        const double at = double(i) / kGlowStops;
        glow.setColorAt(
            at, withAlpha(look.tint, kShadowOpacity * blurredEdge(radius - at * glowReach)));
    }
    painter.setBrush(glow);
    painter.drawEllipse(centre, glowReach, glowReach);

    const QPointF light = centre + QPointF(-0.15 * diameter, -0.2 * diameter);
    QRadialGradient core(light, 11 * coreScale);
    core.setColorAt(0, Qt::white);
    core.setColorAt(0.5, withAlpha(look.tint, 0.95));
    core.setColorAt(1, look.tint);
    painter.setBrush(core);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace ondrix
