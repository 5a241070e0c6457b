/*
 * Keeps the integration accounts, the last error, the connecting toolkit and the app search up to
 * date for the windows. Commands start coroutines that send the blocking request to a worker, turn
 * an exception there into text, and come back to the GUI thread to change members and signal.
 * Connecting and disconnecting both end in reload() when they succeed, so the list comes from the
 * service and not from local edits. Account requests share m_stop, which the destructor triggers;
 * searches use m_searchStop, which endSearch() replaces.
 */
#include "OndrixApp/Models/IntegrationAccounts.h"

#include "OndrixApp/Services/SignInLink.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/OndrixEngine.h"

#include <variant>

namespace ondrix {

namespace {

// The text of a failed request.
std::string failure()
{
    // Reads the exception being handled, so it belongs only inside a catch block.
    return describeCurrentException("Unknown error");
}

// What a listing came to: no key (nothing was asked), the accounts, or why not.
struct Listing
{
    bool keyed = false;
    // An empty list is still an answer and replaces the accounts shown; no value means there was
    // no listing to show.
    std::optional<std::vector<ComposioConnectedAccount>> accounts;
    std::string error;
};

template <typename Field, typename Signal>
void publish(IntegrationAccounts *owner, Field &field, Field value, Signal changed)
{
    // An equal value sends no signal. A new one is stored before the signal, so a slot that reads
    // the object back sees it.
    if (field == value)
        return;
    field = std::move(value);
    (owner->*changed)();
}

} // namespace

IntegrationAccounts::IntegrationAccounts(std::shared_ptr<OndrixEngine> engine, LinkOpener openLink,
                                         SleepFunction sleep, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_openLink(std::move(openLink)),
      m_sleep(std::move(sleep))
{}

IntegrationAccounts::~IntegrationAccounts()
{
    // Stopping is a request and waits for nothing. Workers may still be finishing, so their
    // lambdas hold the engine and copies of values, not members of this object.
    m_stop.request_stop();
    m_searchStop.request_stop();
}

void IntegrationAccounts::setAccounts(std::vector<ComposioConnectedAccount> accounts)
{
    publish(this, m_accounts, std::move(accounts), &IntegrationAccounts::accountsChanged);
}

void IntegrationAccounts::setError(std::optional<std::string> error)
{
    publish(this, m_error, std::move(error), &IntegrationAccounts::errorChanged);
}

void IntegrationAccounts::setConnectingToolkit(std::optional<std::string> toolkit)
{
    publish(this, m_connectingToolkit, std::move(toolkit),
            &IntegrationAccounts::connectingToolkitChanged);
}

void IntegrationAccounts::refresh()
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    reload();
}

void IntegrationAccounts::refreshIfKeyed()
{
    ONDRIX_ASSERT_GUI_THREAD();
    reloadIfKeyed();
}

QCoro::Task<> IntegrationAccounts::reloadIfKeyed()
{
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<bool> check = onWorkerThread(this, [engine] {
        try {
            return engine->hasComposioKey();
        } catch (...) {
            // A key that cannot be read counts as none, so the accounts and the error stay as they
            // are.
            return false;
        }
    });
    if (co_await check)
        co_await reload();
}

QCoro::Task<> IntegrationAccounts::reload()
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
        m_stop.get_token());
    Listing result = co_await listing;
    if (!result.keyed) {
        setAccounts({});
        setError(std::nullopt);
    } else if (result.accounts) {
        setAccounts(std::move(*result.accounts));
        setError(std::nullopt);
    } else {
        // The accounts known so far stay on screen.
        setError(std::move(result.error));
    }
}

void IntegrationAccounts::connect(const std::string &toolkit)
{
    ONDRIX_ASSERT_GUI_THREAD();
    setConnectingToolkit(toolkit);
    runConnection(toolkit);
}

QCoro::Task<> IntegrationAccounts::runConnection(std::string toolkit)
{
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    const auto fail = [this](std::string error) {
        // The error is set first, so whoever hears that the connection is over can already read
        // why.
        setError(std::move(error));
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
        m_stop.get_token());
    const std::variant<ComposioConnectionRequest, std::string> started = co_await starting;
    if (const std::string *error = std::get_if<std::string>(&started)) {
        fail(*error);
        co_return;
    }
    const ComposioConnectionRequest &request = std::get<ComposioConnectionRequest>(started);

    // A link of another scheme is opened by nothing; the account is waited for all the same.
    if (const std::optional<URL> page = signInPageToOpen(request))
        m_openLink(*page);

    // Without an ID there is no account to poll for, and the list is reloaded at once.
    if (!request.connectedAccountID.empty()) {
        // The account that comes back is not inspected: the reloaded list shows how it ended.
        QCoro::Task<std::optional<std::string>> waiting = onWorkerThread(
            this,
            [engine, id = request.connectedAccountID,
             sleep = m_sleep](std::stop_token stop) -> std::optional<std::string> {
                try {
                    // 180 seconds at 2 seconds a poll make 90 intervals. The stop token carries
                    // the destructor's request to end the wait early.
                    engine->composio()->waitForConnection(id, kConnectionTimeout,
                                                          kConnectionPollInterval, sleep, stop);
                    return std::nullopt;
                } catch (...) {
                    return failure();
                }
            },
            m_stop.get_token());
        const std::optional<std::string> error = co_await waiting;
        if (error) {
            fail(*error);
            co_return;
        }
    }

    // An object gone meanwhile unwinds the reload with OwnerGone, so this runs only while it lives.
    co_await reload();
    // Cleared after the reload, so the toolkit counts as connecting until the list is up to date
    // or the reload has reported its error.
    setConnectingToolkit(std::nullopt);
}

void IntegrationAccounts::disconnect(const ComposioConnectedAccount &account)
{
    ONDRIX_ASSERT_GUI_THREAD();
    runDisconnection(account);
}

// Takes the account by value: the caller's reference may point into m_accounts, which the reload
// replaces.
QCoro::Task<> IntegrationAccounts::runDisconnection(ComposioConnectedAccount account)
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
        m_stop.get_token());
    const std::optional<std::string> error = co_await deleting;
    if (error)
        setError(*error);
    else
        co_await reload();
}

void IntegrationAccounts::setSearching(bool searching)
{
    publish(this, m_searching, searching, &IntegrationAccounts::searchingChanged);
}

void IntegrationAccounts::searchToolkits(const std::string &search)
{
    ONDRIX_ASSERT_GUI_THREAD();
    setSearching(true);
    // The generation and the token are fixed at the call, so a later endSearch() reaches this
    // search through both.
    runSearch(search, m_searchGeneration, m_searchStop.get_token());
}

void IntegrationAccounts::endSearch()
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_searchStop.request_stop();
    // A stop source cannot be reset once stopped, so later searches need a new one. The generation
    // is needed as well, since an answer may already be on its way when the stop is requested: a
    // search begun at generation 4 returns to find 5 and publishes nothing.
    m_searchStop = std::stop_source();
    ++m_searchGeneration;
    if (!m_toolkits.empty()) {
        m_toolkits.clear();
        emit toolkitsChanged();
    }
    // Dropped searches return before they touch the flag, so it is cleared here.
    setSearching(false);
}

QCoro::Task<> IntegrationAccounts::runSearch(std::string search, unsigned generation,
                                             std::stop_token stop)
{
    struct Found
    {
        // A search that matches nothing has an empty list here, which clears the toolkits; no
        // value means failure.
        std::optional<std::vector<ComposioToolkit>> toolkits;
        std::string error;
    };
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<Found> listing = onWorkerThread(
        this,
        [engine, search = std::move(search)](std::stop_token stop) -> Found {
            try {
                return Found{engine->composio()->listToolkits(search, kSearchLimit, stop), {}};
            } catch (...) {
                return Found{std::nullopt, failure()};
            }
        },
        std::move(stop));
    Found found = co_await listing;
    // The search was dropped meanwhile.
    if (generation != m_searchGeneration)
        co_return;
    if (found.toolkits) {
        m_toolkits = std::move(*found.toolkits);
        emit toolkitsChanged();
    } else {
        // The last toolkits stay listed.
        emit searchFailed(found.error);
    }
    // Told at the end of each search, even one that overlapped another that ended first.
    m_searching = false;
    // With two overlapping searches the first to end clears the flag, and setSearching(false)
    // would then be silent for the second.
    emit searchingChanged();
}

} // namespace ondrix
