#pragma once
// How dictated text is delivered. A plain value; its file form is the raw string.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class DictationInsertMode {
    paste,         // inserted into the front app
    clipboardOnly, // only put on the clipboard
};

inline constexpr std::array<DictationInsertMode, 2> kAllDictationInsertModes = {
    DictationInsertMode::paste, DictationInsertMode::clipboardOnly};

// "paste" or "clipboardOnly".
inline std::string toString(DictationInsertMode mode)
{
    return mode == DictationInsertMode::paste ? "paste" : "clipboardOnly";
}

// Exactly "paste" or "clipboardOnly"; nullopt for anything else.
inline std::optional<DictationInsertMode> dictationInsertModeFromString(std::string_view raw)
{
    if (raw == "paste")
        return DictationInsertMode::paste;
    if (raw == "clipboardOnly")
        return DictationInsertMode::clipboardOnly;
    return std::nullopt;
}

} // namespace ondrix
