#include "OndrixCore/Foundation/Sleep.h"

#include "OndrixCore/Foundation/Error.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace ondrix {

void sleepFor(double seconds, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    if (!(seconds > 0))
        return;
    // Cap absurd values so the duration arithmetic cannot overflow.
    const double capped = std::min(seconds, 1e9);
    std::mutex mutex;
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(capped));
    condition.wait_until(lock, stop, deadline, [] { return false; });
    if (stop.stop_requested())
        throw Cancelled();
}

SleepFunction realSleep()
{
    return [](double seconds, std::stop_token stop) { sleepFor(seconds, stop); };
}

} // namespace ondrix
