#pragma once
// One app offered by the app-integration service. Identified by its slug. A plain value; copies
// may go to any thread.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/URL.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

struct ComposioToolkit
{
    std::string slug; // "gmail"; also the toolkit's identity
    std::string name;
    std::string description;
    std::optional<URL> logoURL;
    std::optional<int64_t> toolsCount; // how many actions the app offers

    const std::string &id() const { return slug; }

    // Reads one element of the service's toolkit list leniently. Never throws.
    static ComposioToolkit fromJSON(const JSONValue &json);

    friend bool operator==(const ComposioToolkit &, const ComposioToolkit &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::ComposioToolkit>
{
    size_t operator()(const ondrix::ComposioToolkit &toolkit) const;
};
