#include "OndrixApp/Windows/Kit/LargeText.h"

#include <cstring>

namespace ondrix::largetext {

namespace {

bool continuesCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string_view head(std::string_view text, size_t most)
{
    if (text.size() <= most)
        return text;
    size_t end = most;
    // Never inside a character: back to the first byte of the one the cut falls in.
    while (end > 0 && continuesCharacter(text[end]))
        --end;
    const std::string_view window = text.substr(0, end);
    // A cut after a whole line keeps the blocks of a Markdown text as they are; after a word,
    // the last word whole.
    for (const char boundary : {'\n', ' '}) {
        const size_t at = window.rfind(boundary);
        if (at != std::string_view::npos && at + 1 >= end / 2)
            return text.substr(0, at + 1);
    }
    return window;
}

bool isEditable(std::string_view text)
{
    if (text.size() > kMostEditableBytes)
        return false;
    size_t from = 0;
    while (from < text.size()) {
        const void *found = std::memchr(text.data() + from, '\n', text.size() - from);
        const size_t end =
            found ? size_t(static_cast<const char *>(found) - text.data()) : text.size();
        if (end - from > kLongestEditableLine)
            return false;
        from = end + 1;
    }
    return true;
}

bool isEditableLine(std::string_view text)
{
    return text.size() <= kLongestEditableLine;
}

} // namespace ondrix::largetext
