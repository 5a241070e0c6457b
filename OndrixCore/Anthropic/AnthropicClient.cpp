/*
 * Sends a message request to the endpoint its model belongs to and hands back the answer as a
 * stream of events. streamEvents() picks one of two paths: the messages endpoint, remote or local,
 * or a provider's chat completions endpoint, whose lines are translated into the same kind of
 * events. Both paths loop until a success status arrives, re-sending after passing failures, and
 * throw when the retries are used up or the failure is final. Once a stream has been returned
 * nothing is re-sent, so a failure in the middle of an answer reaches the caller. A real key is
 * attached only after mayCarryKey() has accepted the address.
 */
#include "OndrixCore/Anthropic/AnthropicClient.h"

#include "OndrixCore/Anthropic/OpenAICompat.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/TransportError.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ondrix {

namespace {

constexpr double kRequestTimeoutSeconds = 600;
// Caps what a server can ask for: "retry-after: 120" leads to a wait of 30 seconds.
constexpr double kLongestRetryAfter = 30;
// An error answer is read only this far: what the user is shown comes from its first 500
// characters or its JSON error, and a server must not be able to fill memory with one.
constexpr size_t kMaxErrorBodyBytes = 1024 * 1024;

bool isSuccess(int64_t status)
{
    return status >= 200 && status <= 299;
}

// 1, 2, 4, 8, 8, ... seconds for attempts 0, 1, 2, 3, 4, ...
double doublingWait(int64_t attempt)
{
    // Handling 3 and above separately also keeps the shift in range however many retries are
    // configured. The attempt must not be negative.
    return attempt >= 3 ? 8.0 : static_cast<double>(int64_t{1} << attempt);
}

// A "retry-after" value in seconds; nullopt for the date form or anything else unreadable.
std::optional<double> retryAfterSeconds(std::string_view value)
{
    // std::from_chars does not accept a leading plus sign, so one is removed: "+5" reads as 5,
    // while "++5" is still unreadable.
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole value must be a number, so "5s" is refused although its start parses. The isfinite
    // check is needed because from_chars also reads "inf" and "nan".
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) ||
        seconds < 0)
        return std::nullopt;
    return seconds;
}

// The wait before re-sending after an error answer: the server's "retry-after" (at most 30
// seconds) when it gives seconds, else the doubling rule.
double retryWait(const std::map<std::string, std::string> &headers, int64_t attempt)
{
    // The map compares keys exactly, so the header is found only under its lower-case name. A
    // value of "0" counts as given and means no wait, while an unreadable one falls through to the
    // doubling rule.
    if (auto header = headers.find("retry-after"); header != headers.end()) {
        if (std::optional<double> seconds = retryAfterSeconds(header->second))
            return std::min(*seconds, kLongestRetryAfter);
    }
    return doublingWait(attempt);
}

// The body of an error answer (the transport cuts it at kMaxErrorBodyBytes), each line
// followed by a line feed.
std::string readBody(LineChannel &lines, std::stop_token stop)
{
    std::string body;
    while (std::optional<std::string_view> line = lines.nextLine(stop)) {
        // The line is copied before the next one is requested, so no view is held across calls to
        // nextLine().
        body += *line;
        body += '\n';
    }
    return body;
}

// Turns a missing key and one made only of whitespace into the same empty string, so callers need
// a single check. Trimming also removes a line feed at the end, which has no place in a header
// value.
std::string trimmedKey(const std::optional<std::string> &value)
{
    return value ? trimmingWhitespaceAndNewlines(*value) : std::string();
}

} // namespace

// maxRetries counts the re-sends, not the sends: with 2, a request goes out at most three times on
// the messages path. An empty sleep function is replaced by the real one, so m_sleep can be called
// without a check.
AnthropicClient::AnthropicClient(APIKeyProvider apiKeyProvider,
                                 std::shared_ptr<HTTPTransport> transport, URL baseURL,
                                 URL localBaseURL, SecretLookup secretLookup,
                                 ProviderBaseURL providerBaseURL, int64_t maxRetries,
                                 SleepFunction sleep)
    : m_apiKeyProvider(std::move(apiKeyProvider)), m_transport(std::move(transport)),
      m_baseURL(std::move(baseURL)), m_localBaseURL(std::move(localBaseURL)),
      m_secretLookup(std::move(secretLookup)), m_providerBaseURL(std::move(providerBaseURL)),
      m_maxRetries(maxRetries), m_sleep(sleep ? std::move(sleep) : realSleep())
{}

// Does not return until a success status has arrived, so the waits between retries are spent
// inside this call and errors of the connection are thrown here, not from the stream.
MessageEventStream AnthropicClient::streamEvents(const MessagesRequest &request,
                                                 std::stop_token stop) const
{
    const ModelInfo info = ModelCatalog::info(request.model);
    if (info.provider().kind == Provider::Kind::openAICompatible)
        return openAICompatibleStream(request, info, stop);
    return messagesStream(request, info, stop);
}

// Drains the stream into one message. The accumulator collects the whole message while onDelta,
// which may be empty, sees each piece as it arrives; after a failure the pieces already passed on
// are not taken back.
AssembledMessage AnthropicClient::complete(const MessagesRequest &request, std::stop_token stop,
                                           const DeltaHandler &onDelta) const
{
    MessageEventStream events = streamEvents(request, stop);
    MessageAccumulator accumulator;
    try {
        while (std::optional<std::vector<StreamDelta>> deltas = events.next(accumulator, stop)) {
            for (const StreamDelta &delta : *deltas) {
                if (onDelta)
                    onDelta(delta);
            }
        }
    } catch (const MessageAccumulator::StreamError &error) {
        // Only errors reported within the stream are converted, to text such as "type: message";
        // other exceptions pass through unchanged.
        throw AnthropicError::stream(error.type + ": " + error.message);
    }
    // Moves the finished message out, so the accumulator must not be used after this.
    return std::move(accumulator).message();
}

// The one way urlRequest() obtains the remote address, so the check cannot be skipped when a real
// key is sent. It throws before any request is built for sending.
const URL &AnthropicClient::baseURLForKey() const
{
    if (!mayCarryKey(m_baseURL))
        throw UnsafeKeyAddress(Provider::anthropic().name, m_baseURL, kBaseURLVariable);
    return m_baseURL;
}

// Returns nullopt for every reason not to have a key: another kind of provider, no secret named,
// no lookup, or a blank value. A returned key is therefore never empty.
std::optional<std::string> AnthropicClient::key(const Provider &provider) const
{
    if (provider.kind != Provider::Kind::openAICompatible || !provider.secret || !m_secretLookup)
        return std::nullopt;
    std::string value = trimmedKey(m_secretLookup(*provider.secret));
    if (value.empty())
        return std::nullopt;
    return value;
}

// Prefers the "error" member of a JSON body. If that has no message, the whole body stands in for
// it. A body that is not JSON, or is JSON without "error", falls through to its first 500
// characters, and an empty body to the text for the status.
AnthropicError AnthropicClient::parseError(int64_t status, std::string_view body)
{
    try {
        const JSONValue parsed = JSONValue::parse(body);
        if (const JSONValue *error = parsed.find("error")) {
            return AnthropicError::http(status, error->string("type").value_or("error"),
                                        error->string("message").value_or(std::string(body)));
        }
    } catch (const JSONError &) {
    }
    return AnthropicError::http(status, "error",
                                body.empty() ? httpStatusText(status) : graphemePrefix(body, 500));
}

HTTPRequest AnthropicClient::urlRequest(const MessagesRequest &request, const ModelInfo &info) const
{
    const bool local = info.isLocal();
    // For a local model the key provider is not called at all, and the placeholder lets the
    // request pass the empty-key check below.
    const std::string key = local
                                ? std::string(localPlaceholderKey)
                                : trimmedKey(m_apiKeyProvider ? m_apiKeyProvider() : std::nullopt);
    if (key.empty())
        throw AnthropicError::missingAPIKey();

    HTTPRequest http;
    http.method = "POST";
    // The local server gets a placeholder, not a key; a key goes only where it may travel.
    http.url = (local ? m_localBaseURL : baseURLForKey()).appendingPathComponent("v1/messages");
    http.timeoutSeconds = kRequestTimeoutSeconds;
    http.maxErrorBodyBytes = kMaxErrorBodyBytes;
    http.headers = {
        {"content-type", "application/json"},
        {"x-api-key", key},
        {"anthropic-version", "2023-06-01"},
    };
    // Several values share one header, separated by commas: "a" and "b" are sent as "a,b". Without
    // any, the header is left out.
    const std::vector<std::string> betas = request.betas();
    if (!betas.empty()) {
        std::string joined;
        for (const std::string &beta : betas)
            joined += (joined.empty() ? "" : ",") + beta;
        http.headers.emplace_back("anthropic-beta", std::move(joined));
    }
    http.body = request.bodyJSON(); // the same bytes as body().jsonString(false)
    return http;
}

MessageEventStream AnthropicClient::messagesStream(const MessagesRequest &request,
                                                   const ModelInfo &info,
                                                   std::stop_token stop) const
{
    const bool local = info.isLocal();
    const HTTPRequest http = urlRequest(request, info); // built once; retries send it again
    // Shared by connection failures and error answers: with m_maxRetries at 2, one timeout and one
    // retryable answer use up the allowance.
    int64_t attempt = 0;
    while (true) {
        std::optional<HTTPLineStream> response;
        try {
            response.emplace(m_transport->streamLines(http, stop));
        } catch (const TransportError &error) {
            const TransportErrorCode code = error.code();
            // Only these failures are worth another try. Unlike the chat completions path, this
            // one includes a refused connection.
            const bool transient = code == TransportErrorCode::timedOut ||
                                   code == TransportErrorCode::networkConnectionLost ||
                                   code == TransportErrorCode::cannotConnectToHost;
            if (transient && attempt < m_maxRetries) {
                // No answer arrived, so there is no "retry-after" to follow and the doubling rule
                // applies alone.
                m_sleep(doublingWait(attempt), stop);
                ++attempt;
                continue;
            }
            // For a local model, any connection failure left at this point is reported as the
            // model being unavailable; for the remote service the original TransportError goes on
            // to the caller.
            if (local)
                throw AnthropicError::localModelUnavailable(error.description());
            throw;
        }

        if (isSuccess(response->statusCode))
            return MessageEventStream::messages(std::move(response->lines));

        // Outside the try block, so a connection lost while reading the error body is not retried
        // but thrown as it is.
        const std::string body = readBody(response->lines, stop);
        // Checked before the retry rule, because asking again cannot bring a model that is not
        // installed.
        if (response->statusCode == 404 && local)
            throw AnthropicError::localModelUnavailable("model not found — run `ollama pull " +
                                                        info.wireModelID() + "`");
        AnthropicError error = parseError(response->statusCode, body);
        if (error.isRetryable() && attempt < m_maxRetries) {
            m_sleep(retryWait(response->headers, attempt), stop);
            ++attempt;
            continue;
        }
        throw error;
    }
}

MessageEventStream AnthropicClient::openAICompatibleStream(const MessagesRequest &request,
                                                           const ModelInfo &info,
                                                           std::stop_token stop) const
{
    const Provider &provider = info.provider();
    const std::optional<std::string> apiKey = key(provider);
    // Only the custom provider may be used without a key; its requests then carry no authorization
    // header.
    if (!apiKey && provider.id != Provider::custom().id)
        throw AnthropicError::missingProviderKey(provider.name);

    URL base;
    if (m_providerBaseURL) {
        // The callback is told whether a key will be sent, so that it can judge the address
        // accordingly.
        base = m_providerBaseURL(provider, apiKey.has_value());
    } else if (std::optional<URL> parsed = URL::parse(provider.baseURL)) {
        base = *parsed;
    }
    // The callback refuses first, naming what set the address; this holds the rule whatever
    // the callback does.
    if (apiKey && !mayCarryKey(base))
        throw UnsafeKeyAddress(provider.name, base);
    // Kept outside the loop, so a setting once given up stays out of all later sends, including
    // ordinary retries.
    OpenAICompat::Options options = OpenAICompat::defaultOptions(request, provider);
    int64_t relaxations = 0;
    int64_t attempt = 0;
    while (true) {
        // Built anew on every pass because the body depends on the options, which may have changed
        // since the last one.
        HTTPRequest http;
        http.method = "POST";
        http.url = base.appendingPathComponent("chat/completions");
        http.timeoutSeconds = kRequestTimeoutSeconds;
        http.maxErrorBodyBytes = kMaxErrorBodyBytes;
        http.headers.emplace_back("content-type", "application/json");
        if (apiKey)
            http.headers.emplace_back("authorization", "Bearer " + *apiKey);
        http.headers.emplace_back("x-title", "Ondrix");
        http.body = OpenAICompat::body(request, provider, options).jsonString(false);

        std::optional<HTTPLineStream> response;
        try {
            response.emplace(m_transport->streamLines(http, stop));
        } catch (const TransportError &error) {
            // A refused connection is not retried here: a provider URL that nothing answers
            // (a custom server that is not running) is reported at once.
            const bool transient = error.code() == TransportErrorCode::timedOut ||
                                   error.code() == TransportErrorCode::networkConnectionLost;
            if (transient && attempt < m_maxRetries) {
                m_sleep(doublingWait(attempt), stop);
                ++attempt;
                continue;
            }
            const std::string host = base.host().value_or(base.string());
            // Status 0 marks that no HTTP answer was received. If the address has no host, the
            // message shows the whole address.
            throw AnthropicError::provider(provider.name, 0, "network",
                                           "Couldn't reach " + host + ": " + error.description());
        }

        if (isSuccess(response->statusCode))
            return MessageEventStream::chatCompletions(
                std::move(response->lines), OpenAICompat::StreamTranslator(info.wireModelID()),
                provider.name);

        const std::string body = readBody(response->lines, stop);
        AnthropicError error = OpenAICompat::parseError(response->statusCode, body, provider);
        // The count is compared before it is raised, so refusals at 0, 1, 2 and 3 can each drop
        // settings, which makes four relaxations at most. Together with the retries, this bounds
        // the loop at m_maxRetries + 5 sends.
        if ((response->statusCode == 400 || response->statusCode == 422) && relaxations <= 3 &&
            error.kind() == AnthropicError::Kind::provider) {
            // The provider refused one of the optional settings: give it up and ask again at
            // once, without counting it as a retry.
            if (std::optional<OpenAICompat::Options> fewer =
                    OpenAICompat::relaxed(options, error.message())) {
                options = *fewer;
                ++relaxations;
                continue;
            }
        }
        // Also reached by a 400 or 422 for which relaxed() found nothing to give up; such an error
        // is then judged like any other.
        if (error.isRetryable() && attempt < m_maxRetries) {
            m_sleep(retryWait(response->headers, attempt), stop);
            ++attempt;
            continue;
        }
        throw error;
    }
}

} // namespace ondrix
