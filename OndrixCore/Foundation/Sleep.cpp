#include "OndrixCore/Foundation/Sleep.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ondrix {

namespace {

// The fallback when no timer can be made: the steady clock, which stops while the machine
// is suspended.
void steadySleep(double seconds, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    condition.wait_until(lock, stop, deadline, [] { return false; });
}

} // namespace

void sleepFor(double seconds, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    if (!(seconds > 0))
        return;
    // Cap absurd values so the duration arithmetic cannot overflow.
    const double capped = std::min(seconds, 1e9);

    // A timer on the boot clock keeps counting while the machine sleeps, so a wait of
    // 30 seconds that spans a suspend ends on time after the wake-up.
    FileDescriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (timer.get() < 0 || wake.get() < 0) {
        steadySleep(capped, stop);
    } else {
        itimerspec spec{};
        const double whole = std::floor(capped);
        spec.it_value.tv_sec = static_cast<time_t>(whole);
        spec.it_value.tv_nsec = static_cast<long>((capped - whole) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1; // zero would disarm the timer
        if (::timerfd_settime(timer.get(), 0, &spec, nullptr) != 0) {
            steadySleep(capped, stop);
        } else {
            // Destroyed before the descriptors close: its destructor waits for a callback
            // that is running on another thread.
            std::stop_callback onStop(stop, [fd = wake.get()] {
                const uint64_t one = 1;
                [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
            });
            pollfd watched[2] = {{timer.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
            }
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
