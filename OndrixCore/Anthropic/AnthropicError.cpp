/*
 * Turns a kind of failure and its values into a finished user-facing sentence once, at
 * construction, and later answers whether the same request is worth repeating. Errors are made
 * through the static factories, which fill the fields their kind uses and leave the rest empty or
 * zero. The private constructor has text() build the sentence, hands it to the base Error and then
 * keeps the raw values. isRetryable() works from those kept values, not from the sentence.
 * httpStatusText() shares no state with the class and maps a status code to a short phrase.
 */
#include "OndrixCore/Anthropic/AnthropicError.h"

#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

// The base class is initialized before the members, so text() reads the parameters while they are
// still intact, and the moves into the members come afterwards. text() is static because no member
// exists yet when it runs.
AnthropicError::AnthropicError(Kind kind, std::string name, int64_t status, std::string type,
                               std::string message)
    : Error(text(kind, name, status, type, message)), m_kind(kind), m_name(std::move(name)),
      m_status(status), m_type(std::move(type)), m_message(std::move(message))
{}

// The braced return reaches the private constructor, which works because that constructor is not
// explicit. Empty braces become empty strings.
AnthropicError AnthropicError::missingProviderKey(std::string providerName)
{
    return {Kind::missingProviderKey, std::move(providerName), 0, {}, {}};
}

AnthropicError AnthropicError::provider(std::string name, int64_t status, std::string type,
                                        std::string message)
{
    return {Kind::provider, std::move(name), status, std::move(type), std::move(message)};
}

AnthropicError AnthropicError::localModelUnavailable(std::string detail)
{
    return {Kind::localModelUnavailable, {}, 0, {}, std::move(detail)};
}

AnthropicError AnthropicError::http(int64_t status, std::string type, std::string message)
{
    return {Kind::http, {}, status, std::move(type), std::move(message)};
}

AnthropicError AnthropicError::stream(std::string message)
{
    return {Kind::stream, {}, 0, {}, std::move(message)};
}

AnthropicError AnthropicError::invalidResponse(std::string message)
{
    return {Kind::invalidResponse, {}, 0, {}, std::move(message)};
}

AnthropicError AnthropicError::missingAPIKey()
{
    return {Kind::missingAPIKey, {}, 0, {}, {}};
}

AnthropicError AnthropicError::incomplete()
{
    return {Kind::incomplete, {}, 0, {}, {}};
}

// Picks the wording from the kind first and from the status second. The checks for a provider go
// from specific to general, so their order decides the result.
std::string AnthropicError::text(Kind kind, const std::string &name, int64_t status,
                                 const std::string &type, const std::string &message)
{
    switch (kind) {
    case Kind::missingProviderKey:
        return "Add your " + name +
               " API key in Ondrix Settings → Account, or choose another model.";
    case Kind::provider: {
        const std::string lower = lowercased(message);
        // Both spellings count, so a message that quotes a field name such as "api_key" matches as
        // well as plain prose.
        const bool mentionsKey = lower.find("api key") != std::string::npos ||
                                 lower.find("api_key") != std::string::npos;
        // Searching for "valid" also finds "invalid" and "not valid", so one search covers these
        // phrasings.
        const bool saysInvalid = lower.find("valid") != std::string::npos ||
                                 lower.find("incorrect") != std::string::npos;
        // A refused key is named as such even when the provider answers 400 or 403.
        if (status == 401 || ((status == 400 || status == 403) && mentionsKey && saysInvalid))
            return "Your " + name + " API key was rejected. Check it in Settings → Account. (" +
                   message + ")";
        // Reached for a 403 only when the message did not point to a bad key. "api key lacks this
        // model" mentions the key but has neither "valid" nor "incorrect", so it ends here.
        if (status == 403)
            return "Your " + name + " key doesn't have access to this model (" + message + ").";
        if (status == 404)
            return name + " doesn't know that model (" + message +
                   "). Pick another in Settings → General.";
        if (status == 429)
            return name + " rate limit or quota reached: " + message;
        // Takes the remaining statuses, including 0 for an unreachable provider, which reads
        // "DeepSeek error 0: ...". A 400 with "invalid model" also ends here, because it never
        // mentions a key.
        return name + " error " + std::to_string(status) + ": " + message;
    }
    case Kind::localModelUnavailable:
        // The address is a string_view, which has to become a std::string before it can be joined
        // with + here.
        return "Couldn't reach Ollama for the local model (" + message + "). Install it from " +
               std::string(localServerDownloadURL) +
               ", run `ollama serve`, and pull a model (e.g. `ollama pull qwen3:8b`).";
    case Kind::http:
        // The texts for 401, 429 and 529 leave out the server's message. 403 includes it, and only
        // the default text shows the type as well.
        switch (status) {
        case 401:
            return "Your Anthropic API key was rejected. Check it in Settings → Account.";
        case 403:
            return "Your API key doesn't have access to this model or feature (" + message + ").";
        case 429:
            return "Rate limited by the Anthropic API. Try again in a moment.";
        case 529:
            return "Claude is overloaded right now. Try again shortly.";
        default:
            return "Anthropic API error " + std::to_string(status) + " (" + type + "): " + message;
        }
    case Kind::stream:
        return "Stream error: " + message;
    case Kind::invalidResponse:
        return "Unexpected response: " + message;
    case Kind::missingAPIKey:
        return "Add your Anthropic API key in Ondrix Settings → Account, or pick a free local "
               "model (Ollama) in Settings → General.";
    case Kind::incomplete:
        return "The reply was cut off before it was complete.";
    }
    // Every enumerator returns above, so only a value outside the enum gets here, and it yields an
    // empty text.
    return {};
}

// The two protocols have separate lists: 409 and 529 are retryable for http but not for a
// provider, and a 429 depends on the message only for a provider.
bool AnthropicError::isRetryable() const
{
    switch (m_kind) {
    case Kind::http:
        switch (m_status) {
        case 408:
        case 409:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
        case 529:
            return true;
        default:
            return false;
        }
    case Kind::provider:
        switch (m_status) {
        case 408:
        case 500:
        case 502:
        case 503:
        case 504:
            return true;
        // Lowercasing first makes the search ignore case, so "You exceeded your QuOtA" gives false
        // while "slow down" gives true.
        case 429:
            // A spent quota does not come back by waiting a few seconds.
            return lowercased(m_message).find("quota") == std::string::npos;
        // An unreachable provider has status 0 and so is not retryable.
        default:
            return false;
        }
    // Missing keys, an unavailable local model, stream failures, unreadable responses and cut-off
    // replies are not retryable, whatever their message says.
    default:
        return false;
    }
}

// Looks for an exact code first and falls back to a phrase for its hundred, so the result is never
// empty.
std::string httpStatusText(int64_t status)
{
    switch (status) {
    case 100:
        return "continue";
    case 101:
        return "switching protocols";
    case 200:
        return "no error";
    case 201:
        return "created";
    case 202:
        return "accepted";
    case 203:
        return "non-authoritative information";
    case 204:
        return "no content";
    case 205:
        return "reset content";
    case 206:
        return "partial content";
    case 300:
        return "multiple choices";
    case 301:
        return "moved permanently";
    case 302:
        return "found";
    case 303:
        return "see other";
    case 304:
        return "not modified";
    case 305:
        return "needs proxy";
    case 307:
        return "temporarily redirected";
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 402:
        return "payment required";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 406:
        return "unacceptable";
    case 407:
        return "proxy authentication required";
    case 408:
        return "request timed out";
    case 409:
        return "conflict";
    case 410:
        return "no longer exists";
    case 411:
        return "length required";
    case 412:
        return "precondition failed";
    case 413:
        return "request too large";
    case 414:
        return "requested URL too long";
    case 415:
        return "unsupported media type";
    case 416:
        return "requested range not satisfiable";
    case 417:
        return "expectation failed";
    case 500:
        return "internal server error";
    case 501:
        return "unimplemented";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    case 505:
        return "unsupported version";
    default:
        break;
    }
    // Codes without an entry of their own arrive here: 418 gives "client error" and 306 gives
    // "redirected".
    if (status >= 100 && status < 200)
        return "informational";
    if (status >= 200 && status < 300)
        return "success";
    if (status >= 300 && status < 400)
        return "redirected";
    if (status >= 400 && status < 500)
        return "client error";
    // This is the answer for everything outside 100 to 499, not just the 500s: 529 lands here, and
    // so would 0 or 600.
    return "server error";
}

} // namespace ondrix
