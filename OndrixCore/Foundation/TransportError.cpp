/*
 * Turns a transport error code into the message that the Error base class carries, using either a
 * fixed text or the caller's detail.
 */
#include "OndrixCore/Foundation/TransportError.h"

namespace ondrix {

std::string TransportError::describe(TransportErrorCode code)
{
    switch (code) {
    case TransportErrorCode::timedOut:
        return "The request timed out.";
    case TransportErrorCode::cannotConnectToHost:
        return "Could not connect to the server.";
    case TransportErrorCode::networkConnectionLost:
        return "The network connection was lost.";
    case TransportErrorCode::cannotFindHost:
        return "A server with the specified hostname could not be found.";
    case TransportErrorCode::secureConnectionFailed:
        return "A TLS error caused the secure connection to fail.";
    case TransportErrorCode::cancelled:
        return "The request was cancelled.";
    case TransportErrorCode::responseTooLarge:
        return "The response is larger than allowed.";
    // Leaves the switch for the general text below, as would a value outside the enumeration.
    // Without a default label, compilers can warn about an enumerator that is not handled.
    case TransportErrorCode::other:
        break;
    }
    return "The request failed.";
}

// A detail given with another code is dropped: timedOut with "x" still reads "The request timed
// out."
TransportError::TransportError(TransportErrorCode code, const std::string &detail)
    : Error((code == TransportErrorCode::other || code == TransportErrorCode::responseTooLarge) &&
                    !detail.empty()
                ? detail
                : describe(code)),
      m_code(code)
{}

} // namespace ondrix
