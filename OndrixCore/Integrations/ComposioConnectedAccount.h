#pragma once
// One of the user's connections to an app at the app-integration service. Identified by its id.
// A plain value; copies may go to any thread.

#include "OndrixCore/Foundation/JSONValue.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

struct ComposioConnectedAccount
{
    std::string id;                       // also the account's identity
    std::string toolkitSlug;              // the connected app
    std::string status;                   // always upper case, as in "ACTIVE"
    std::optional<std::string> createdAt; // the service's text, not parsed

    bool isActive() const { return status == "ACTIVE"; }

    // Reads one connected account leniently; the status is upper-cased and "UNKNOWN" when
    // missing. Never throws.
    static ComposioConnectedAccount fromJSON(const JSONValue &json);

    friend bool operator==(const ComposioConnectedAccount &,
                           const ComposioConnectedAccount &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::ComposioConnectedAccount>
{
    size_t operator()(const ondrix::ComposioConnectedAccount &account) const;
};
