#pragma once
// Threads that belong to the process rather than to whoever started them: work that keeps
// running after its starter is gone, until it is asked to stop or the process ends. When the
// process exits (static destruction) every such thread still running is asked to stop and is
// joined, so none is cut off inside a file write. They are owned by one process-wide
// ThreadOwner, so the process must not exit from one of them (that asserts in Debug).
//
// Thread-safe: start() may be called from any thread, also from one of these threads.

#include <functional>
#include <stop_token>

namespace ondrix::ProcessThreads {

// Runs `body` on a new thread kept until the process exits, and returns the stop source that
// asks it to end; `body` must return once its token is stopped. Exceptions that leave `body`
// are dropped.
std::stop_source start(std::function<void(std::stop_token)> body);

} // namespace ondrix::ProcessThreads
