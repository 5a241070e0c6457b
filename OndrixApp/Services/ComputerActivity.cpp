/*
 * Looks up an action's label in a fixed table, appends the stop hint to it for the bubble, and
 * flips a point's y between the two screen frames.
 */
#include "OndrixApp/Services/ComputerActivity.h"

#include <array>
#include <utility>

namespace ondrix {

std::string ComputerActivity::label(std::string_view action)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLabels = {{
        {"click", "Clicking"},
        {"type", "Typing"},
        {"key", "Pressing keys"},
        {"scroll", "Scrolling"},
        {"drag", "Dragging"},
    }};
    for (const auto &[name, text] : kLabels) {
        // The match is exact and case-sensitive; anything else falls through to "Working".
        if (name == action)
            return std::string(text);
    }
    return "Working";
}

std::string ComputerActivity::bubble(std::string_view action)
{
    return label(action) + "… (Esc to stop)";
}

Point ComputerActivity::companionPoint(Point point, double firstScreenHeight)
{
    return {point.x, firstScreenHeight - point.y};
}

} // namespace ondrix
