#pragma once
// Who this program is to the desktop. One id, "ondrix", names everything the desktop keys on:
// the desktop entry (ondrix.desktop), the class of every window (WM_CLASS), the keyring items'
// service and the single-instance socket; notifications name the entry and carry the shown name.
// Constants, and one set-up call for the GUI thread.

namespace ondrix {

class AppIdentity final
{
public:
    AppIdentity() = delete;

    // The id: desktop file id without ".desktop", window class, keyring service, socket name.
    static constexpr const char *kID = "ondrix";
    // The name the user sees.
    static constexpr const char *kName = "Ondrix";

    // Names the running application after kID, so that its windows carry the class kID and the
    // desktop finds its entry. Call on the GUI thread after the application object is made and
    // before the first window is shown.
    static void apply();
};

} // namespace ondrix
