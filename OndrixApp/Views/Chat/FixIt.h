#pragma once
// The one-step fix offered under an error in the transcript: a button title and what the button
// does, found from the words of the error text alone, so it covers errors of every source (tools,
// the model client, the grants) without knowing their types. A plain value; the view that shows
// the button carries the action out (AskView). Any thread.

#include <QString>
#include <optional>
#include <string_view>

namespace ondrix {

struct FixIt
{
    // What the button does.
    enum class Action {
        openPrivacyPane, // help with a grant: Permissions::openSettings(target)
        showSettings,    // the settings window on the tab named `target` ("integrations", ...)
        openWebPage,     // `target` (an https address) in the default browser
    };

    QString title;
    Action action = Action::openPrivacyPane;
    QString target;

    // The fix for an error text, or none: the first rule whose words the lower-cased text
    // contains (plain substring tests) gives it.
    static std::optional<FixIt> suggestion(std::string_view errorText);

    // The title as a button shows it: "&" escaped, since a button reads it as a mnemonic.
    QString buttonText() const;

    friend bool operator==(const FixIt &, const FixIt &) = default;
};

} // namespace ondrix
