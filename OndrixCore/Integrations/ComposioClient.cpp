/*
 * Turns operations on tools, toolkits, auth configurations and connected accounts into HTTP
 * requests, and their JSON replies into values. Requests are built in makeRequest and sent by
 * call, which parses the body and turns a non-2xx status into a ComposioError. List operations
 * pass the reply through readItems, whose callback decides which elements are kept. Identifiers
 * placed in a path go through requireIdentifier first, so an empty one fails before the key is
 * read. Starting a connection first settles on an auth configuration, then posts to the link
 * endpoint, with a fallback to the older one.
 */
#include "OndrixCore/Integrations/ComposioClient.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ondrix {

namespace {

// Fixed ASCII ranges keep the answer independent of the locale, and bytes of multi-byte UTF-8
// characters fail the test whether char is signed or not.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// curl (and many servers) resolve "." and ".." segments before sending, which would move a
// request to another endpoint; their dots, encoded, are ordinary characters of one segment.
std::string withoutDotSegment(std::string segment)
{
    // Segments made of nothing but dots continue past this test, so ".." becomes "%2E%2E" while
    // "v1.2" is returned unchanged.
    if (segment.empty() || segment.find_first_not_of('.') != std::string::npos)
        return segment;
    std::string encoded;
    for (size_t i = 0; i < segment.size(); ++i)
        encoded += "%2E";
    return encoded;
}

// Keeps percent-encoded text as it is and encodes whatever else could end the path or change
// its meaning ("?", "#", spaces, dot segments...).
std::string sanitizedPath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::string segment;
    // Appends the finished segment to the output. The dot test needs a whole segment, which is why
    // characters are collected there first; clear() gives the moved-from string a known empty
    // state before it is reused.
    auto flush = [&] {
        out += withoutDotSegment(std::move(segment));
        segment.clear();
    };
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/') {
            flush();
            out += '/';
        } else if (isUnreserved(c)) {
            segment += c;
        } else if (c == '%' && i + 2 < path.size() && isHexDigit(path[i + 1]) &&
                   isHexDigit(path[i + 2])) {
            segment.append(path.substr(i, 3));
            i += 2;
        } else {
            // The cast comes before the shift because char may be signed, and a negative value
            // would index outside kHex. A space, 0x20, gives "%20"; a two-byte character such as
            // C3 A9 gives "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            segment += '%';
            segment += kHex[byte >> 4];
            segment += kHex[byte & 0x0F];
        }
    }
    // The last segment has no slash after it, so it is still pending when the loop ends.
    flush();
    return out;
}

// The base URL with `path` (already sanitized) appended to its path by exactly one slash.
std::optional<URL> appendingPath(const URL &base, const std::string &path)
{
    const std::string &text = base.string();
    const size_t separator = text.find("://");
    if (separator == std::string::npos)
        return std::nullopt;
    // The search starts after "://" so that its slashes are not taken for the path. Without a
    // path, query or fragment the result is npos, which min() turns into the end of the text,
    // giving an empty base path.
    const size_t pathStart = std::min(text.find_first_of("/?#", separator + 3), text.size());
    const size_t pathEnd = std::min(text.find_first_of("?#", pathStart), text.size());
    std::string basePath = text.substr(pathStart, pathEnd - pathStart);
    // Slashes are stripped on both sides of the joint and one is put back: base path "/api/v3/"
    // with "/tools" gives "/api/v3/tools". A query or fragment of the base URL stays behind the
    // joined path.
    while (!basePath.empty() && basePath.back() == '/')
        basePath.pop_back();
    std::string_view relative = path;
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    return URL::parse(text.substr(0, pathStart) + basePath + "/" + std::string(relative) +
                      text.substr(pathEnd));
}

// Redirect statuses fall outside this range, so call() reports a 3xx reply as an error.
bool isSuccess(int64_t status)
{
    return status >= 200 && status <= 299;
}

// The message of an error reply: the service's own wording when the body holds one, else the
// start of the body as text.
std::string errorMessage(const std::optional<JSONValue> &json, const std::string &body)
{
    if (json) {
        const JSONValue *error = json->find("error");
        if (error) {
            if (auto message = error->string("message"))
                return *message;
            if (auto text = error->stringValue())
                return *text;
        }
        if (auto message = json->string("message"))
            return *message;
    }
    // The cut at 300 counts bytes and may split a multi-byte character, hence the lossy decoding.
    // A shorter body is taken whole.
    return decodeUTF8Lossy(std::string_view(body).substr(0, 300));
}

std::optional<std::string> suggestedFix(const std::optional<JSONValue> &json)
{
    if (!json)
        return std::nullopt;
    const JSONValue *error = json->find("error");
    return error ? error->string("suggested_fix") : std::nullopt;
}

// A reply without an "items" array gives an empty list, not an error. The callback appends to the
// vector itself, so it can skip an element by doing nothing. Record cannot be deduced from the
// arguments and has to be named by the caller.
template <typename Record, typename Read>
std::vector<Record> readItems(const JSONValue &reply, Read read)
{
    std::vector<Record> records;
    const JSONValue *items = reply.find("items");
    const JSONValue::Array *array = items ? items->arrayPointer() : nullptr;
    if (!array)
        return records;
    for (const JSONValue &element : *array)
        read(element, records);
    return records;
}

std::string requireIdentifier(const std::string &identifier, const char *what)
{
    // An empty identifier would turn "tools/<slug>" into the list endpoint "tools/".
    if (identifier.empty())
        throw Error(std::string("Missing ") + what + ".");
    return ComposioClient::pathSegment(identifier);
}

} // namespace

ComposioClient::ComposioClient(APIKeyProvider apiKeyProvider, std::string userID,
                               std::shared_ptr<HTTPTransport> transport, URL baseURL)
    : m_apiKeyProvider(std::move(apiKeyProvider)), m_userID(std::move(userID)),
      m_transport(std::move(transport)), m_baseURL(std::move(baseURL))
{}

ComposioClient::APIKeyProvider ComposioClient::keyFrom(std::shared_ptr<SecretStore> store)
{
    // The lambda shares ownership of the store, which therefore lives at least as long as any copy
    // of the provider.
    return [store = std::move(store)] { return store->get(SecretKey::composioAPIKey); };
}

bool ComposioClient::hasAPIKey() const
{
    // Calling an empty std::function would throw std::bad_function_call, so a client built without
    // a provider counts as having no key.
    const auto key = m_apiKeyProvider ? m_apiKeyProvider() : std::nullopt;
    return key && !trimmingSpacesAndTabs(*key).empty();
}

std::string ComposioClient::pathSegment(std::string_view identifier)
{
    // The dot check follows the encoding because dots are unreserved characters, which
    // percent-encoding leaves alone.
    return withoutDotSegment(percentEncode(identifier));
}

HTTPRequest ComposioClient::makeRequest(const std::string &method, const std::string &path,
                                        const Query &query,
                                        const std::optional<JSONValue> &body) const
{
    const auto key = m_apiKeyProvider ? m_apiKeyProvider() : std::nullopt;
    const std::string trimmedKey = key ? trimmingWhitespaceAndNewlines(*key) : std::string();
    if (trimmedKey.empty())
        throw ComposioError::missingAPIKey();
    // This check stands before the key is put into a header, so no request carrying it is ever
    // built for a refused address.
    if (!mayCarryKey(m_baseURL))
        throw UnsafeKeyAddress(kKeyOwner, m_baseURL, kBaseURLVariable);

    auto url = appendingPath(m_baseURL, sanitizedPath(path));
    if (!url)
        throw Error("The app integration service address is not a valid URL.");
    // std::map keeps the names in ascending order.
    std::vector<std::pair<std::string, std::string>> items(query.begin(), query.end());

    HTTPRequest request;
    request.method = method;
    request.url = url->withQueryItems(items);
    request.timeoutSeconds = kRequestTimeoutSeconds;
    request.headers = {{"x-api-key", trimmedKey}, {"accept", "application/json"}};
    if (body) {
        request.headers.emplace_back("content-type", "application/json");
        request.body = body->jsonString(false);
    }
    return request;
}

JSONValue ComposioClient::call(const std::string &method, const std::string &path,
                               const Query &query, const std::optional<JSONValue> &body,
                               std::stop_token stop) const
{
    // A missing key or a refused address throws here, before the transport is used.
    const HTTPRequest request = makeRequest(method, path, query, body);
    const HTTPResponse response = m_transport->send(request, stop);

    // Stays nullopt when parsing fails, which is distinct from a parsed JSON null: a 2xx body of
    // "null" is returned as a value, and one of "oops" ends in the decoding error.
    std::optional<JSONValue> json;
    try {
        json = JSONValue::parse(response.body);
    } catch (const JSONError &) {
        // Noted, not raised: an error status still gets its message from the raw body.
    }
    if (isSuccess(response.statusCode)) {
        if (json)
            return *json;
        // An empty body does not parse as JSON, so replies without content, such as a 204, need
        // this case of their own.
        if (response.body.empty())
            return JSONValue();
        throw ComposioError::decoding("Response was not JSON");
    }
    throw ComposioError::http(response.statusCode, errorMessage(json, response.body),
                              suggestedFix(json));
}

std::vector<ComposioTool> ComposioClient::searchTools(const std::optional<std::string> &query,
                                                      const std::optional<std::string> &toolkit,
                                                      int64_t limit, std::stop_token stop) const
{
    Query items{{"limit", std::to_string(limit)}};
    if (query && !query->empty())
        items["query"] = *query;
    if (toolkit && !toolkit->empty())
        items["toolkit_slug"] = lowercased(*toolkit);
    const JSONValue reply = call("GET", "tools", items, std::nullopt, stop);
    return readItems<ComposioTool>(reply, [](const JSONValue &element, auto &tools) {
        ComposioTool tool = ComposioTool::fromJSON(element);
        // The filter runs on the reply, after the limit was sent, so the result can be shorter
        // than the list the service returned.
        if (!tool.isDeprecated && !tool.slug.empty())
            tools.push_back(std::move(tool));
    });
}

ComposioTool ComposioClient::getTool(const std::string &slug, std::stop_token stop) const
{
    // The path is built before call(), so an empty slug throws without any request. The slug
    // "gmail_send" gives "tools/GMAIL_SEND".
    const std::string path = "tools/" + requireIdentifier(uppercased(slug), "tool slug");
    ComposioTool tool = ComposioTool::fromJSON(call("GET", path, {}, std::nullopt, stop));
    if (tool.slug.empty())
        throw ComposioError::decoding("Tool " + slug + " has no slug");
    return tool;
}

ComposioExecution ComposioClient::executeTool(const std::string &slug, const JSONValue &arguments,
                                              std::stop_token stop) const
{
    const std::string path = "tools/execute/" + requireIdentifier(uppercased(slug), "tool slug");
    const JSONValue body = JSONValue::object({{"user_id", m_userID}, {"arguments", arguments}});
    return ComposioExecution::fromJSON(call("POST", path, {}, body, stop));
}

std::vector<ComposioToolkit> ComposioClient::listToolkits(const std::optional<std::string> &search,
                                                          int64_t limit, std::stop_token stop) const
{
    Query items{{"limit", std::to_string(limit)}};
    if (search && !search->empty())
        items["search"] = *search;
    const JSONValue reply = call("GET", "toolkits", items, std::nullopt, stop);
    return readItems<ComposioToolkit>(reply, [](const JSONValue &element, auto &toolkits) {
        ComposioToolkit toolkit = ComposioToolkit::fromJSON(element);
        if (!toolkit.slug.empty())
            toolkits.push_back(std::move(toolkit));
    });
}

std::vector<ComposioAuthConfig> ComposioClient::listAuthConfigs(const std::string &toolkit,
                                                                std::stop_token stop) const
{
    const JSONValue reply =
        call("GET", "auth_configs", {{"toolkit_slug", lowercased(toolkit)}}, std::nullopt, stop);
    return readItems<ComposioAuthConfig>(reply, [](const JSONValue &element, auto &configs) {
        if (auto config = ComposioAuthConfig::fromJSON(element))
            configs.push_back(std::move(*config));
    });
}

std::string ComposioClient::createManagedAuthConfig(const std::string &toolkit,
                                                    std::stop_token stop) const
{
    const JSONValue body = JSONValue::object(
        {{"toolkit", JSONValue::object({{"slug", lowercased(toolkit)}})},
         {"auth_config", JSONValue::object({{"type", "use_composio_managed_auth"}})}});
    const JSONValue reply = call("POST", "auth_configs", {}, body, stop);
    // The id nested in "auth_config" is preferred; when that object is absent or has no id text,
    // the top level of the reply is tried.
    if (const JSONValue *config = reply.find("auth_config")) {
        if (auto id = config->string("id"))
            return *id;
    }
    if (auto id = reply.string("id"))
        return *id;
    throw ComposioError::decoding("auth config id missing");
}

std::string ComposioClient::ensureAuthConfig(const std::string &toolkit, std::stop_token stop) const
{
    std::vector<ComposioAuthConfig> enabled;
    for (ComposioAuthConfig &config : listAuthConfigs(toolkit, stop)) {
        if (config.enabled)
            enabled.push_back(std::move(config));
    }
    // front() needs a non-empty vector, so this test has to come first. With enabled A (not
    // managed) and B (managed), in that order, B is chosen; with A alone, A is. If every
    // configuration is disabled, a new one is created.
    if (!enabled.empty()) {
        const auto managed = std::find_if(enabled.begin(), enabled.end(),
                                          [](const ComposioAuthConfig &c) { return c.managed; });
        return managed != enabled.end() ? managed->id : enabled.front().id;
    }
    return createManagedAuthConfig(toolkit, stop);
}

ComposioConnectionRequest ComposioClient::initiateConnection(const std::string &toolkit,
                                                             const std::optional<URL> &callbackURL,
                                                             std::stop_token stop) const
{
    // Resolved once and used by both endpoints, so the fallback does not look up or create a
    // second configuration.
    const std::string authConfigID = ensureAuthConfig(toolkit, stop);

    JSONValue linkBody =
        JSONValue::object({{"auth_config_id", authConfigID}, {"user_id", m_userID}});
    if (callbackURL)
        linkBody.set("callback_url", callbackURL->string());
    try {
        // The reply is read inside the try block as well, but a decoding error is not of kind http
        // and is therefore rethrown, never answered with a second request.
        return connectionRequest(call("POST", "connected_accounts/link", {}, linkBody, stop));
    } catch (const ComposioError &error) {
        // A service without the link endpoint still has the older creation endpoint.
        const bool noLinkEndpoint = error.kind() == ComposioError::Kind::http &&
                                    (error.status() == 404 || error.status() == 405);
        if (!noLinkEndpoint)
            throw;
    }

    JSONValue connection = JSONValue::object({{"user_id", m_userID}});
    if (callbackURL)
        connection.set("callback_url", callbackURL->string());
    // The older endpoint takes the same values nested: the id under "auth_config", the user and
    // callback under "connection".
    const JSONValue body = JSONValue::object(
        {{"auth_config", JSONValue::object({{"id", authConfigID}})}, {"connection", connection}});
    return connectionRequest(call("POST", "connected_accounts", {}, body, stop));
}

ComposioConnectedAccount ComposioClient::getConnectedAccount(const std::string &id,
                                                             std::stop_token stop) const
{
    const std::string path = "connected_accounts/" + requireIdentifier(id, "connected account id");
    return ComposioConnectedAccount::fromJSON(call("GET", path, {}, std::nullopt, stop));
}

std::vector<ComposioConnectedAccount>
ComposioClient::listConnectedAccounts(bool activeOnly, std::stop_token stop) const
{
    Query items{{"user_ids", m_userID}, {"limit", "100"}};
    if (activeOnly)
        items["statuses"] = "ACTIVE";
    const JSONValue reply = call("GET", "connected_accounts", items, std::nullopt, stop);
    return readItems<ComposioConnectedAccount>(
        reply, [activeOnly](const JSONValue &element, auto &accounts) {
            ComposioConnectedAccount account = ComposioConnectedAccount::fromJSON(element);
            // The service filters too; an account it lets through anyway is dropped here.
            if (!activeOnly || account.status == "ACTIVE")
                accounts.push_back(std::move(account));
        });
}

void ComposioClient::deleteConnectedAccount(const std::string &id, std::stop_token stop) const
{
    // Without the identifier check, an empty id would send the DELETE to "connected_accounts/"
    // itself.
    const std::string path = "connected_accounts/" + requireIdentifier(id, "connected account id");
    call("DELETE", path, {}, std::nullopt, stop);
}

ComposioConnectedAccount ComposioClient::waitForConnection(const std::string &id, double timeout,
                                                           double interval,
                                                           const SleepFunction &sleep,
                                                           std::stop_token stop) const
{
    // Elapsed time grows only by the interval, so a wait that could never reach its time-out
    // is refused before anything is sent.
    if (std::isnan(timeout) || std::isnan(interval) || (timeout > 0 && !(interval > 0)))
        throw Error("The polling interval must be greater than zero.");

    double elapsed = 0;
    for (;;) {
        ComposioConnectedAccount account = getConnectedAccount(id, stop);
        const std::string &status = account.status;
        if (status == "ACTIVE" || status == "FAILED" || status == "EXPIRED" || status == "INACTIVE")
            return account;
        // Tested after the read, so the account is read at least once and once more after the last
        // sleep. With timeout 10 and interval 4, reads happen at elapsed 0, 4, 8 and 12, and the
        // fourth is returned. Time spent in the requests themselves is not counted.
        if (elapsed >= timeout)
            return account;
        sleep(interval, stop);
        elapsed += interval;
    }
}

ComposioConnectionRequest ComposioClient::connectionRequest(const JSONValue &json)
{
    // "connected_account_id" wins over "id"; with neither, the id is empty, which is accepted as
    // long as a redirect is found.
    std::string id = json.string("connected_account_id").value_or(json.string("id").value_or(""));
    // Three spellings are tried in turn: "redirect_url", "redirect_uri", then "redirectUrl" inside
    // "connectionData" and "val".
    std::optional<std::string> redirect = json.string("redirect_url");
    if (!redirect)
        redirect = json.string("redirect_uri");
    if (!redirect) {
        if (const JSONValue *data = json.find("connectionData")) {
            if (const JSONValue *val = data->find("val"))
                redirect = val->string("redirectUrl");
        }
    }
    if (id.empty() && !redirect)
        throw ComposioError::decoding("connection response had no id or redirect URL");

    ComposioConnectionRequest request;
    request.connectedAccountID = std::move(id);
    // A reply with an id but no redirect skips this block, so a caller can tell "none given" from
    // "given but refused" by redirectRefused. The scheme is read from the parsed URL, and text
    // that does not parse is refused like a "file" URL.
    if (redirect) {
        auto url = URL::parse(*redirect);
        if (url && (url->scheme() == "https" || url->scheme() == "http"))
            request.redirectURL = std::move(url);
        else
            request.redirectRefused = true;
    }
    return request;
}

} // namespace ondrix
