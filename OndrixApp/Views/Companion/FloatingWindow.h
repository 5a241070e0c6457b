#pragma once
// Windows that float over everything without ever taking focus: the companion's panel and its
// highlight overlays. On X11 they bypass the window manager (override-redirect: on every
// workspace, never decorated or focused by it) and are translucent. GUI thread only.

#include <QRegion>
#include <QWidget>
#include <optional>

namespace ondrix {

// Gives `window` (a top-level widget not yet shown) its flags and attributes: frameless, above
// other windows, no focus, outside the window manager, translucent, shown without activating,
// and its native window made at once.
void makeFloatingWindow(QWidget *window);

// Lets clicks through to the windows below (an empty input region) or takes them again.
void setClickThrough(QWidget *window, bool clickThrough);

// Without a compositing manager an X server shows transparent pixels black, so a window is cut
// down to the region it paints (in its own coordinates), or to nothing when it paints nothing.
// nullopt takes the cut away again (a compositor blends the transparent pixels).
void shapeWindow(QWidget *window, const std::optional<QRegion> &painted);

} // namespace ondrix
