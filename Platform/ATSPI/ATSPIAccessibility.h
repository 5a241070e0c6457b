#pragma once
// The accessibility system of a Linux desktop session: AT-SPI, through libatspi.
//
// Elements speak the names of AccessibleElement: roles link, entry, multi-line text, web
// document, panel and section read as "AXLink", "AXTextField", "AXTextArea", "AXWebArea" and
// "AXGroup" (other roles as AT-SPI names them); "AXTitle" is the accessible name,
// "AXDescription" the name (the description when the name is empty), "AXHelp" the description,
// "AXValue" the text contents; "AXChildren", "AXChildrenInNavigationOrder", "AXVisibleChildren"
// and "AXContents" are all the children; an application's "AXWindows" are its frames and
// "AXFocusedWindow" the active one. "AXPress" performs the element's first action; setting
// "AXFocused" grabs the focus and setting "AXValue" replaces the text contents. Setting
// "AXEnhancedUserInterface" is accepted and does nothing: AT-SPI has no such switch.
//
// Thread-safe. libatspi is not, so every call into it, in every object of this file, is
// serialized on one lock, and its D-Bus traffic is dispatched on a main context of its own
// (never the application's main loop, which runs on the GUI thread).

#include "Platform/AccessibleElement.h"

namespace ondrix {

class ATSPIAccessibility final : public Accessibility
{
public:
    // Connects to the accessibility bus at the first call that needs it, and again at later
    // calls while it cannot be reached.
    ATSPIAccessibility() = default;

    // Whether the AT-SPI registry answers.
    bool isTrusted() override;

    // The application of that process among the registry's applications.
    AccessibleElementPtr applicationElement(int64_t processID) override;
};

} // namespace ondrix
