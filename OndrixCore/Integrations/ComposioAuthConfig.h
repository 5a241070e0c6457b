#pragma once
// One auth configuration of an app at the app-integration service; new connections to the app
// are made through one. A plain value.

#include "OndrixCore/Foundation/JSONValue.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

struct ComposioAuthConfig
{
    std::string id;
    bool managed = false; // the service holds the app's OAuth credentials itself
    bool enabled = false; // may be used for new connections

    // Reads one element of the auth configuration list: nullopt (skip it) unless it is an
    // object whose "id" is a string. Never throws.
    static std::optional<ComposioAuthConfig> fromJSON(const JSONValue &json);

    friend bool operator==(const ComposioAuthConfig &, const ComposioAuthConfig &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::ComposioAuthConfig>
{
    size_t operator()(const ondrix::ComposioAuthConfig &config) const;
};
