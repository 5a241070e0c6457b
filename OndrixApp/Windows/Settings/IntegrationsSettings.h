#pragma once
// The Apps pane of the settings window: the key of the app-integration service, then (once a key
// is stored) a grid of popular apps to connect, a search of the service's catalogue, and the
// connected accounts with "Disconnect" and "Refresh". Every app's control shows "Connected",
// "Waiting…" while its connection is under way, or "Connect" (disabled while any app connects).
// Each showing of the pane reloads the connected accounts.
//
// Keys are shown only masked. Names, descriptions and error texts from the service are shown as
// plain text. A search that ends after the pane went is dropped, and a pane made afresh lists
// no results. GUI thread only.

#include "OndrixApp/Models/IntegrationAccounts.h"
#include "OndrixCore/Integrations/ComposioConnectedAccount.h"
#include "OndrixCore/Integrations/ComposioToolkit.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ondrix {

class ConnectionListModel;
class ProviderSetup;
class SectionBox;

class IntegrationsSettings final : public QWidget
{
    Q_OBJECT

public:
    // The service's web site, named in the first box, and where its keys are made.
    static constexpr std::string_view kServiceSite = "composio.dev";
    static constexpr std::string_view kKeyPage = "https://platform.composio.dev";
    // How many apps one search lists.
    static constexpr int kSearchLimit = IntegrationAccounts::kSearchLimit;

    // One app of the "Popular apps" grid.
    struct PopularApp
    {
        std::string_view slug;
        std::string_view name;
        std::string_view symbol;
    };
    static const std::array<PopularApp, 12> &popular();

    // What an app's control shows.
    enum class ConnectState {
        connected, // an active account's slug, lower-cased, equals the slug as given
        waiting,   // its connection is under way
        connect,   // a "Connect" button
    };
    static ConnectState connectState(std::string_view slug,
                                     const std::vector<ComposioConnectedAccount> &connections,
                                     const std::optional<std::string> &connecting);

    // The accounts and their searches go through `accounts`, the service's key through
    // `providers`, which must outlive the pane.
    IntegrationsSettings(IntegrationAccounts &accounts, ProviderSetup &providers,
                         QWidget *parent = nullptr);
    ~IntegrationsSettings() override;

    // Stores the key field's text as the service's key: "Saved." and an empty field, or "⚠︎ "
    // and why not, the field kept. Nothing for a field of only spaces and tabs.
    void saveComposio();
    // Lists the service's apps matching the search field (as typed; empty: the first ones).
    void runSearch();

    // The toolkits of the last successful search.
    const std::vector<ComposioToolkit> &results() const { return m_integrations->toolkits(); }
    bool isSearching() const { return m_integrations->isSearching(); }

signals:
    // A search ended, listed or failed, and its outcome is shown.
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class ConnectControl;

    ConnectControl *makeConnectControl(const std::string &slug, const QString &name,
                                       QWidget *parent);
    void showSearching();
    void showResults();
    void showAccounts();
    // Shows or hides what depends on the stored key and redraws the status and the controls.
    void refresh();
    void refreshControls();
    void setStatus(std::optional<QString> status);

    // The accounts, their commands and the searches, which live as long as the pane. Watched:
    // the pane may outlive them as the program ends.
    const QPointer<IntegrationAccounts> m_integrations;
    // The service's key.
    ProviderSetup &m_providers;
    ConnectionListModel *m_accounts = nullptr;
    std::optional<QString> m_status;

    QWidget *m_savedKeyRow = nullptr;
    QLabel *m_savedKeyText = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    SectionBox *m_popularBox = nullptr;
    SectionBox *m_searchBox = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_searchButton = nullptr;
    QWidget *m_resultRows = nullptr;
    SectionBox *m_connectedBox = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_accountRows = nullptr;
    std::vector<QPointer<ConnectControl>> m_controls;
};

} // namespace ondrix
