#pragma once
// The one model client of the system. Every caller hands it a MessagesRequest and reads back
// events of the messages protocol, whatever provider serves the model: the Anthropic provider
// and the local model server speak that protocol; the chat-completions providers are sent a
// translated request and their chunks are translated back. The client also retries transient
// failures and turns every failure into the AnthropicError the user reads.
//
// Immutable after construction and thread-safe: one client serves every session at once.
// streamEvents() and complete() block; never call them from the GUI thread.

#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Anthropic/MessageAccumulator.h"
#include "OndrixCore/Anthropic/MessageEventStream.h"
#include "OndrixCore/Anthropic/MessagesRequest.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Foundation/HTTPTransport.h"
#include "OndrixCore/Foundation/KeyAddress.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Values/SecretKey.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ondrix {

class AnthropicClient final
{
public:
    // Reads the Anthropic provider's key; called for every request, from any thread.
    using APIKeyProvider = std::function<std::optional<std::string>()>;
    // Reads the stored key of another provider; called from any thread.
    using SecretLookup = std::function<std::optional<std::string>(SecretKey)>;
    // The base URL to use for a chat-completions provider, for a request that carries the
    // provider's key when `carriesKey`; called from any thread. What it throws ends the request
    // before anything is sent and reaches the caller as it is.
    using ProviderBaseURL = std::function<URL(const Provider &, bool carriesKey)>;
    // Receives each delta of complete(), on the calling thread.
    using DeltaHandler = std::function<void(const StreamDelta &)>;

    // The key sent to the local model server, which does not check keys.
    static constexpr std::string_view localPlaceholderKey = "ollama";

    // The environment variable through which the engine moves baseURL off its https default;
    // named when that address is refused a key.
    static constexpr const char *kBaseURLVariable = "ONDRIX_ANTHROPIC_BASE_URL";

    // `transport` is shared. Without `providerBaseURL` a provider's default base URL is used;
    // without `secretLookup` no chat-completions provider has a key. `sleep` waits between
    // retries (tests inject one that records the waits).
    AnthropicClient(APIKeyProvider apiKeyProvider, std::shared_ptr<HTTPTransport> transport,
                    URL baseURL, URL localBaseURL, SecretLookup secretLookup = {},
                    ProviderBaseURL providerBaseURL = {}, int64_t maxRetries = 2,
                    SleepFunction sleep = realSleep());

    const URL &baseURL() const { return m_baseURL; }
    // baseURL() for a request that carries the Anthropic key. Throws UnsafeKeyAddress, naming
    // kBaseURLVariable and the host, when the address is plain http to another computer.
    const URL &baseURLForKey() const;
    const URL &localBaseURL() const { return m_localBaseURL; }

    // Sends `request` to its model's provider, retrying transient failures, and returns the
    // reply's event stream once the response has started with a success status. Blocks until
    // then. Throws AnthropicError (missing keys, error answers after the retries, an
    // unreachable local server or chat-completions provider), the transport's error for an
    // unreachable Anthropic provider, UnsafeKeyAddress (before anything is sent) for a keyed
    // request to plain http on another computer, what the provider base URL callback throws,
    // and Cancelled when `stop` is requested (also during a wait between retries). A later stop
    // request also ends the stream's network read.
    MessageEventStream streamEvents(const MessagesRequest &request,
                                    std::stop_token stop = {}) const;

    // streamEvents(), assembled: every delta goes to `onDelta` before the next event is read,
    // and the assembled reply is returned at the end of the stream. An error event inside the
    // stream is thrown as AnthropicError (stream) "<type>: <message>". Blocks.
    AssembledMessage complete(const MessagesRequest &request, std::stop_token stop = {},
                              const DeltaHandler &onDelta = {}) const;

    // The stored key of a chat-completions provider, trimmed; nullopt when the provider is of
    // another kind, names no secret, no lookup was given, or the key is missing or blank.
    std::optional<std::string> key(const Provider &provider) const;

    // The http error for a failed messages-protocol answer: the body's "error" type and
    // message, else the first 500 characters of the body, else the status's text.
    static AnthropicError parseError(int64_t status, std::string_view body);

private:
    HTTPRequest urlRequest(const MessagesRequest &request, const ModelInfo &info) const;
    MessageEventStream messagesStream(const MessagesRequest &request, const ModelInfo &info,
                                      std::stop_token stop) const;
    MessageEventStream openAICompatibleStream(const MessagesRequest &request, const ModelInfo &info,
                                              std::stop_token stop) const;

    APIKeyProvider m_apiKeyProvider;
    std::shared_ptr<HTTPTransport> m_transport;
    URL m_baseURL;
    URL m_localBaseURL;
    SecretLookup m_secretLookup;
    ProviderBaseURL m_providerBaseURL;
    int64_t m_maxRetries;
    SleepFunction m_sleep;
};

} // namespace ondrix
