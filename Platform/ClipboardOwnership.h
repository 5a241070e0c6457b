#pragma once
// Who holds the desktop's clipboard. On X11 what the clipboard holds lives in the program that
// owns it, which serves every paste: the clipboard is empty only while nobody owns it, whether
// or not its owner answers when asked what it holds. A clipboard manager, where one runs, takes
// over what a program leaves on the clipboard when it ends; without one, what a program puts
// there goes with it.
//
// Implementations are thread-safe; each call blocks briefly on the desktop, so call them from a
// worker, never from the GUI thread.

#include <optional>

namespace ondrix {

class ClipboardOwnership
{
public:
    struct Owners
    {
        // Some program owns the clipboard: it holds something, whatever it answers.
        bool clipboard = false;
        // A clipboard manager runs.
        bool manager = false;

        friend bool operator==(const Owners &, const Owners &) = default;
    };

    virtual ~ClipboardOwnership() = default;

    // The owners now; nullopt when the desktop cannot be reached. Never throws.
    virtual std::optional<Owners> owners() = 0;
};

} // namespace ondrix
