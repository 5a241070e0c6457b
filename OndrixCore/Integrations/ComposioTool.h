#pragma once
// One action that the app-integration service can run, as its replies describe it. A plain
// value; copies may go to any thread.

#include "OndrixCore/Foundation/JSONValue.h"

#include <cstddef>
#include <functional>
#include <string>

namespace ondrix {

struct ComposioTool
{
    std::string slug;        // "GMAIL_FETCH_EMAILS"
    std::string name;        // display name
    std::string description; // what the action does
    std::string toolkitSlug; // the app it belongs to, "gmail"
    std::string toolkitName; // that app's display name
    JSONValue inputSchema;   // the JSON schema of its arguments, passed on unchanged
    bool noAuth = false;     // runs without a connected account
    bool isDeprecated = false;

    // Reads one element of the service's tool list leniently: missing values and values of the
    // wrong kind take defaults. Never throws.
    static ComposioTool fromJSON(const JSONValue &json);

    friend bool operator==(const ComposioTool &, const ComposioTool &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::ComposioTool>
{
    size_t operator()(const ondrix::ComposioTool &tool) const;
};
