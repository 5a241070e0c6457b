#pragma once
// The fixed system prompts of the agent sessions and the block of live context that context
// providers put before the user's words. Pure functions over immutable text; thread-safe.

#include "OndrixCore/Foundation/Date.h"

#include <map>
#include <optional>
#include <string>

namespace ondrix {

class SystemPrompts final
{
public:
    SystemPrompts() = delete;

    // The system prompt of the conversation panel's session.
    static const std::string &companion();

    // The system prompt of background tasks: the companion prompt, an empty line and one
    // paragraph telling the model to work on its own without the screen tools.
    static const std::string &background();

    // The context block for one run:
    //   <context>
    //   Current time: Sunday, 1 March 2026, 09:30 (Europe/Berlin)
    //   Locale: en_GB
    //   Frontmost app: Safari          (only when given and not empty)
    //   key: value                     (one line per extra, in ascending key order)
    //   </context>
    // `timeZone` is a zone identifier ("Europe/Berlin"); an unknown one reads as
    // "Etc/Unknown" (UTC). `locale` is a locale identifier ("en_GB"), shown as given; the date
    // itself is always written with English names. Never fails.
    static std::string contextPreamble(Date date, const std::string &timeZone,
                                       const std::string &locale,
                                       const std::optional<std::string> &frontmostApp,
                                       const std::map<std::string, std::string> &extra);
};

} // namespace ondrix
