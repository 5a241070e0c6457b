#pragma once
// Lets GoogleTest show a tool's reply in a failed expectation: its error flag and its texts.

#include "OndrixCore/Values/ToolOutput.h"

#include <ostream>

namespace ondrix {

inline void PrintTo(const ToolOutput &output, std::ostream *out)
{
    *out << (output.isError ? "error" : "reply");
    for (const auto &item : output.content) {
        if (item.kind == ToolResultContent::Kind::text)
            *out << " \"" << item.text << "\"";
        else
            *out << " [" << item.mediaType << " image]";
    }
}

} // namespace ondrix
