#pragma once
// One change of the display state, read from the system's power log. A plain value: copy it
// freely between threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <functional>

namespace ondrix {

struct ScreenEvent
{
    Date date;
    bool isOn = false; // true when the display turned on, false when it turned off

    friend bool operator==(const ScreenEvent &, const ScreenEvent &) = default;
};

// Keys are the field names, both required.
template <> struct JSONCoder<ScreenEvent>
{
    static JSONValue encode(const ScreenEvent &event, DateCoding dates);
    static ScreenEvent decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::ScreenEvent>
{
    size_t operator()(const ondrix::ScreenEvent &event) const;
};
