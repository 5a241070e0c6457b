#pragma once
// The X11 clipboard (the CLIPBOARD selection) read on a display connection of its own, made for
// each read: its owner's answers, incremental (INCR) transfers included, are awaited only up to
// the read's deadline and kept only up to its size cap. Thread-safe; each read is confined to the
// thread that calls it. Xlib stays out of this header.

#include "Platform/ClipboardReader.h"

#include <optional>
#include <string>

namespace ondrix {

class X11ClipboardReader final : public ClipboardReader
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit X11ClipboardReader(std::optional<std::string> displayName = std::nullopt)
        : m_displayName(std::move(displayName))
    {}

    ClipboardRead read(const ClipboardReadLimits &limits, std::stop_token stop) override;

private:
    const std::optional<std::string> m_displayName;
};

} // namespace ondrix
