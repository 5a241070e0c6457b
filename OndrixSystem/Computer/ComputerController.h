#pragma once
// The one object through which the agent sees and drives the desktop: JPEG screenshots of one
// display (whole, or a zoomed region) and synthesized mouse, wheel and keyboard input, converting
// between screenshot pixels (where the model reads and names places) and global screen points.
//
// Thread-safe. Like an actor, operations may interleave only where one waits or calls the action
// hook; the agent runtime runs computer actions one after another anyway. Operations block for
// their waits (tens of milliseconds; a held key up to 300 s): call them from a worker thread.
//
// X11 events carry no tag of their origin, so every key event the controller posts is noted in
// ownEvents() first; a global Escape monitor claims those notes to skip the controller's own
// presses.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixSystem/Computer/ComputerControlling.h"
#include "OndrixSystem/Computer/DisplayGeometry.h"
#include "OndrixSystem/Computer/SyntheticEventRecord.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/ScreenCapturer.h"

#include <functional>
#include <memory>

namespace ondrix {

class ComputerController final : public ComputerControlling
{
public:
    // Called before the events of an action are posted, with the action's name ("click", "drag",
    // "scroll", "key", "type") and, where the action has one, its spot in global points. Runs on
    // the calling thread without any lock of the controller held; may block.
    using ActionHook = std::function<void(const std::string &action, std::optional<Point> point)>;

    // `screen` and `input` are the desktop to see and drive (the program passes this session's,
    // tests pass fakes); neither may be null. `sleep` serves every wait (tests pass one that
    // returns at once).
    ComputerController(std::shared_ptr<ScreenCapturer> screen,
                       std::shared_ptr<InputSynthesizer> input, SleepFunction sleep = realSleep());

    // Replaces the action hook; an empty function removes it.
    void setOnAction(ActionHook hook);

    bool canControl() override;
    // Whether the screen can be captured.
    bool canSee();

    // The cached display geometry, choosing the display under the pointer (else the main display)
    // when none is cached or the display layout changed since it was chosen. Throws
    // ComputerError::noDisplay when there is no display at all.
    DisplayGeometry ensureGeometry();
    // The cached geometry, if any.
    std::optional<DisplayGeometry> geometry() const;
    // Forgets the cached geometry so the next operation chooses the display again.
    void resetDisplay();

    // The record of the key events this controller posted. Shared; never null.
    std::shared_ptr<SyntheticEventRecord> ownEvents() const { return m_ownEvents; }

    ToolResultContent screenshot() override;
    ToolResultContent zoom(const std::vector<double> &region) override;
    std::optional<Point> point(const JSONValue &input, const std::string &key) override;
    void move(Point to) override;
    void click(const JSONValue &input, MouseButton button, int count,
               std::stop_token stop) override;
    // A cancelled drag still releases the button where the pointer got to.
    void drag(const JSONValue &input, std::stop_token stop) override;
    void mouseButton(bool down) override;
    void scroll(const JSONValue &input) override;
    std::string cursorPosition() override;
    void key(const std::string &text, int repeatCount, std::stop_token stop) override;
    // A cancelled hold still releases the key and its modifiers.
    void holdKey(const std::string &text, double seconds, std::stop_token stop) override;
    void type(const std::string &text, std::stop_token stop) override;

private:
    void requireControl();
    void requireSight();
    Point currentPointer();
    void callHook(const std::string &action, std::optional<Point> point);
    void post(const InputEvent &event);
    ToolResultContent capture(const DisplayGeometry &geometry, std::optional<Rect> source,
                              Size outSize);

    const std::shared_ptr<ScreenCapturer> m_screen;
    const std::shared_ptr<InputSynthesizer> m_input;
    const SleepFunction m_sleep;
    const std::shared_ptr<SyntheticEventRecord> m_ownEvents;

    mutable Mutex m_mutex;
    std::optional<DisplayGeometry> m_geometry ONDRIX_GUARDED_BY(m_mutex);
    // The display layout the geometry was chosen in.
    uint64_t m_geometryLayout ONDRIX_GUARDED_BY(m_mutex) = 0;
    ActionHook m_onAction ONDRIX_GUARDED_BY(m_mutex);
    // The pictures of the last capture, whose memory the next one uses again (taken out while a
    // capture runs, so a second capture at the same time simply gets fresh memory).
    RGBImage m_pictureBuffer ONDRIX_GUARDED_BY(m_mutex);
    RGBImage m_scaledBuffer ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
