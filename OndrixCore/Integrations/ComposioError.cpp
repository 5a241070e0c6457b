#include "OndrixCore/Integrations/ComposioError.h"

#include <utility>

namespace ondrix {

ComposioError::ComposioError(Kind kind, std::string description, int64_t status,
                             std::string message, std::optional<std::string> suggestedFix)
    : Error(std::move(description)), m_kind(kind), m_status(status), m_message(std::move(message)),
      m_suggestedFix(std::move(suggestedFix))
{}

ComposioError ComposioError::http(int64_t status, std::string message,
                                  std::optional<std::string> suggestedFix)
{
    std::string description = "Composio error " + std::to_string(status) + ": " + message;
    if (suggestedFix && !suggestedFix->empty())
        description += " Suggested fix: " + *suggestedFix;
    return ComposioError(Kind::http, std::move(description), status, std::move(message),
                         std::move(suggestedFix));
}

ComposioError ComposioError::decoding(std::string message)
{
    // Built first: the message is moved into the error below.
    std::string description = "Unexpected Composio response: " + message;
    return ComposioError(Kind::decoding, std::move(description), 0, std::move(message),
                         std::nullopt);
}

ComposioError ComposioError::toolFailed(std::string message)
{
    std::string description = message;
    return ComposioError(Kind::toolFailed, std::move(description), 0, std::move(message),
                         std::nullopt);
}

ComposioError ComposioError::missingAPIKey()
{
    return ComposioError(Kind::missingAPIKey,
                         std::string("App integrations aren't set up yet. Add a Composio API key "
                                     "in Ondrix Settings → Integrations (free at ") +
                             kWebsite + ").",
                         0, {}, std::nullopt);
}

} // namespace ondrix
