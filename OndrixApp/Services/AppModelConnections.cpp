// The model's app-integration accounts.

#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/SignInLink.h"
#include "OndrixCore/Foundation/Error.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <variant>

namespace ondrix {

namespace {

// Seconds of counted polling intervals a new connection is waited for, and one interval.
constexpr double kConnectionTimeout = 180;
// 180 seconds of these come to 90 intervals.
constexpr double kConnectionPollInterval = 2;

// The text of a failed request.
std::string failure()
{
    // Reads the exception being handled, so call it only from inside a catch block.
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
    reloadConnections();
}

QCoro::Task<> AppModel::reloadConnections()
{
    // The model can be destroyed while the worker runs, so the worker captures the engine and a
    // stop token but never the model, and the coroutine checks this pointer after its wait.
    const QPointer<AppModel> self(this);
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QFuture<Listing> listing = QtConcurrent::run([engine, stop = m_stopWaits.get_token()] {
        Listing result;
        try {
            result.keyed = engine->hasComposioKey();
            if (result.keyed)
                result.accounts = engine->composio()->listConnectedAccounts(true, stop);
        } catch (...) {
            // A failure travels back as text in the result, so the co_await below does not throw
            // for it.
            result.error = failure();
        }
        return result;
    });
    Listing result = co_await listing;
    if (!self)
        co_return;
    if (!result.keyed) {
        // Without a key there is nothing to list: accounts shown earlier go, and so does an old
        // error.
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
    // Marked before the work starts; each ending of runConnection that still finds the model
    // clears it again.
    setConnectingToolkit(toolkit);
    runConnection(toolkit);
}

// The toolkit is taken by value because the coroutine outlives the call in connectToolkit, whose
// argument is only a reference.
QCoro::Task<> AppModel::runConnection(std::string toolkit)
{
    const QPointer<AppModel> self(this);
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    // Taken once, while the model surely exists, and shared by both workers below.
    const std::stop_token stop = m_stopWaits.get_token();
    // Ends an attempt: shows the error and clears the connecting mark, so a failed toolkit does
    // not stay marked as connecting. It does nothing once the model is gone.
    const auto fail = [self](std::string error) {
        if (!self)
            return;
        self->setConnectionsError(std::move(error));
        self->setConnectingToolkit(std::nullopt);
    };

    QFuture<std::variant<ComposioConnectionRequest, std::string>> starting =
        QtConcurrent::run([engine, toolkit, stop]() {
            try {
                return std::variant<ComposioConnectionRequest, std::string>(
                    engine->composio()->initiateConnection(toolkit, std::nullopt, stop));
            } catch (...) {
                return std::variant<ComposioConnectionRequest, std::string>(failure());
            }
        });
    const std::variant<ComposioConnectionRequest, std::string> started = co_await starting;
    if (!self)
        co_return;
    if (const std::string *error = std::get_if<std::string>(&started)) {
        fail(*error);
        co_return;
    }
    // Refers into `started`, which lives in the coroutine's frame and so stays valid across the
    // waits below.
    const ComposioConnectionRequest &request = std::get<ComposioConnectionRequest>(started);

    // A link of another scheme is opened by nothing; the account is waited for all the same.
    if (const std::optional<URL> page = signInPageToOpen(request))
        m_openLink(*page);

    // With no account ID there is nothing to poll for, and the list is reloaded straight away.
    if (!request.connectedAccountID.empty()) {
        // The account that comes back is not inspected: the reloaded list shows how it ended.
        QFuture<std::optional<std::string>> waiting =
            QtConcurrent::run([engine, id = request.connectedAccountID, sleep = m_connectionSleep,
                               stop]() -> std::optional<std::string> {
                try {
                    engine->composio()->waitForConnection(id, kConnectionTimeout,
                                                          kConnectionPollInterval, sleep, stop);
                    return std::nullopt;
                } catch (...) {
                    return failure();
                }
            });
        const std::optional<std::string> error = co_await waiting;
        if (!self)
            co_return;
        if (error) {
            fail(*error);
            co_return;
        }
    }

    // Awaited before the mark is cleared, so the toolkit counts as connecting until the new list,
    // or the error from reading it, is set. The model can also go during this wait, hence the
    // check after it.
    co_await reloadConnections();
    if (self)
        self->setConnectingToolkit(std::nullopt);
}

void AppModel::disconnectAccount(const ComposioConnectedAccount &account)
{
    runDisconnection(account);
}

// The account is a copy: the caller's reference may point into the very list that the reload
// replaces.
QCoro::Task<> AppModel::runDisconnection(ComposioConnectedAccount account)
{
    const QPointer<AppModel> self(this);
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    // Only the ID goes to the worker; an empty optional means the deletion succeeded.
    QFuture<std::optional<std::string>> deleting = QtConcurrent::run(
        [engine, id = account.id, stop = m_stopWaits.get_token()]() -> std::optional<std::string> {
            try {
                engine->composio()->deleteConnectedAccount(id, stop);
                return std::nullopt;
            } catch (...) {
                return failure();
            }
        });
    const std::optional<std::string> error = co_await deleting;
    if (!self)
        co_return;
    // A failed deletion leaves the list as it was and shows the error. After a successful one the
    // list is read again instead of being edited here, which also clears an earlier error if that
    // reading succeeds.
    if (error)
        setConnectionsError(*error);
    else
        co_await reloadConnections();
}

} // namespace ondrix
