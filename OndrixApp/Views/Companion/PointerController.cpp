#include "OndrixApp/Views/Companion/PointerController.h"

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Companion/CompanionPanel.h"
#include "OndrixApp/Views/Companion/CompanionView.h"
#include "OndrixApp/Views/Companion/FloatingWindow.h"
#include "OndrixApp/Views/Companion/HighlightView.h"
#include "OndrixApp/Views/FrameTimer.h"
#include "Platform/CompositorMonitor.h"
#include "Platform/X11/X11CompositorMonitor.h"
#include "Platform/X11/X11FloatingWindowMover.h"
#include "Platform/X11/X11PointerMotionMonitor.h"
#include "Platform/X11/X11ServerPictures.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ondrix {

namespace {

constexpr double kPanelWidth = CompanionView::kWidth;
constexpr double kPanelHeight = CompanionView::kHeight;
constexpr double kOrbInset = 20;   // the orb's centre from the panel's near corner
constexpr double kParkingGap = 16; // below the top of the visible frame
constexpr double kFollowFactor = 0.28;
constexpr double kFlyFactor = 0.12;
constexpr Point kPointerOffset{16, -22}; // right of and below the pointer
// Closer than this to its goal the companion has arrived: the rest of the glide would not move
// the panel by a pixel, so it takes the goal and stops ticking.
constexpr double kArrivedDistance = 0.1;
// A target's end is checked this long after it, so that it has passed on the clock.
constexpr double kDeadlineMargin = 0.001;

// The overlays' violet.
const QColor kOverlayTint = QColor::fromRgbF(0.55f, 0.47f, 1.0f);

// Whether `point` lies in `rect` the way a mouse location does in an unflipped frame: the left
// and top edges belong to it, the right and bottom ones do not.
bool mouseInRect(Point point, const Rect &rect)
{
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y > rect.minY() &&
           point.y <= rect.maxY();
}

const CompanionScreen *mainScreen(const std::vector<CompanionScreen> &screens)
{
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [](const CompanionScreen &screen) { return screen.isMain; });
    return found == screens.end() ? nullptr : &*found;
}

// The X11 implementation of one of the companion's desktop parts, made with `arguments`, on an
// X11 desktop; none elsewhere (Wayland, offscreen), where there is nothing to watch or move this
// way. Only an X11 desktop shows transparent pixels black without a compositor.
template <typename X11Implementation, typename... Arguments>
std::unique_ptr<X11Implementation> onX11Desktop(Arguments &&...arguments)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::make_unique<X11Implementation>(std::forward<Arguments>(arguments)...);
}

// Qt's own X connection; null off X11. The mover keeps Qt from hearing of a glide's steps on it.
xcb_connection_t *qtX11Connection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

PointerController::PointerController(CompanionState &state, GuiTime &time,
                                     std::unique_ptr<CompanionDesktop> desktop,
                                     std::unique_ptr<CompositorMonitor> compositor,
                                     std::unique_ptr<PointerMotionMonitor> motion,
                                     std::unique_ptr<FloatingWindowMover> mover,
                                     std::unique_ptr<ServerPictures> pictures, QObject *parent)
    : QObject(parent), m_state(state), m_time(time), m_desktop(std::move(desktop)),
      m_pictures(std::move(pictures)), m_panel(std::make_unique<CompanionPanel>(state, time)),
      m_mover(std::move(mover)), m_position(m_desktop->mouseLocation()),
      m_motion(std::move(motion)), m_compositor(std::move(compositor))
{
    // A mode change may come with another window opening; the companion stays on top of it.
    connect(&state, &CompanionState::modeChanged, this, &PointerController::raisePanel);
    // What the motion depends on besides the pointer: a resting companion moves again.
    connect(&state, &CompanionState::modeChanged, this, &PointerController::wake);
    connect(&state, &CompanionState::visibleChanged, this, &PointerController::shownChanged);
    connect(&state, &CompanionState::canCancelDictationChanged, this,
            &PointerController::shownChanged);
    m_panel->view().setServerPictures(m_pictures.get());
    watchScreens();
    setPanelFrame(Rect(0, 0, kPanelWidth, kPanelHeight));
    if (m_compositor) {
        m_compositor->observe(
            [this](bool) { postToGuiThread(this, [this] { applyCompositing(); }); });
    }
    applyCompositing();
}

PointerController::PointerController(CompanionState &state, GuiTime &time, QObject *parent)
    : PointerController(state, time, makeQtCompanionDesktop(), onX11Desktop<X11CompositorMonitor>(),
                        onX11Desktop<X11PointerMotionMonitor>(),
                        onX11Desktop<X11FloatingWindowMover>(std::nullopt, qtX11Connection()),
                        onX11Desktop<X11ServerPictures>(), parent)
{}

PointerController::~PointerController()
{
    // Their threads post to this object: they end first.
    m_motion.reset();
    m_compositor.reset();
    m_deadlineWake.cancel();
    FrameTimer::unsubscribe(this);
}

void PointerController::start()
{
    m_panel->show();
    m_panel->raise();
    m_started = true;
    m_wasHidden = hidden();
    watchMotion(!m_wasHidden);
    tick();
}

void PointerController::watchMotion(bool watch)
{
    if (!m_motion || watch == m_watchingMotion)
        return;
    m_motionPaused = false;
    if (!watch) {
        m_motion->stop();
        m_watchingMotion = false;
        return;
    }
    // The monitor's thread: one report for a resting companion, however fast the pointer
    // moves, and nothing while it ticks anyway.
    m_watchingMotion = m_motion->start([this] {
        if (m_motionWanted.exchange(false))
            postToGuiThread(this, [this] { wake(); });
    });
    if (m_ticking)
        pauseMotion(true);
}

void PointerController::pauseMotion(bool paused)
{
    if (!m_watchingMotion || paused == m_motionPaused)
        return;
    m_motion->setPaused(paused);
    m_motionPaused = paused;
}

void PointerController::setFollowCursor(bool follow)
{
    if (follow == m_followCursor)
        return;
    m_followCursor = follow;
    wake();
}

bool PointerController::hidden() const
{
    return !m_state.visible() && !m_state.canCancelDictation();
}

void PointerController::wake()
{
    // At once rather than on the next frame: the panel starts after the pointer the moment it
    // moves.
    if (m_started && !m_ticking)
        tick();
}

void PointerController::shownChanged()
{
    const bool wasHidden = std::exchange(m_wasHidden, hidden());
    if (!m_started)
        return;
    // Hidden, it has no use for the pointer's motion.
    watchMotion(!m_wasHidden);
    // Back from hidden: it shows where it would have arrived meanwhile, not where it was.
    if (wasHidden && !m_wasHidden && !m_state.canCancelDictation())
        m_position = goal(mouseLocation());
    wake();
}

void PointerController::watchScreens()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    const auto watchScreen = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &PointerController::wake);
        connect(screen, &QScreen::availableGeometryChanged, this, &PointerController::wake);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(application, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen *screen) {
        watchScreen(screen);
        wake();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &PointerController::wake);
    connect(application, &QGuiApplication::primaryScreenChanged, this, &PointerController::wake);
}

void PointerController::point(Point at, const QString &label, double duration)
{
    m_target = at;
    m_targetUntil = m_time.now() + duration;
    m_state.show(CompanionMode::pointing(), label, duration);
    showOverlay(Rect(at.x - 28, at.y - 28, 56, 56), std::nullopt, duration);
    wake();
}

void PointerController::highlight(const Rect &rect, const QString &label, double duration)
{
    m_target = Point{rect.maxX() + 4, rect.maxY()};
    m_targetUntil = m_time.now() + duration;
    m_state.show(CompanionMode::pointing(), label, duration);
    const Rect box(rect.minX() - 6, rect.minY() - 6, rect.size.width + 12, rect.size.height + 12);
    showOverlay(std::nullopt, box, duration);
    wake();
}

std::vector<QWidget *> PointerController::overlays() const
{
    std::vector<QWidget *> result;
    for (const auto &window : m_overlays)
        result.push_back(window.get());
    return result;
}

void PointerController::showOverlay(std::optional<Rect> ring, std::optional<Rect> box,
                                    double duration)
{
    const Rect frame = ring ? *ring : box ? *box : Rect();
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Ondrix highlight"));
    makeFloatingWindow(window.get());
    setClickThrough(window.get(), true);
    window->setGeometry(qtRectFromGlobal(frame));
    auto *view = new HighlightView(ring.has_value(), kOverlayTint, m_time, window.get());
    view->setGeometry(window->rect());
    QWidget *raw = window.get();
    connect(view, &HighlightView::paintedRegionChanged, raw, [this, raw] { shapeOverlay(raw); });
    shapeOverlay(raw);
    // A window made last starts above all others: no raise needed.
    window->show();
    m_overlays.push_back(std::move(window));

    // Each overlay goes at its own time, whatever came after it.
    QPointer<PointerController> self(this);
    QPointer<QWidget> weakWindow(raw);
    m_time.runAfter(duration, [self, weakWindow] {
        if (self && weakWindow)
            self->removeOverlay(weakWindow);
    });
}

void PointerController::removeOverlay(QWidget *window)
{
    window->hide();
    std::erase_if(m_overlays, [window](const auto &entry) { return entry.get() == window; });
}

void PointerController::shapeOverlay(QWidget *window)
{
    if (m_compositing)
        return;
    if (auto *view = window->findChild<HighlightView *>())
        shapeWindow(window, view->paintedRegion());
}

void PointerController::applyCompositing()
{
    const bool compositing = !m_compositor || m_compositor->isCompositing();
    const bool changed = compositing != m_compositing;
    m_compositing = compositing;
    m_panel->setShaped(!compositing);
    if (!changed)
        return;
    for (const auto &window : m_overlays) {
        if (compositing)
            shapeWindow(window.get(), std::nullopt);
        else
            shapeOverlay(window.get());
    }
}

void PointerController::tick()
{
    const bool arrived = step();
    if (!m_started)
        return;
    // While it follows the pointer, only the motion monitor can tell it to move again.
    const bool followsPointer =
        !m_state.canCancelDictation() && !m_target &&
        (m_followCursor || m_state.mode().kind != CompanionMode::Kind::idle);
    if (hidden() || (arrived && (!followsPointer || m_watchingMotion)))
        rest(followsPointer && !hidden());
    else
        keepTicking();
    // Qt hears where the panel is once it stops: at rest, or arrived while it ticks on.
    if (arrived || !m_ticking)
        letQtHearOfPanel();
}

Point PointerController::mouseLocation()
{
    // The desktop's pixels are Qt's points only on screens that are not scaled.
    if (m_mover && qGuiApp->devicePixelRatio() == 1) {
        if (const auto at = m_mover->pointer())
            return globalPointFromQt(QPointF(at->first, at->second), primaryScreenGeometry());
    }
    return m_desktop->mouseLocation();
}

Point PointerController::goal(Point mouse) const
{
    if (m_target)
        return *m_target;
    if (!m_followCursor && m_state.mode().kind == CompanionMode::Kind::idle)
        return m_position;
    return Point{mouse.x + kPointerOffset.x, mouse.y + kPointerOffset.y};
}

bool PointerController::step()
{
    const bool parking = m_state.canCancelDictation();
    // The panel takes clicks (for the bubble's Cancel button) only while a dictation can be
    // discarded.
    setPanelTakesClicks(parking);

    if (parking) {
        const std::vector<CompanionScreen> screens = m_desktop->screens();
        const CompanionScreen *screen = mainScreen(screens);
        if (!screen && !screens.empty())
            screen = &screens.front();
        const Rect frame = screen ? screen->visibleFrame : Rect();
        m_state.setBubbleOnLeft(false);
        // The position is left alone, so the companion resumes from it afterwards.
        setPanelFrame(Rect(frame.midX() - kPanelWidth / 2,
                           frame.maxY() - kPanelHeight - kParkingGap, kPanelWidth, kPanelHeight));
        return true;
    }

    if (m_targetUntil && m_time.now() > *m_targetUntil) {
        m_target.reset();
        m_targetUntil.reset();
    }
    m_mouse = mouseLocation();
    const Point to = goal(m_mouse);
    const double k = m_target ? kFlyFactor : kFollowFactor;
    m_position.x += (to.x - m_position.x) * k;
    m_position.y += (to.y - m_position.y) * k;
    const bool arrived = std::abs(to.x - m_position.x) < kArrivedDistance &&
                         std::abs(to.y - m_position.y) < kArrivedDistance;
    if (arrived)
        m_position = to;
    place();
    return arrived;
}

void PointerController::keepTicking()
{
    if (m_ticking)
        return;
    m_ticking = true;
    m_motionWanted = false;
    // Every tick reads the pointer: the monitor's thread need not wake for each of its steps.
    pauseMotion(true);
    m_deadlineWake.cancel();
    FrameTimer::subscribe(this, [this] { tick(); });
}

void PointerController::rest(bool untilPointerMoves)
{
    if (m_ticking) {
        m_ticking = false;
        FrameTimer::unsubscribe(this);
    }
    m_deadlineWake.cancel();
    if (m_targetUntil) {
        QPointer<PointerController> self(this);
        m_deadlineWake = m_time.runAfter(*m_targetUntil - m_time.now() + kDeadlineMargin, [self] {
            if (self)
                self->wake();
        });
    }
    if (!untilPointerMoves)
        return;
    // Motion from here on is reported, and the look below sees any before.
    pauseMotion(false);
    m_motionWanted = true;
    // Motion reported between this tick's look at the pointer and now found nobody waiting.
    if (mouseLocation() != m_mouse)
        wake();
}

void PointerController::place()
{
    const std::vector<CompanionScreen> screens = m_desktop->screens();
    const auto containing =
        std::find_if(screens.begin(), screens.end(), [this](const CompanionScreen &screen) {
            return mouseInRect(m_position, screen.frame);
        });
    const CompanionScreen *main = mainScreen(screens);
    const Rect frame = containing != screens.end() ? containing->frame
                       : main                      ? main->frame
                                                   : Rect();

    // Drawn with the orb on its left, the panel would cross the screen's right edge.
    const bool onLeft = frame.maxX() < m_position.x + kPanelWidth - kOrbInset;
    m_state.setBubbleOnLeft(onLeft);
    // Whole points, so the orb does not shimmer between pixels.
    const double x = onLeft ? m_position.x - kPanelWidth + kOrbInset : m_position.x - kOrbInset;
    const double y = m_position.y + kOrbInset - kPanelHeight;
    setPanelFrame(Rect(std::round(x), std::round(y), kPanelWidth, kPanelHeight));
}

void PointerController::setPanelFrame(const Rect &frame)
{
    const QRect geometry = qtRectFromGlobal(frame);
    if (geometry == m_panelGeometry)
        return;
    m_panelGeometry = geometry;
    if (movePanelNatively(geometry))
        return;
    letQtHearOfPanel();
    m_panel->setGeometry(geometry);
    raisePanel();
}

bool PointerController::movePanelNatively(const QRect &geometry)
{
    // Before it is shown Qt places the window as it maps it; on a scaled screen Qt's points are
    // not the desktop's pixels; a size is Qt's to change.
    if (!m_mover || !m_panel->isVisible() || m_panel->devicePixelRatioF() != 1 ||
        geometry.size() != m_panel->size())
        return false;
    const auto window = FloatingWindowMover::WindowID(m_panel->winId());
    if (window != m_framelessWindow && m_mover->declareFrameless(window))
        m_framelessWindow = window;
    // Qt would answer each step of a glide with round trips of its own, and nothing reads the
    // panel's geometry from Qt while it glides: Qt hears where it is when it stops. A step that
    // takes the panel to another screen is heard, so that Qt paints it for that screen.
    const QScreen *screen = m_panel->screen();
    m_mover->setToolkitHears(
        window, !(m_ticking && screen && screen->geometry().contains(geometry.center())));
    // Position and stacking in one request: windows opened since come up above the panel.
    return m_mover->moveAbove(window, geometry.x(), geometry.y());
}

void PointerController::letQtHearOfPanel()
{
    if (m_mover && m_panel->internalWinId())
        m_mover->setToolkitHears(FloatingWindowMover::WindowID(m_panel->internalWinId()), true);
}

void PointerController::raisePanel()
{
    // Windows opened since come up above it; a move brings it back on top.
    if (m_panel->isVisible())
        m_panel->raise();
}

void PointerController::setPanelTakesClicks(bool takesClicks)
{
    if (takesClicks == m_panelTakesClicks)
        return;
    m_panelTakesClicks = takesClicks;
    setClickThrough(m_panel.get(), !takesClicks);
}

} // namespace ondrix
