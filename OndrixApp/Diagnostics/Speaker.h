#pragma once
// Says a text aloud through the desktop's sound output, the way the system's speech program
// does, so that the microphone can hear it. Implementations are thread-safe; speaking blocks
// for as long as the speech lasts, so call it from a worker, never from the GUI thread.

#include <stop_token>
#include <string>

namespace ondrix {

class Speaker
{
public:
    virtual ~Speaker() = default;

    // Says `text` and returns once it has been played. Throws Error (its description says
    // why) when the speech cannot be made or played, and Cancelled when `stop` is requested
    // first.
    virtual void say(const std::string &text, std::stop_token stop) = 0;
};

} // namespace ondrix
