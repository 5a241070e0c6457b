#pragma once
// The owners of the X11 clipboard (the CLIPBOARD selection) and of its manager's selection
// (CLIPBOARD_MANAGER), asked of the server on a display connection of its own, made for each
// call. Nothing is asked of the owners themselves. Thread-safe. Xlib stays out of this header.

#include "Platform/ClipboardOwnership.h"

#include <optional>
#include <string>

namespace ondrix {

class X11ClipboardOwnership final : public ClipboardOwnership
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit X11ClipboardOwnership(std::optional<std::string> displayName = std::nullopt)
        : m_displayName(std::move(displayName))
    {}

    std::optional<Owners> owners() override;

private:
    const std::optional<std::string> m_displayName;
};

} // namespace ondrix
