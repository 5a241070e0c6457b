#pragma once
// Where a key may travel: over https to any host, or over plain http to this computer only (a
// loopback address), where nobody on the way can read it. Every request that carries a key is
// held against this rule before anything is sent, whatever set its address.
//
// Pure functions and an immutable error; usable from any thread.

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/URL.h"

#include <string_view>

namespace ondrix {

// Whether a key may be sent to `url`: https to any host, or plain http to a loopback host only
// (127.0.0.0/8 written as four decimal numbers, [::1], or localhost in any case; names that merely
// resolve there do not count). Every other scheme or host: false.
bool mayCarryKey(const URL &url);

// A key was not sent: its address is plain http to another computer. The description names the
// host and what to change, and the environment variable when one set the address.
class UnsafeKeyAddress final : public Error
{
public:
    // `owner` names whose key it is ("Groq"); `variable` is the environment variable that set
    // the address, empty when it came from the settings.
    UnsafeKeyAddress(std::string_view owner, const URL &address, std::string_view variable = {});
};

} // namespace ondrix
