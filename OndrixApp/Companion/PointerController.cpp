#include "OndrixApp/Companion/PointerController.h"

#include "OndrixApp/Companion/CompanionPanel.h"
#include "OndrixApp/Companion/CompanionState.h"
#include "OndrixApp/Companion/CompanionView.h"
#include "OndrixApp/Companion/FloatingWindow.h"
#include "OndrixApp/Companion/FrameTimer.h"
#include "OndrixApp/Companion/HighlightView.h"
#include "OndrixApp/GuiTime.h"
#include "OndrixApp/ScreenFrames.h"
#include "Platform/CompositorMonitor.h"
#include "Platform/X11/X11CompositorMonitor.h"

#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace ondrix {

namespace {

constexpr double kPanelWidth = CompanionView::kWidth;
constexpr double kPanelHeight = CompanionView::kHeight;
constexpr double kOrbInset = 20;   // the orb's centre from the panel's near corner
constexpr double kParkingGap = 16; // below the top of the visible frame
constexpr double kFollowFactor = 0.28;
constexpr double kFlyFactor = 0.12;
constexpr Point kPointerOffset{16, -22}; // right of and below the pointer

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

std::unique_ptr<CompositorMonitor> systemCompositorMonitor()
{
    // Only an X11 desktop shows transparent pixels black without a compositor; elsewhere
    // (Wayland, offscreen) there is nothing to watch.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::make_unique<X11CompositorMonitor>();
}

} // namespace

PointerController::PointerController(CompanionState &state, GuiTime &time,
                                     std::unique_ptr<CompanionDesktop> desktop,
                                     std::unique_ptr<CompositorMonitor> compositor, QObject *parent)
    : QObject(parent), m_state(state), m_time(time), m_desktop(std::move(desktop)),
      m_panel(std::make_unique<CompanionPanel>(state, time)),
      m_position(m_desktop->mouseLocation()), m_compositor(std::move(compositor))
{
    // A mode change may come with another window opening; the companion stays on top of it.
    connect(&state, &CompanionState::modeChanged, this, &PointerController::raisePanel);
    setPanelFrame(Rect(0, 0, kPanelWidth, kPanelHeight));
    if (m_compositor) {
        m_compositor->observe([this](bool) {
            QMetaObject::invokeMethod(this, &PointerController::applyCompositing,
                                      Qt::QueuedConnection);
        });
    }
    applyCompositing();
}

PointerController::PointerController(CompanionState &state, GuiTime &time, QObject *parent)
    : PointerController(state, time, makeQtCompanionDesktop(), systemCompositorMonitor(), parent)
{}

PointerController::~PointerController()
{
    // Its thread posts to this object: it ends first.
    m_compositor.reset();
    FrameTimer::unsubscribe(this);
}

void PointerController::start()
{
    m_panel->show();
    m_panel->raise();
    FrameTimer::subscribe(this, [this] { tick(); });
}

void PointerController::point(Point at, const QString &label, double duration)
{
    m_target = at;
    m_targetUntil = m_time.now() + duration;
    m_state.show(CompanionMode::pointing(), label, duration);
    showOverlay(Rect(at.x - 28, at.y - 28, 56, 56), std::nullopt, duration);
}

void PointerController::highlight(const Rect &rect, const QString &label, double duration)
{
    m_target = Point{rect.maxX() + 4, rect.maxY()};
    m_targetUntil = m_time.now() + duration;
    m_state.show(CompanionMode::pointing(), label, duration);
    const Rect box(rect.minX() - 6, rect.minY() - 6, rect.size.width + 12, rect.size.height + 12);
    showOverlay(std::nullopt, box, duration);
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
        return;
    }

    if (m_targetUntil && m_time.now() > *m_targetUntil) {
        m_target.reset();
        m_targetUntil.reset();
    }
    const Point mouse = m_desktop->mouseLocation();
    const Point beside{mouse.x + kPointerOffset.x, mouse.y + kPointerOffset.y};
    Point goal = beside;
    if (m_target)
        goal = *m_target;
    else if (!m_followCursor && m_state.mode().kind == CompanionMode::Kind::idle)
        goal = m_position;
    const double k = m_target ? kFlyFactor : kFollowFactor;
    m_position.x += (goal.x - m_position.x) * k;
    m_position.y += (goal.y - m_position.y) * k;
    place();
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
    m_panel->setGeometry(geometry);
    raisePanel();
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
