#pragma once
// The user's app-integration accounts as the windows show them: the active accounts, the last
// error and the toolkit whose connection is under way, with the commands that change them; and a
// search of the service's catalogue of apps. Each command returns at once; its requests run on
// workers and every failure ends as error() (a search's as searchFailed()). A result that comes
// back after the object went resumes nothing. GUI thread only: its public members defined out of
// line assert it in Debug builds.

#include "OndrixApp/Services/LinkOpener.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Integrations/ComposioConnectedAccount.h"
#include "OndrixCore/Integrations/ComposioToolkit.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

namespace test {
struct ModelAccess;
}

class OndrixEngine;

class IntegrationAccounts final : public QObject
{
    Q_OBJECT

public:
    // Seconds of counted polling intervals a new connection is waited for, and one interval.
    static constexpr double kConnectionTimeout = 180;
    static constexpr double kConnectionPollInterval = 2;
    // How many apps one search lists.
    static constexpr int kSearchLimit = 20;

    // `openLink` opens sign-in pages; `sleep` waits between the polls of a new connection.
    IntegrationAccounts(std::shared_ptr<OndrixEngine> engine, LinkOpener openLink,
                        SleepFunction sleep, QObject *parent = nullptr);
    // The requests under way give up.
    ~IntegrationAccounts() override;

    const std::vector<ComposioConnectedAccount> &accounts() const { return m_accounts; }
    const std::optional<std::string> &error() const { return m_error; }
    const std::optional<std::string> &connectingToolkit() const { return m_connectingToolkit; }

    // Reloads the active accounts; without an integration key empties them.
    void refresh();
    // refresh() when an integration key is stored (read on a worker: the keyring may wait).
    void refreshIfKeyed();
    // Opens the sign-in page of `toolkit` (a slug), waits for the account (polling every
    // kConnectionPollInterval, up to kConnectionTimeout of counted intervals) and reloads.
    // connectingToolkit() names it until then.
    void connect(const std::string &toolkit);
    // Deletes the account at the service and reloads.
    void disconnect(const ComposioConnectedAccount &account);

    // The toolkits of the last successful search, and whether a search is under way.
    const std::vector<ComposioToolkit> &toolkits() const { return m_toolkits; }
    bool isSearching() const { return m_searching; }
    // Lists the service's apps matching `search` (as typed; empty: the first ones), up to
    // kSearchLimit: toolkits() on success, searchFailed() otherwise (the last toolkits stay).
    // Searches may overlap: whichever ends last is shown, and each that ends ends isSearching().
    void searchToolkits(const std::string &search);
    // Drops the searches under way and forgets the toolkits: the next one starts clean.
    void endSearch();

signals:
    void accountsChanged();
    void errorChanged();
    void connectingToolkitChanged();
    void toolkitsChanged();
    // Before and after each search; a dropped search ends it too.
    void searchingChanged();
    // A search failed; `error` says why.
    void searchFailed(const std::string &error);

private:
    // Only the service's answers change the accounts, the error and the connection under way;
    // tests reach them through their own narrow access.
    friend struct test::ModelAccess;
    void setAccounts(std::vector<ComposioConnectedAccount> accounts);
    void setError(std::optional<std::string> error);
    void setConnectingToolkit(std::optional<std::string> toolkit);

    QCoro::Task<> reload();
    QCoro::Task<> reloadIfKeyed();
    QCoro::Task<> runConnection(std::string toolkit);
    QCoro::Task<> runDisconnection(ComposioConnectedAccount account);
    QCoro::Task<> runSearch(std::string search, unsigned generation, std::stop_token stop);
    void setSearching(bool searching);

    const std::shared_ptr<OndrixEngine> m_engine;
    const LinkOpener m_openLink;
    const SleepFunction m_sleep;
    std::vector<ComposioConnectedAccount> m_accounts;
    std::optional<std::string> m_error;
    std::optional<std::string> m_connectingToolkit;
    std::vector<ComposioToolkit> m_toolkits;
    bool m_searching = false;
    // Counts the drops: a search started before the last one publishes nothing.
    unsigned m_searchGeneration = 0;
    // Ends the searches under way when they are dropped.
    std::stop_source m_searchStop;
    // Ends the waits on workers when this object goes.
    std::stop_source m_stop;
};

} // namespace ondrix
