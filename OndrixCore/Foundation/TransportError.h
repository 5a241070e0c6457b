#pragma once
// The error of a failed HTTP exchange (no connection, time-out, lost connection, ...).
// Immutable; safe to share between threads.

#include "OndrixCore/Foundation/Error.h"

#include <string>

namespace ondrix {

enum class TransportErrorCode {
    timedOut,
    cannotConnectToHost,
    networkConnectionLost,
    cannotFindHost,
    secureConnectionFailed,
    cancelled,
    responseTooLarge, // the body passed the request's maxBodyBytes
    other,
};

class TransportError final : public Error
{
public:
    // The description is the fixed text of `code`; for `other` and `responseTooLarge` it is
    // `detail` when given.
    explicit TransportError(TransportErrorCode code, const std::string &detail = {});

    TransportErrorCode code() const noexcept { return m_code; }

    // The fixed English text of a code.
    static std::string describe(TransportErrorCode code);

private:
    TransportErrorCode m_code;
};

} // namespace ondrix
