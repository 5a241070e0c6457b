#pragma once
// The user-facing errors of the model client: missing keys, provider and protocol failures,
// an unreachable local model server, broken streams. Immutable values, safe to share between
// threads; description() is the text the user reads.

#include "OndrixCore/Foundation/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ondrix {

class AnthropicError final : public Error
{
public:
    enum class Kind {
        missingProviderKey,    // name: the provider's name
        provider,              // name, status, type, message
        localModelUnavailable, // message: the detail
        http,                  // status, type, message
        stream,                // message
        invalidResponse,       // message
        missingAPIKey,         // no values
        incomplete,            // no values
    };

    // Where the user downloads the local model server.
    static constexpr std::string_view localServerDownloadURL = "https://ollama.com/download";

    // A chat-completions provider other than the custom one has no stored key.
    static AnthropicError missingProviderKey(std::string providerName);
    // A chat-completions provider answered with an error (status 0: it was unreachable).
    static AnthropicError provider(std::string name, int64_t status, std::string type,
                                   std::string message);
    // The local model server is unreachable or lacks the model.
    static AnthropicError localModelUnavailable(std::string detail);
    // The messages protocol answered with a non-success status.
    static AnthropicError http(int64_t status, std::string type, std::string message);
    // The stream itself failed: malformed data, an error inside the stream.
    static AnthropicError stream(std::string message);
    // A reply was unreadable.
    static AnthropicError invalidResponse(std::string message);
    // The Anthropic provider has no key.
    static AnthropicError missingAPIKey();
    // The reply's stream ended before the reply did (no end marker): what arrived is only a
    // part of the answer. Never retryable: the reply had already started.
    static AnthropicError incomplete();

    Kind kind() const { return m_kind; }
    const std::string &name() const { return m_name; }
    int64_t status() const { return m_status; }
    const std::string &type() const { return m_type; }
    // The message; for localModelUnavailable the detail.
    const std::string &message() const { return m_message; }

    // The user-facing text (the same as description()).
    const std::string &errorDescription() const { return description(); }

    // Whether sending the same request again may succeed: http 408, 409, 429, 500, 502, 503,
    // 504, 529; provider 408, 500, 502, 503, 504, and 429 unless the message mentions a quota.
    bool isRetryable() const;

    friend bool operator==(const AnthropicError &a, const AnthropicError &b)
    {
        return a.m_kind == b.m_kind && a.m_name == b.m_name && a.m_status == b.m_status &&
               a.m_type == b.m_type && a.m_message == b.m_message;
    }

private:
    AnthropicError(Kind kind, std::string name, int64_t status, std::string type,
                   std::string message);

    static std::string text(Kind kind, const std::string &name, int64_t status,
                            const std::string &type, const std::string &message);

    Kind m_kind;
    std::string m_name;
    int64_t m_status = 0;
    std::string m_type;
    std::string m_message;
};

// The platform's short text for an HTTP status code ("not found", "internal server error"),
// used where an error body says nothing. Pure; thread-safe.
std::string httpStatusText(int64_t status);

} // namespace ondrix
