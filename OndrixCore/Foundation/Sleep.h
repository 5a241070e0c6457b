#pragma once
// Cancellable waits on a clock that keeps counting while the machine is suspended, and the
// deadlines of waits on the steady clock. Thread-safe.

#include <chrono>
#include <functional>
#include <stop_token>

namespace ondrix {

// The longest wait anyone can ask for: about thirty years, "no deadline" in practice. Longer
// waits (infinity included) are cut to it, so adding one to a clock reading cannot overflow.
inline constexpr double kLongestWait = 1e9;

// `seconds` as the length of a wait: negative and NaN give 0, more than kLongestWait gives
// kLongestWait.
double waitSeconds(double seconds);

// The steady-clock moment `seconds` from now, the seconds taken as waitSeconds() takes them.
std::chrono::steady_clock::time_point deadlineAfter(double seconds);

// Blocks for `seconds` (as waitSeconds() takes them) unless `stop` is requested first.
// Throws Cancelled when stopped, also when the token was already stopped on entry.
void sleepFor(double seconds, std::stop_token stop);

// The form a component takes when tests must let time pass without waiting.
using SleepFunction = std::function<void(double seconds, std::stop_token stop)>;

// The production SleepFunction: sleepFor.
SleepFunction realSleep();

} // namespace ondrix
