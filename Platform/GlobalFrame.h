#pragma once
// The one conversion between the y-up global frame that screen mappings, pointing and the
// companion use (origin at the primary display's bottom-left corner, y growing upwards) and the
// y-down frames of X11 and Qt (y growing downwards). Pure functions; thread-safe.
//
// `primary` is the primary display's frame in the same y-down coordinates as the value being
// converted; the y-up frame's origin is that display's bottom-left corner.

#include "OndrixCore/Screen/Geometry.h"

namespace ondrix {

// A y-down rectangle in the y-up global frame.
Rect yUpFromYDown(const Rect &rect, const Rect &primary);

// A y-up global rectangle in the y-down coordinates `primary` is given in.
Rect yDownFromYUp(const Rect &rect, const Rect &primary);

} // namespace ondrix
