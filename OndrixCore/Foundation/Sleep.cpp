#include "OndrixCore/Foundation/Sleep.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/StopWake.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/timerfd.h>

namespace ondrix {

namespace {

// The fallback when no timer can be made: the steady clock, which stops while the machine
// is suspended.
void steadySleep(double seconds, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    condition.wait_until(lock, stop, deadlineAfter(seconds), [] { return false; });
}

} // namespace

double waitSeconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return std::min(seconds, kLongestWait);
}

std::chrono::steady_clock::time_point deadlineAfter(double seconds)
{
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(waitSeconds(seconds)));
}

void sleepFor(double seconds, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    const double wait = waitSeconds(seconds);
    if (wait == 0)
        return;

    // A timer on the boot clock keeps counting while the machine sleeps, so a wait of
    // 30 seconds that spans a suspend ends on time after the wake-up.
    FileDescriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    const StopWake wake(stop);
    itimerspec spec{};
    const double whole = std::floor(wait);
    spec.it_value.tv_sec = static_cast<time_t>(whole);
    spec.it_value.tv_nsec = static_cast<long>((wait - whole) * 1e9);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
        spec.it_value.tv_nsec = 1; // zero would disarm the timer
    if (!timer.isValid() || !wake.isValid() ||
        ::timerfd_settime(timer.get(), 0, &spec, nullptr) != 0) {
        steadySleep(wait, stop);
    } else {
        pollfd watched[2] = {{timer.get(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
    }
    if (stop.stop_requested())
        throw Cancelled();
}

SleepFunction realSleep()
{
    return [](double seconds, std::stop_token stop) { sleepFor(seconds, stop); };
}

} // namespace ondrix
