#pragma once
// Where the ask panel goes: beside the pointer on the screen that holds it, clear of the
// working area's edges, compact while the conversation is empty and taller once it has items;
// and how a compact panel grows once the first item arrives. All in the global y-up frame
// (origin at the primary screen's bottom-left corner), so the callers convert from Qt once at
// the boundary (ScreenFrames). Plain functions over plain values; callable from any thread.

#include "OndrixCore/Screen/Geometry.h"

#include <optional>
#include <vector>

namespace ondrix {

// One screen as the placement sees it: its whole frame and its working area (without panels
// and docks), both y-up.
struct PlacementScreen
{
    Rect frame;
    Rect workingArea;
};

struct AskPanelPlacementInput
{
    Point pointer;
    // The screens, the main (primary) one first; empty when there is no screen at all.
    std::vector<PlacementScreen> screens;
    // The panel's current size.
    Size current;
    // The height the content asks for; nullopt when the panel has no content.
    std::optional<double> fittingHeight;
    // The conversation's transcript has items.
    bool hasItems = false;
};

class AskPanelPlacement final
{
public:
    AskPanelPlacement() = delete;

    static constexpr double kMinimumWidth = 460;
    static constexpr double kCompactMinimumHeight = 140;
    static constexpr double kCompactMaximumHeight = 520;
    static constexpr double kConversationMinimumHeight = 560;
    static constexpr double kHeightWithoutContent = 300;
    static constexpr double kPointerGap = 14;
    static constexpr double kEdgeMargin = 8;
    // The working area when there is no screen at all.
    static inline const Rect kFallbackWorkingArea{0, 0, 1440, 900};
    // A visible panel lower than this grows once the conversation has items.
    static constexpr double kGrowBelowHeight = 500;

    // The working area that holds `pointer`: the first screen whose frame contains it (the
    // left and bottom edges inside, the right and top edges outside), else the first screen,
    // else kFallbackWorkingArea().
    static Rect workingArea(Point pointer, const std::vector<PlacementScreen> &screens);

    // The panel's frame beside the pointer: to its right and below it where there is room,
    // otherwise to its left or above it, then held kEdgeMargin inside the working area (the
    // top-left margins win when the panel is larger than the area).
    static Rect frame(const AskPanelPlacementInput &input);

    // The frame a visible panel with a non-empty conversation grows to: the same top edge, x and
    // width, the height min(area height − 16, 560), but never below the area's bottom + 8.
    // nullopt when the panel is already kGrowBelowHeight high or more. `workingArea` is that of
    // the panel's screen, or the panel's own frame when it has none.
    static std::optional<Rect> grown(const Rect &panel, const Rect &workingArea);
};

} // namespace ondrix
