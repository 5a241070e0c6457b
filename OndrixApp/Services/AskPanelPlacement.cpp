#include "OndrixApp/Services/AskPanelPlacement.h"

#include <algorithm>

namespace ondrix {

namespace {

// The window system's point-in-rectangle test in an unflipped frame: the left and bottom edges
// belong to the rectangle, the right and top edges to its neighbours, so a point on the seam of
// two screens picks exactly one of them.
bool contains(const Rect &rect, Point point)
{
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() &&
           point.y < rect.maxY();
}

} // namespace

Rect AskPanelPlacement::workingArea(Point pointer, const std::vector<PlacementScreen> &screens)
{
    for (const PlacementScreen &screen : screens) {
        if (contains(screen.frame, pointer))
            return screen.workingArea;
    }
    if (!screens.empty())
        return screens.front().workingArea;
    return kFallbackWorkingArea;
}

Rect AskPanelPlacement::frame(const AskPanelPlacementInput &input)
{
    const Rect area = workingArea(input.pointer, input.screens);
    const Point pointer = input.pointer;

    const double width = std::max(input.current.width, kMinimumWidth);
    const double height = input.hasItems
                              ? std::max(input.current.height, kConversationMinimumHeight)
                              : std::clamp(input.fittingHeight.value_or(kHeightWithoutContent),
                                           kCompactMinimumHeight, kCompactMaximumHeight);

    double x = pointer.x + kPointerGap;
    if (pointer.x + kPointerGap + width > area.maxX())
        x = pointer.x - width - kPointerGap;

    // Below the pointer, its top edge kPointerGap under it; above it when that leaves the area.
    double y = pointer.y - height - kPointerGap;
    if (y < area.minY())
        y = std::min(area.maxY() - height, pointer.y + kPointerGap);

    // One clamp after the other, not std::clamp: with a panel larger than the area the second
    // bound wins, which keeps the panel's top-left part on screen.
    x = std::max(x, area.minX() + kEdgeMargin);
    x = std::min(x, area.maxX() - width - kEdgeMargin);
    y = std::max(y, area.minY() + kEdgeMargin);
    y = std::min(y, area.maxY() - height - kEdgeMargin);
    return Rect(x, y, width, height);
}

std::optional<Rect> AskPanelPlacement::grown(const Rect &panel, const Rect &workingArea)
{
    if (panel.size.height >= kGrowBelowHeight)
        return std::nullopt;
    const double height =
        std::min(workingArea.size.height - 2 * kEdgeMargin, kConversationMinimumHeight);
    const double y = std::max(panel.maxY() - height, workingArea.minY() + kEdgeMargin);
    return Rect(panel.minX(), y, panel.size.width, height);
}

} // namespace ondrix
