#pragma once
// A display connection of our own (openOwnDisplay) made at its first use, tried once: a display
// that cannot be reached is not asked again. Closed with the object. Confined to the thread that
// uses it. Xlib stays out of this header, as its macros clash with the application's names.

#include <optional>
#include <string>
#include <utility>

struct _XDisplay;

namespace ondrix {

class OwnDisplayOnDemand final
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit OwnDisplayOnDemand(std::optional<std::string> displayName)
        : m_displayName(std::move(displayName))
    {}
    ~OwnDisplayOnDemand();

    OwnDisplayOnDemand(const OwnDisplayOnDemand &) = delete;
    OwnDisplayOnDemand &operator=(const OwnDisplayOnDemand &) = delete;

    // The connection, made now if it was not tried yet; null without a display.
    _XDisplay *get();
    // The connection if one was made, without trying.
    _XDisplay *ifOpen() const { return m_display; }

private:
    const std::optional<std::string> m_displayName;
    _XDisplay *m_display = nullptr;
    bool m_tried = false;
};

} // namespace ondrix
