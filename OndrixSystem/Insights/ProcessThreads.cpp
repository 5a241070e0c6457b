#include "OndrixSystem/Insights/ProcessThreads.h"

#include "OndrixCore/Foundation/ThreadOwner.h"

#include <utility>

namespace ondrix::ProcessThreads {

namespace {

// Destroyed at exit: every thread still running is asked to stop and is joined. Threads that
// end earlier are joined by the next one to end, so none piles up.
ThreadOwner &owner()
{
    static ThreadOwner instance;
    return instance;
}

} // namespace

std::stop_source start(std::function<void(std::stop_token)> body)
{
    return owner().start([body = std::move(body)](std::stop_token stop) {
        try {
            body(stop);
        } catch (...) {
            // Nothing may leave a thread; the body reports its own failures.
        }
    });
}

} // namespace ondrix::ProcessThreads
