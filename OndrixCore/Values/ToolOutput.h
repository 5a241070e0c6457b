#pragma once
// What a tool call gives back: text and image items in the order the model reads them, and
// whether the call failed. Plain values.

#include <string>
#include <vector>

namespace ondrix {

// One item of a tool's output: text, or an inline base64 image with its media type.
struct ToolResultContent
{
    enum class Kind { text, image };

    Kind kind = Kind::text;
    std::string text;      // kind text
    std::string base64;    // kind image
    std::string mediaType; // kind image, for example "image/png"

    static ToolResultContent makeText(std::string text)
    {
        ToolResultContent item;
        item.text = std::move(text);
        return item;
    }
    static ToolResultContent makeImage(std::string base64, std::string mediaType)
    {
        ToolResultContent item;
        item.kind = Kind::image;
        item.base64 = std::move(base64);
        item.mediaType = std::move(mediaType);
        return item;
    }

    friend bool operator==(const ToolResultContent &, const ToolResultContent &) = default;
};

struct ToolOutput
{
    std::vector<ToolResultContent> content;
    bool isError = false; // the call failed and the model is to be told so

    // The output holding the single text item `text`.
    static ToolOutput text(std::string text, bool isError = false)
    {
        return ToolOutput{{ToolResultContent::makeText(std::move(text))}, isError};
    }

    friend bool operator==(const ToolOutput &, const ToolOutput &) = default;
};

} // namespace ondrix
