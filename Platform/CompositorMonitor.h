#pragma once
// Whether a compositing manager runs on the desktop. Without one, X11 shows the transparent
// pixels of a translucent window as black, so windows meant to float over others (the companion
// and its overlays) cut themselves down to what they paint. Implementations are thread-safe.

#include <functional>

namespace ondrix {

class CompositorMonitor
{
public:
    using Observer = std::function<void(bool compositing)>;

    virtual ~CompositorMonitor() = default;

    // Whether a compositing manager runs now. True when it cannot be told (no display): there
    // is nothing to mend then.
    virtual bool isCompositing() const = 0;

    // From now on calls `observer` with the new answer after each change, on a thread of the
    // monitor's (not the caller's), replacing an earlier observer. An observer being called when
    // it is replaced finishes that call; the monitor's destructor waits for it. Set the observer
    // before reading isCompositing() so that no change falls between the two.
    virtual void observe(Observer observer) = 0;
};

} // namespace ondrix
