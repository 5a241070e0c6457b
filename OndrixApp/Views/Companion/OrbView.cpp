#include "OndrixApp/Views/Companion/OrbView.h"

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/FrameTimer.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace ondrix {

using namespace companion;

namespace {

constexpr double kModeAnimation = 0.2; // seconds, ease in and out
constexpr double kPulsePeriod = 1.3;   // seconds each way
constexpr double kSpinPeriod = 1.0;    // seconds per turn
// A turn of the spinner in steps of 6°, one a frame: each step's picture is drawn once.
constexpr long kSpinnerSteps = 60;
constexpr double kShadowSigma = 3.0; // the core's glow: a blur of radius 6
constexpr double kShadowOpacity = 0.8;
constexpr double kFrame = FrameTimer::kIntervalMs / 1000.0;
// The steps of the halo's radius between the frames of its breathing, in points: a quarter point
// for a bright halo, too little to see; whole points for the faint halo of an idle orb (a tenth
// opaque), whose edge then changes by a tenth of full opacity, barely more than the bright one's
// does in a quarter point. An idle orb is what stays on screen all day: it repaints 5 times a
// second instead of 21.
constexpr double kHaloStep = 0.25;
constexpr double kFaintHaloStep = 1.0;
constexpr double kFaintHaloOpacity = 0.35;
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
        return panelstyle::orange();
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
    dropKeptPictures();
}

void OrbView::setServerPictures(ServerPictures *pictures)
{
    dropKeptPictures();
    m_serverPictures = pictures;
}

void OrbView::dropKeptPictures()
{
    if (m_serverPictures) {
        for (const auto &[halo, picture] : m_kept)
            m_serverPictures->drop(picture);
        for (const auto &[step, picture] : m_keptSpinner)
            m_serverPictures->drop(picture);
    }
    m_kept.clear();
    m_keptSpinner.clear();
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

void OrbView::advance(bool onTime)
{
    m_nextFrame.cancel();
    if (!isVisible()) {
        FrameTimer::unsubscribe(this);
        return;
    }
    const double now = m_time.now();
    const Frame current = frameAt(now);
    if (!current.settled || current != m_painted) {
        // On the frame's time the picture is painted at once, without a trip through the event
        // loop; otherwise with whatever else changes.
        if (!onTime)
            update();
        else if (!showAtServer(now, current))
            repaint();
    }
    // The first frame on the timer's beat that will look different.
    int ahead = 1;
    while (ahead < kLookAheadFrames) {
        const Frame later = frameAt(now + ahead * kFrame);
        if (!later.settled || later != current)
            break;
        ++ahead;
    }
    if (ahead == 1) {
        FrameTimer::subscribe(this, [this] { advance(true); });
        return;
    }
    FrameTimer::unsubscribe(this);
    m_nextFrame = m_time.runAfter(ahead * kFrame, [this] { advance(true); });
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
    return {std::lround(haloRadiusAt(now) / haloStep()),
            m_toLook.spinnerOpacity > 0 ? std::lround(turnAt(now) * kSpinnerSteps) % kSpinnerSteps
                                        : -1,
            lookSettled && scaleSettled};
}

double OrbView::haloStep() const
{
    return m_toLook.haloOpacity <= kFaintHaloOpacity ? kFaintHaloStep : kHaloStep;
}

double OrbView::haloRadiusAt(double now) const
{
    // Breathes between 0.9 and 1.35 of its 30 points.
    return 15 * lerp(0.9, 1.35, pulseAt(now));
}

void OrbView::paintEvent(QPaintEvent *)
{
    const double now = m_time.now();
    m_painted = frameAt(now);
    QPainter painter(this);
    if (m_painted.settled) {
        // Once the look has settled only the halo and the spinner move. The halo goes through a
        // few dozen radii: each picture of it with the core is drawn once. Qt's raster engine
        // hands a large antialiased shape to its thread pool, and a turning spinner repaints 60
        // times a second. The spinner, the tint of the halo and the glow under it, goes on top:
        // one colour laid over another of the same colour gives the same pixels in either order.
        paintSettled(painter, now, m_painted);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = lookAt(now);
    paintOrb(painter, look, coreScaleAt(now), haloRadiusAt(now),
             look.spinnerOpacity > 0 ? std::optional<double>(turnAt(now)) : std::nullopt);
}

bool OrbView::showAtServer(double now, const Frame &frame)
{
    // Only a settled picture at one pixel a point, and only where nothing else of the window is
    // painted over the orb's cell (the picture replaces its pixels).
    if (!m_serverPictures || !frame.settled || devicePixelRatioF() != 1)
        return false;
    const QWidget *top = window();
    if (!parentWidget() || !top->internalWinId() || !top->isVisible())
        return false;
    for (const QObject *child : parentWidget()->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(child);
        if (sibling && sibling != this && sibling->isVisible() &&
            sibling->geometry().intersects(geometry()))
            return false;
    }
    const auto windowID = ServerPictures::WindowID(top->internalWinId());
    if (windowID != m_keptFor) {
        dropKeptPictures();
        m_keptFor = windowID;
    }
    const QPoint at = mapTo(top, QPoint(0, 0));
    const QImage &picture = restingPicture(now, frame.halo);
    ServerPictures::PictureID &kept = m_kept[frame.halo];
    if (!kept)
        kept = keep(windowID, picture);
    if (!kept)
        return false;
    if (frame.spinner < 0) {
        if (!m_serverPictures->show(windowID, kept, at.x(), at.y()))
            return false;
        m_painted = frame;
        return true;
    }
    // The spinner's step, kept there too, laid over the resting picture: a frame of the turning
    // spinner is two requests and no pixels.
    ServerPictures::PictureID &step = m_keptSpinner[frame.spinner];
    if (!step) {
        QImage spinner(picture.size(), QImage::Format_ARGB32_Premultiplied);
        spinner.setDevicePixelRatio(picture.devicePixelRatio());
        spinner.fill(Qt::transparent);
        QPainter painter(&spinner);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSpinner(painter, lookAt(now), double(frame.spinner) / kSpinnerSteps);
        painter.end();
        step = keep(windowID, spinner);
    }
    if (!step || !m_serverPictures->showLayered(windowID, kept, step, at.x(), at.y()))
        return false;
    m_painted = frame;
    return true;
}

ServerPictures::PictureID OrbView::keep(ServerPictures::WindowID window, const QImage &picture)
{
    return m_serverPictures->keep(window, reinterpret_cast<const uint32_t *>(picture.constBits()),
                                  picture.width(), picture.height(), int(picture.bytesPerLine()));
}

const QImage &OrbView::restingPicture(double now, long halo)
{
    const qreal ratio = devicePixelRatioF();
    const Look look = lookAt(now);
    // At rest the core's scale is where it was going (a settled spring is within a ten-thousandth
    // of it): the same pictures serve for as long as the orb rests.
    const double coreScale = m_scaleOnSpring ? m_scaleSpring.target : m_scaleTo;
    const Resting resting{look.tint.rgba(),    look.coreDiameter, look.haloOpacity,
                          look.spinnerOpacity, coreScale,         ratio};
    if (resting != m_resting) {
        m_resting = resting;
        m_pictures.clear();
        dropKeptPictures();
    }
    QImage &picture = m_pictures[halo];
    if (picture.isNull()) {
        picture = QImage(QSize(kSize, kSize) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        paintOrb(painter, look, resting.coreScale, double(halo) * haloStep(), std::nullopt);
    }
    return picture;
}

void OrbView::paintSettled(QPainter &painter, double now, const Frame &frame)
{
    painter.drawImage(QPoint(0, 0), restingPicture(now, frame.halo));
    if (frame.spinner >= 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintSpinner(painter, lookAt(now), double(frame.spinner) / kSpinnerSteps);
    }
}

void OrbView::paintSpinner(QPainter &painter, const Look &look, double turn)
{
    // An arc of 108 degrees on a 28-point circle, turning clockwise once a second.
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    painter.setOpacity(look.spinnerOpacity);
    QPen pen(look.tint, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const int start = int(std::lround(-turn * 360 * 16));
    painter.drawArc(QRectF(centre.x() - 14, centre.y() - 14, 28, 28), start, -108 * 16);
    painter.setPen(Qt::NoPen);
}

void OrbView::paintOrb(QPainter &painter, const Look &look, double coreScale, double haloRadius,
                       std::optional<double> turn)
{
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    painter.setPen(Qt::NoPen);

    // Halo.
    painter.setOpacity(look.haloOpacity);
    painter.setBrush(withAlpha(look.tint, 0.28));
    painter.drawEllipse(centre, haloRadius, haloRadius);

    if (turn)
        paintSpinner(painter, look, *turn);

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
