#pragma once
// The error of every failure the desktop signal reader finds itself: one sentence for the user.
// Immutable; safe to share between threads.

#include "OndrixCore/Foundation/Error.h"

#include <string>

namespace ondrix {

class SignalError final : public Error
{
public:
    explicit SignalError(std::string message) : Error(std::move(message)) {}

    const std::string &message() const noexcept { return description(); }
};

} // namespace ondrix
