#include "OndrixApp/Views/Chat/FixIt.h"

#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixCore/Foundation/Text.h"

#include <initializer_list>
#include <string>

namespace ondrix {

namespace {

// Where the local model server can be downloaded.
constexpr const char *kOllamaDownloadPage = "https://ollama.com/download";

bool containsAny(const std::string &text, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words) {
        if (text.find(word) != std::string::npos)
            return true;
    }
    return false;
}

FixIt make(const char *title, FixIt::Action action, const char *target)
{
    return FixIt{QString::fromUtf8(title), action, QString::fromUtf8(target)};
}

} // namespace

std::optional<FixIt> FixIt::suggestion(std::string_view errorText)
{
    const std::string text = lowercased(errorText);
    const auto has = [&](std::string_view word) { return text.find(word) != std::string::npos; };
    // The system's own requests (screen-capture access, the accessibility prompt) have no form
    // on this desktop: the grants' fixes only open the explanation of the grant. The grants'
    // messages here name what the desktop needs (the X11 display, XTEST) instead.
    if (has("screen recording") || has("x11 display"))
        return make("Allow screen access", Action::openPrivacyPane, Permissions::kScreenCapture);
    if (has("accessibility") || has("xtest"))
        return make("Allow keyboard & mouse access", Action::openPrivacyPane,
                    Permissions::kAccessibility);
    if (has("microphone"))
        return make("Allow microphone", Action::openPrivacyPane, Permissions::kMicrophone);
    if (has("speech recognition"))
        return make("Allow speech recognition", Action::openPrivacyPane,
                    Permissions::kSpeechRecognition);
    if (has("automation") && has("allow"))
        return make("Open Automation settings", Action::openPrivacyPane, Permissions::kAutomation);
    if (containsAny(text, {"composio", "isn't connected", "connect apps"}))
        return make("Connect apps", Action::showSettings, "integrations");
    if (containsAny(text, {"api key", "settings \u2192 account", "rate limit", "quota"}))
        return make("Open AI model settings", Action::showSettings, "account");
    if (has("ollama"))
        return make("Get Ollama", Action::openWebPage, kOllamaDownloadPage);
    return std::nullopt;
}

QString FixIt::buttonText() const
{
    return panelstyle::mnemonicFree(title);
}

} // namespace ondrix
