#include "OndrixApp/Services/URLHandler.h"

#include "OndrixApp/Services/OndrixURL.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"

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

    // The text of a question or a task reaches the model: one that holds what no person types
    // (a NUL, terminal escapes, controls that can hide what follows them) is refused whole.
    if ((host == "ask" || host == "task") && !isAcceptableText(text)) {
        target->notify(kRefusedNotice);
        return;
    }

    if (host == "ask") {
        target->showAsk(false);
        if (text.empty())
            return;
        if (autorun)
            target->send(text);
        else
            target->setInput(graphemePrefix(text, kInputCharacters));
    } else if (host == "task") {
        if (text.empty())
            return;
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
    return "Another app asked Ondrix to run:\n\n" + text;
}

bool URLHandler::isAcceptableText(std::string_view text)
{
    const std::u32string scalars = codePoints(text);
    for (size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (c == U'\t' || c == U'\n')
            continue;
        if (c == U'\r' && i + 1 < scalars.size() && scalars[i + 1] == U'\n')
            continue;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return false;
    }
    return true;
}

} // namespace ondrix
