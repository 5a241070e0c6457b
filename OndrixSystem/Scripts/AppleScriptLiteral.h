#pragma once
// Outside text (a user's or an app's name) placed inside an AppleScript string literal, so that
// the script reads it back as exactly that text and nothing of it can end the literal early.
// Pure function; thread-safe.

#include <string>
#include <string_view>

namespace ondrix {

// The text to write between the double quotes of an AppleScript string literal: every backslash
// doubled first, then a backslash put before every double quote.
std::string appleScriptStringContents(std::string_view text);

} // namespace ondrix
