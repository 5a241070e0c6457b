// The model's app-integration accounts.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/SignInLink.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Error.h"

#include <variant>

namespace ondrix {

namespace {

// Seconds of counted polling intervals a new connection is waited for, and one interval.
constexpr double kConnectionTimeout = 180;
constexpr double kConnectionPollInterval = 2;

// The text of a failed request.
std::string failure()
{
    return describeCurrentException("Unknown error");
}

// What a listing came to: no key (nothing was asked), the accounts, or why not.
struct Listing
{
    bool keyed = false;
    std::optional<std::vector<ComposioConnectedAccount>> accounts;
    std::string error;
};

} // namespace

void AppModel::refreshConnections()
{
    ONDRIX_ASSERT_GUI_THREAD();
    reloadConnections();
}

QCoro::Task<> AppModel::reloadConnections()
{
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<Listing> listing = onWorkerThread(
        this,
        [engine](std::stop_token stop) {
            Listing result;
            try {
                result.keyed = engine->hasComposioKey();
                if (result.keyed)
                    result.accounts = engine->composio()->listConnectedAccounts(true, stop);
            } catch (...) {
                result.error = failure();
            }
            return result;
        },
        m_stopWaits.get_token());
    Listing result = co_await listing;
    if (!result.keyed) {
        setConnections({});
        setConnectionsError(std::nullopt);
    } else if (result.accounts) {
        setConnections(std::move(*result.accounts));
        setConnectionsError(std::nullopt);
    } else {
        // The accounts known so far stay on screen.
        setConnectionsError(std::move(result.error));
    }
}

void AppModel::connectToolkit(const std::string &toolkit)
{
    ONDRIX_ASSERT_GUI_THREAD();
    setConnectingToolkit(toolkit);
    runConnection(toolkit);
}

QCoro::Task<> AppModel::runConnection(std::string toolkit)
{
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    const auto fail = [this](std::string error) {
        setConnectionsError(std::move(error));
        setConnectingToolkit(std::nullopt);
    };

    QCoro::Task<std::variant<ComposioConnectionRequest, std::string>> starting = onWorkerThread(
        this,
        [engine, toolkit](std::stop_token stop) {
            try {
                return std::variant<ComposioConnectionRequest, std::string>(
                    engine->composio()->initiateConnection(toolkit, std::nullopt, stop));
            } catch (...) {
                return std::variant<ComposioConnectionRequest, std::string>(failure());
            }
        },
        m_stopWaits.get_token());
    const std::variant<ComposioConnectionRequest, std::string> started = co_await starting;
    if (const std::string *error = std::get_if<std::string>(&started)) {
        fail(*error);
        co_return;
    }
    const ComposioConnectionRequest &request = std::get<ComposioConnectionRequest>(started);

    // A link of another scheme is opened by nothing; the account is waited for all the same.
    if (const std::optional<URL> page = signInPageToOpen(request))
        m_openLink(*page);

    if (!request.connectedAccountID.empty()) {
        // The account that comes back is not inspected: the reloaded list shows how it ended.
        QCoro::Task<std::optional<std::string>> waiting = onWorkerThread(
            this,
            [engine, id = request.connectedAccountID,
             sleep = m_connectionSleep](std::stop_token stop) -> std::optional<std::string> {
                try {
                    engine->composio()->waitForConnection(id, kConnectionTimeout,
                                                          kConnectionPollInterval, sleep, stop);
                    return std::nullopt;
                } catch (...) {
                    return failure();
                }
            },
            m_stopWaits.get_token());
        const std::optional<std::string> error = co_await waiting;
        if (error) {
            fail(*error);
            co_return;
        }
    }

    // A model gone meanwhile unwinds the reload with OwnerGone, so this runs only while it lives.
    co_await reloadConnections();
    setConnectingToolkit(std::nullopt);
}

void AppModel::disconnectAccount(const ComposioConnectedAccount &account)
{
    ONDRIX_ASSERT_GUI_THREAD();
    runDisconnection(account);
}

QCoro::Task<> AppModel::runDisconnection(ComposioConnectedAccount account)
{
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<std::optional<std::string>> deleting = onWorkerThread(
        this,
        [engine, id = account.id](std::stop_token stop) -> std::optional<std::string> {
            try {
                engine->composio()->deleteConnectedAccount(id, stop);
                return std::nullopt;
            } catch (...) {
                return failure();
            }
        },
        m_stopWaits.get_token());
    const std::optional<std::string> error = co_await deleting;
    if (error)
        setConnectionsError(*error);
    else
        co_await reloadConnections();
}

} // namespace ondrix
