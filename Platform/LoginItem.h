#pragma once
// Whether the program starts by itself when the user logs in. Implementations are thread-safe;
// their calls block on the file system.

namespace ondrix {

class LoginItem
{
public:
    virtual ~LoginItem() = default;

    // Makes the program start at login (true) or no longer (false); asking for what is already
    // so is fine. Throws ondrix::Error saying what failed; the previous state then stays.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace ondrix
