#pragma once
// Moves the companion: 60 times a second it glides the panel after the pointer (or keeps it
// resting, when following is off and nothing goes on), flies it to a spot it was asked to point
// at or frame, or parks it at the top centre of the main screen while a dictation can be
// discarded. It also opens the short-lived ring and box overlays. Motion is computed in global
// points with y growing upwards (CompanionDesktop) and converted for Qt only when the panel's
// frame is set. Where no compositing manager runs, the panel and the overlays are cut down to
// what they paint. GUI thread only.

#include "OndrixApp/Companion/CompanionDesktop.h"
#include "OndrixCore/Screen/Geometry.h"
#include "Platform/CompositorMonitor.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ondrix {

class CompanionPanel;
class CompanionState;
class GuiTime;

class PointerController final : public QObject
{
    Q_OBJECT

public:
    // `state` and `time` must outlive the controller. `compositor` null: assume one runs.
    PointerController(CompanionState &state, GuiTime &time,
                      std::unique_ptr<CompanionDesktop> desktop,
                      std::unique_ptr<CompositorMonitor> compositor, QObject *parent = nullptr);
    // The system's desktop through Qt, and on X11 its compositing manager.
    PointerController(CompanionState &state, GuiTime &time, QObject *parent = nullptr);
    ~PointerController() override;

    // The companion follows the pointer even when idle (initially true).
    bool followCursor() const { return m_followCursor; }
    void setFollowCursor(bool follow) { m_followCursor = follow; }

    // Shows the panel without activating anything and (re)starts the 60 Hz tick (FrameTimer).
    void start();

    // Flies the companion to `at` for `duration` seconds with `label` in its bubble, and rings
    // the spot with a 56-point overlay for as long.
    void point(Point at, const QString &label, double duration);

    // Flies the companion just right of the top-right corner of `rect` for `duration` seconds
    // with `label` in its bubble, and frames the rectangle (grown by 6 points) for as long.
    void highlight(const Rect &rect, const QString &label, double duration);

    // One motion step: what the timer runs.
    void tick();

    // Where the orb's centre is (smoothed), and the spot it flies to, if any.
    Point position() const { return m_position; }
    std::optional<Point> target() const { return m_target; }

    CompanionPanel &panel() const { return *m_panel; }
    // The highlight overlays on screen, oldest first.
    std::vector<QWidget *> overlays() const;

private:
    void showOverlay(std::optional<Rect> ring, std::optional<Rect> box, double duration);
    void removeOverlay(QWidget *window);
    void place();
    void setPanelFrame(const Rect &frame);
    void raisePanel();
    void setPanelTakesClicks(bool takesClicks);
    void applyCompositing();
    void shapeOverlay(QWidget *window);

    CompanionState &m_state;
    GuiTime &m_time;
    std::unique_ptr<CompanionDesktop> m_desktop;
    std::unique_ptr<CompanionPanel> m_panel;
    Point m_position;
    std::optional<Point> m_target;
    std::optional<double> m_targetUntil;
    std::vector<std::unique_ptr<QWidget>> m_overlays;
    bool m_followCursor = true;
    std::optional<QRect> m_panelGeometry; // what was last set on the window
    bool m_panelTakesClicks = false;
    bool m_compositing = true;
    // Last: its thread posts to this object and ends before anything else goes.
    std::unique_ptr<CompositorMonitor> m_compositor;
};

} // namespace ondrix
