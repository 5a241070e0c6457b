/*
 * Escapes text in one pass, so the backslashes it adds are never doubled.
 */
#include "OndrixSystem/Scripts/AppleScriptLiteral.h"

namespace ondrix {

std::string appleScriptStringContents(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        // Every input byte is kept, line breaks included.
        escaped += c;
    }
    return escaped;
}

} // namespace ondrix
