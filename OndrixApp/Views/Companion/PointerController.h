#pragma once
// Moves the companion: 60 times a second it glides the panel after the pointer (or keeps it
// resting, when following is off and nothing goes on), flies it to a spot it was asked to point
// at or frame, or parks it at the top centre of the main screen while a dictation can be
// discarded. It also opens the short-lived ring and box overlays. Motion is computed in global
// points with y growing upwards (CompanionDesktop) and converted for Qt only when the panel's
// frame is set. Where no compositing manager runs, the panel and the overlays are cut down to
// what they paint.
//
// Once started it ticks only while something moves. When the panel has arrived where it should
// be (beside a still pointer, on its target, parked) or the companion is hidden, the tick stops;
// pointer motion (PointerMotionMonitor), a change of the state or the settings, of the screens,
// a new target or the end of a target's time start it again. Without a motion monitor it keeps
// ticking while it follows the pointer. While it ticks the monitor is paused (each tick reads the
// pointer anyway); hidden, it does not watch the pointer at all; shown again, it starts where it
// would have arrived, beside the pointer.
//
// Once shown, the panel is moved by a FloatingWindowMover where there is one (one request a move,
// which Qt learns of from the window system's answer, as of a move by a window manager), else
// through Qt; the pointer is read through the mover too, on its own connection. While the panel
// glides, Qt does not hear of each step on the same screen: it is told where the panel is once it
// has arrived or rests, so its idea of the panel's geometry (QWidget::geometry()) is true then,
// and lags behind while the panel glides. GUI thread only.

#include "OndrixApp/Models/AppSurfaces.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/CompanionDesktop.h"
#include "OndrixCore/Screen/Geometry.h"
#include "Platform/CompositorMonitor.h"
#include "Platform/FloatingWindowMover.h"
#include "Platform/PointerMotionMonitor.h"
#include "Platform/ServerPictures.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ondrix {

class CompanionPanel;
class CompanionState;

class PointerController final : public QObject, public CompanionMotion
{
    Q_OBJECT

public:
    // `state` and `time` must outlive the controller. `compositor` null: assume one runs.
    // `motion` null: the pointer's motion cannot be watched, so the companion keeps ticking while
    // it follows the pointer. `mover` null: the panel is moved through Qt. `pictures` null: the
    // orb paints every step of its breathing through Qt.
    PointerController(CompanionState &state, GuiTime &time,
                      std::unique_ptr<CompanionDesktop> desktop,
                      std::unique_ptr<CompositorMonitor> compositor,
                      std::unique_ptr<PointerMotionMonitor> motion = nullptr,
                      std::unique_ptr<FloatingWindowMover> mover = nullptr,
                      std::unique_ptr<ServerPictures> pictures = nullptr,
                      QObject *parent = nullptr);
    // The system's desktop through Qt, and on X11 its compositing manager, pointer motion, the
    // mover of the panel and the server's pictures of the orb.
    PointerController(CompanionState &state, GuiTime &time, QObject *parent = nullptr);
    ~PointerController() override;

    // The companion follows the pointer even when idle (initially true).
    bool followCursor() const { return m_followCursor; }
    void setFollowCursor(bool follow) override;

    // Shows the panel without activating anything, starts watching the pointer's motion and
    // runs the first tick; the 60 Hz tick (FrameTimer) runs from then on while something moves.
    void start() override;

    // Whether the 60 Hz tick runs now.
    bool isTicking() const { return m_ticking; }

    // Flies the companion to `at` for `duration` seconds with `label` in its bubble, and rings
    // the spot with a 56-point overlay for as long.
    void point(Point at, const QString &label, double duration) override;

    // Flies the companion just right of the top-right corner of `rect` for `duration` seconds
    // with `label` in its bubble, and frames the rectangle (grown by 6 points) for as long.
    void highlight(const Rect &rect, const QString &label, double duration);

    // One motion step: what the timer runs. Once started, it also stops the timer when nothing
    // is left to move, and starts it when something is.
    void tick();

    // Where the orb's centre is (smoothed), and the spot it flies to, if any.
    Point position() const { return m_position; }
    std::optional<Point> target() const { return m_target; }

    CompanionPanel &panel() const { return *m_panel; }
    // The highlight overlays on screen, oldest first.
    std::vector<QWidget *> overlays() const;

private:
    bool hidden() const;
    // The pointer, read through the mover where it can, else from the desktop.
    Point mouseLocation();
    Point goal(Point mouse) const;
    // The motion step; true when the companion has arrived where it should be.
    bool step();
    void wake();
    void shownChanged();
    void watchMotion(bool watch);
    void pauseMotion(bool paused);
    void keepTicking();
    void rest(bool untilPointerMoves);
    void watchScreens();
    void showOverlay(std::optional<Rect> ring, std::optional<Rect> box, double duration);
    void removeOverlay(QWidget *window);
    void place();
    void setPanelFrame(const Rect &frame);
    // Moves the shown panel through the mover; false when it is Qt's to move.
    bool movePanelNatively(const QRect &geometry);
    // Tells Qt where the panel is if the mover kept the panel's moves from it (else nothing).
    void letQtHearOfPanel();
    void raisePanel();
    void setPanelTakesClicks(bool takesClicks);
    void applyCompositing();
    void shapeOverlay(QWidget *window);

    CompanionState &m_state;
    GuiTime &m_time;
    std::unique_ptr<CompanionDesktop> m_desktop;
    std::unique_ptr<ServerPictures> m_pictures; // before the panel, whose orb uses it
    std::unique_ptr<CompanionPanel> m_panel;
    std::unique_ptr<FloatingWindowMover> m_mover;
    FloatingWindowMover::WindowID m_framelessWindow = 0; // the native panel said to have no frame
    Point m_position;
    Point m_mouse; // the pointer as the last step saw it
    std::optional<Point> m_target;
    std::optional<double> m_targetUntil;
    std::vector<std::unique_ptr<QWidget>> m_overlays;
    bool m_followCursor = true;
    std::optional<QRect> m_panelGeometry; // what was last set on the window
    bool m_panelTakesClicks = false;
    bool m_compositing = true;
    bool m_started = false;
    bool m_ticking = false;        // subscribed to the frame timer
    bool m_watchingMotion = false; // the motion monitor runs (not while hidden)
    bool m_motionPaused = false;   // and is paused (while ticking)
    bool m_wasHidden = false;
    DelayedWork m_deadlineWake; // the tick that drops a target the companion rests on
    // Set while the companion rests and is shown: the next motion report wakes it, and only
    // that one (the monitor's thread clears it).
    std::atomic<bool> m_motionWanted{false};
    // Last: their threads post to this object and end before anything else goes.
    std::unique_ptr<PointerMotionMonitor> m_motion;
    std::unique_ptr<CompositorMonitor> m_compositor;
};

} // namespace ondrix
