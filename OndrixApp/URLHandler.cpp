/*
 * Turns the first link of a list into calls on a Target: the link is parsed, its host picks the
 * command and its text goes along where the command takes one. Whether text may act without a
 * person's say is the caller's choice through `autorun`; handle() does not consult
 * autorunAllowed() itself.
 */
#include "OndrixApp/URLHandler.h"

#include "OndrixApp/OndrixURL.h"
#include "OndrixCore/Foundation/Text.h"

#include <cstdlib>
#include <cstring>

namespace ondrix {

void URLHandler::handle(const std::vector<std::string> &urls, Target *target, bool autorun)
{
    if (!target || urls.empty())
        return;
    const std::optional<OndrixURL> url = OndrixURL::parse(urls.front());
    if (!url)
        return;
    const std::string text = url->text.value_or(std::string());
    const std::string host = url->host.value_or(std::string());

    if (host == "ask") {
        target->showAsk(false);
        if (text.empty())
            return;
        // Only text placed in the input box is cut; text sent directly goes whole.
        if (autorun)
            target->send(text);
        else
            target->setInput(graphemePrefix(text, kInputCharacters));
    } else if (host == "task") {
        if (text.empty())
            return;
        // With autorun the `||` stops early and confirmTask() is not called. The title is cut, the
        // prompt stays whole.
        if (autorun || target->confirmTask(confirmationText(text)))
            target->startTask(graphemePrefix(text, kTitleCharacters), text);
    } else if (host == "dictate") {
        target->toggleDictation();
    } else if (host == "home") {
        target->showHome();
    } else {
        // No host, or one that is none of ours (written in another case too).
        target->showAsk(false);
    }
}

bool URLHandler::autorunAllowed()
{
    const char *value = std::getenv("ONDRIX_ALLOW_URL_AUTORUN");
    return value && std::strcmp(value, "1") == 0;
}

std::string URLHandler::confirmationText(const std::string &text)
{
    return "Another app asked Ondrix to run:\n\n" + graphemePrefix(text, kConfirmationCharacters);
}

} // namespace ondrix
