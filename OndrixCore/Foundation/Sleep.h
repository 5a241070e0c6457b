#pragma once
// Cancellable waits on a clock that keeps counting while the machine is suspended.
// Thread-safe.

#include <functional>
#include <stop_token>

namespace ondrix {

// Blocks for `seconds` (negative or NaN counts as zero) unless `stop` is requested first.
// Throws Cancelled when stopped, also when the token was already stopped on entry.
void sleepFor(double seconds, std::stop_token stop);

// The form a component takes when tests must let time pass without waiting.
using SleepFunction = std::function<void(double seconds, std::stop_token stop)>;

// The production SleepFunction: sleepFor.
SleepFunction realSleep();

} // namespace ondrix
