#pragma once
// What the companion shows while the agent drives the pointer or keyboard: a label for each
// action the computer controller reports, the bubble text that tells the user how to stop it,
// and the spot to point at, converted from the controller's frame (origin at the primary
// screen's top-left, y growing down) to the companion's (origin at its bottom-left, y growing
// up). Pure functions; thread-safe.

#include "OndrixCore/Screen/Geometry.h"

#include <string>
#include <string_view>

namespace ondrix {

class ComputerActivity final
{
public:
    ComputerActivity() = delete;

    // "Clicking", "Typing", "Pressing keys", "Scrolling", "Dragging"; "Working" for any other.
    static std::string label(std::string_view action);

    // The label followed by "… (Esc to stop)".
    static std::string bubble(std::string_view action);

    // `point` from the controller's frame in the companion's: x unchanged, y measured from the
    // bottom of a first screen `firstScreenHeight` points high (0 when there is no screen).
    static Point companionPoint(Point point, double firstScreenHeight);
};

} // namespace ondrix
