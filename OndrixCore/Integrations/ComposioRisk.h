#pragma once
// The risk of an app-integration action, judged from the words of its slug alone
// ("GMAIL_SEND_EMAIL" sends, "GMAIL_FETCH_EMAILS" only reads). Pure functions over constant
// word lists; safe from any thread.

#include "OndrixCore/Agent/ToolRisk.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class ComposioRisk final
{
public:
    ComposioRisk() = delete;

    // The upper-case words of each risk, compared whole and exactly (no stems, no plurals).
    static const std::vector<std::string> &irreversible();
    static const std::vector<std::string> &sideEffect();
    static const std::vector<std::string> &readOnly();

    // Upper-cases the slug and splits it at every character that is not a Unicode letter. Any
    // irreversible word makes the action irreversible; otherwise any changing word makes it a
    // side effect; otherwise any reading word makes it read-only; an action with no listed word
    // is taken to change something (sideEffect). Never throws.
    static ToolRisk classify(std::string_view slug);
};

} // namespace ondrix
