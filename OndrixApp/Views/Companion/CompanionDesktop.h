#pragma once
// What the companion reads of the desktop on every tick: the pointer and the screens, in global
// points with y growing upwards from the primary screen's bottom-left corner. Tests substitute
// a scripted desktop. GUI thread only.

#include "OndrixCore/Screen/Geometry.h"

#include <memory>
#include <vector>

namespace ondrix {

struct CompanionScreen
{
    Rect frame;        // the whole screen
    Rect visibleFrame; // the screen minus panels and docks
    bool isMain = false;

    friend bool operator==(const CompanionScreen &, const CompanionScreen &) = default;
};

class CompanionDesktop
{
public:
    virtual ~CompanionDesktop() = default;

    virtual Point mouseLocation() = 0;

    // The screens in the system's order; at most one is the main screen.
    virtual std::vector<CompanionScreen> screens() = 0;
};

// The desktop as Qt sees it: the cursor position, the screens with their available geometry,
// and Qt's primary screen as the main one.
std::unique_ptr<CompanionDesktop> makeQtCompanionDesktop();

} // namespace ondrix
