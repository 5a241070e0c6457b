#pragma once
// The client of the app-integration service's REST interface (version 3): searches actions and
// apps, reads and runs actions, finds or creates an app's auth configuration, starts
// connections, and reads, lists, deletes and waits for the user's connected accounts.
//
// Thread-safe: its fields are fixed at construction and it keeps no other state, so one client
// is shared (as std::shared_ptr) by any number of threads. Every operation that talks to the
// service blocks until the whole reply has arrived; never call one from the GUI thread. The key
// is asked from the key provider for every request and never kept.
//
// Operations throw ComposioError (missing key, an error status, an unusable reply),
// UnsafeKeyAddress (a base URL over plain http to another computer, before anything is sent), the
// transport's TransportError, Cancelled once `stop` is requested, and ondrix::Error for an
// argument that can never make a valid request (an empty identifier, a polling interval that
// would never end a wait).

#include "OndrixCore/Foundation/HTTPRequest.h"
#include "OndrixCore/Foundation/HTTPTransport.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/KeyAddress.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Integrations/ComposioAuthConfig.h"
#include "OndrixCore/Integrations/ComposioConnectedAccount.h"
#include "OndrixCore/Integrations/ComposioConnectionRequest.h"
#include "OndrixCore/Integrations/ComposioError.h"
#include "OndrixCore/Integrations/ComposioExecution.h"
#include "OndrixCore/Integrations/ComposioTool.h"
#include "OndrixCore/Integrations/ComposioToolkit.h"
#include "OndrixCore/Storage/SecretStore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class ComposioClient final
{
public:
    // Returns the service key as stored at this moment, or nullopt. Called for every request,
    // from any thread; may block briefly (a keyring read).
    using APIKeyProvider = std::function<std::optional<std::string>()>;
    // A provider that asks `store` for the service key (composio_api_key) at every call, so a
    // key saved or removed while the program runs counts from the next request on.
    static APIKeyProvider keyFrom(std::shared_ptr<SecretStore> store);

    // Query parameters; sent ordered by name.
    using Query = std::map<std::string, std::string>;

    static constexpr double kRequestTimeoutSeconds = 120;

    // The environment variable through which the engine moves the base URL off its https
    // default, and whose key it is: both named when that address is refused the key.
    static constexpr const char *kBaseURLVariable = "ONDRIX_COMPOSIO_BASE_URL";
    static constexpr const char *kKeyOwner = "Composio";

    // `baseURL` is the root of the REST interface (its path ends in "api/v3"); every
    // operation's path is appended to it. `userID` is the user under which the service keeps
    // the connected accounts and runs actions. `transport` must not be null.
    ComposioClient(APIKeyProvider apiKeyProvider, std::string userID,
                   std::shared_ptr<HTTPTransport> transport, URL baseURL);

    const URL &baseURL() const { return m_baseURL; }
    const std::string &userID() const { return m_userID; }

    // True when the key provider gives a key that is not empty after trimming spaces and tabs
    // (line breaks are not trimmed here). Does not block on the network.
    bool hasAPIKey() const;

    // An identifier from outside (a slug, an account id) as one percent-encoded path segment:
    // "/" and "?" are encoded, and so are the dots of "." and "..", which would otherwise move
    // the request to another endpoint. Empty stays empty.
    static std::string pathSegment(std::string_view identifier);

    // Builds a request: `path` is appended below the base URL (its slashes separate segments;
    // it is percent-encoded text, as pathSegment() gives for identifiers, and anything else
    // that could change the endpoint or add a query is encoded too), the query items are set
    // in order of their names, and the key, accept and, with a body, content-type headers are
    // set. Throws ComposioError::missingAPIKey when the key is missing or blank after trimming
    // white space and line breaks, and UnsafeKeyAddress when the base URL is plain http to
    // another computer, where the key would travel in clear. Does not block on the network.
    HTTPRequest makeRequest(const std::string &method, const std::string &path,
                            const Query &query = {},
                            const std::optional<JSONValue> &body = std::nullopt) const;

    // Sends a request built by makeRequest and returns the reply as JSON: the null value for an
    // empty 2xx body. Throws ComposioError::http for any other status, ComposioError::decoding
    // for a 2xx body that is not JSON, and whatever the transport throws. No retries.
    JSONValue call(const std::string &method, const std::string &path, const Query &query = {},
                   const std::optional<JSONValue> &body = std::nullopt,
                   std::stop_token stop = {}) const;

    // Actions matching the query (when not empty) of one toolkit (when not empty), at most
    // `limit`; deprecated ones and ones without a slug are dropped.
    std::vector<ComposioTool> searchTools(const std::optional<std::string> &query,
                                          const std::optional<std::string> &toolkit, int64_t limit,
                                          std::stop_token stop = {}) const;
    // One action by slug (sent upper-cased). Throws ComposioError::decoding when the reply's
    // action has no slug.
    ComposioTool getTool(const std::string &slug, std::stop_token stop = {}) const;
    // Runs an action (slug sent upper-cased) for the user with the given arguments.
    ComposioExecution executeTool(const std::string &slug, const JSONValue &arguments,
                                  std::stop_token stop = {}) const;
    // Apps matching the search text (when not empty), at most `limit`; ones without a slug are
    // dropped.
    std::vector<ComposioToolkit> listToolkits(const std::optional<std::string> &search,
                                              int64_t limit, std::stop_token stop = {}) const;
    // The auth configurations of a toolkit (sent lower-cased), in reply order.
    std::vector<ComposioAuthConfig> listAuthConfigs(const std::string &toolkit,
                                                    std::stop_token stop = {}) const;
    // Creates an auth configuration managed by the service and returns its id. Throws
    // ComposioError::decoding "auth config id missing" when the reply names none.
    std::string createManagedAuthConfig(const std::string &toolkit,
                                        std::stop_token stop = {}) const;
    // The id of the first enabled managed configuration, else of the first enabled one; with
    // none enabled, a newly created managed one.
    std::string ensureAuthConfig(const std::string &toolkit, std::stop_token stop = {}) const;
    // Starts a connection of the user to a toolkit through the link endpoint; when that answers
    // 404 or 405, once through the older connected-accounts endpoint.
    ComposioConnectionRequest initiateConnection(const std::string &toolkit,
                                                 const std::optional<URL> &callbackURL,
                                                 std::stop_token stop = {}) const;
    ComposioConnectedAccount getConnectedAccount(const std::string &id,
                                                 std::stop_token stop = {}) const;
    // The user's connected accounts (at most 100); with `activeOnly`, only "ACTIVE" ones.
    std::vector<ComposioConnectedAccount> listConnectedAccounts(bool activeOnly,
                                                                std::stop_token stop = {}) const;
    // Deletes a connected account; the reply's content is ignored.
    void deleteConnectedAccount(const std::string &id, std::stop_token stop = {}) const;

    // Reads the account at once and again after every `interval` slept through `sleep`, until
    // its status is "ACTIVE", "FAILED", "EXPIRED" or "INACTIVE" or the slept intervals add up to
    // `timeout`; returns the last account read, whatever its status. Throws when a read or the
    // sleep throws, and ondrix::Error, before sending anything, when `interval` is not greater
    // than zero while `timeout` is, or either is NaN (such a wait would never end).
    ComposioConnectedAccount waitForConnection(const std::string &id, double timeout,
                                               double interval,
                                               const SleepFunction &sleep = realSleep(),
                                               std::stop_token stop = {}) const;

    // Reads a reply of either connection endpoint. Throws ComposioError::decoding when it has
    // neither an id nor a redirect text. A redirect that is not an http or https URL is dropped
    // and marked refused: it would be handed to the browser opener, which must never open local
    // files or other programs.
    static ComposioConnectionRequest connectionRequest(const JSONValue &json);

private:
    APIKeyProvider m_apiKeyProvider;
    std::string m_userID;
    std::shared_ptr<HTTPTransport> m_transport;
    URL m_baseURL;
};

} // namespace ondrix
