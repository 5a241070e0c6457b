#pragma once
// System-wide shortcuts taken from the desktop: while a combination is grabbed, pressing it
// anywhere reaches this program and nothing else. Combinations are macOS key codes with Carbon
// modifier masks (HotkeySpec), as settings store them. Implementations are thread-safe; the
// press handler runs on a thread of the grabber's own.

#include "OndrixCore/Storage/HotkeySpec.h"

#include <cstdint>
#include <functional>

namespace ondrix {

class HotkeyGrabber
{
public:
    // Called with the id a combination was grabbed under, once per press: a key held down fires
    // once, and the Caps Lock and Num Lock states do not matter.
    using PressHandler = std::function<void(uint32_t id)>;

    virtual ~HotkeyGrabber() = default;

    // Replaces the press handler. A call of the old one in progress finishes. Set it before the
    // first grab so that no press is missed.
    virtual void setPressHandler(PressHandler handler) = 0;

    // Grabs `spec` under `id` (an id not in use). Returns false, holding nothing, when the
    // desktop refuses it: another program holds the combination, or it has no key here. Blocks
    // for a round trip to the desktop.
    virtual bool grab(uint32_t id, const HotkeySpec &spec) = 0;

    // Lets go of the combination grabbed under `id`; an unknown id is ignored. A press already
    // reported may still reach the handler's caller, which must expect ids it no longer holds.
    virtual void ungrab(uint32_t id) = 0;
};

} // namespace ondrix
