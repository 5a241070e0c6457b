/*
 * Builds the settings pane through which the user saves a Composio key, connects apps, searches
 * for more and disconnects accounts. The pane holds little state of its own: it asks ProviderSetup
 * about the key and IntegrationAccounts about accounts, search results and the app being
 * connected, and redraws when their signals arrive. A click only calls one of these two; the
 * visible change follows from the signal or the awaited answer. Connect controls in the popular
 * grid and in the results are tracked in one list, so that refreshControls() can update them
 * together. Without a stored key only the key box is shown.
 */
#include "OndrixApp/Windows/Settings/IntegrationsSettings.h"

#include "OndrixApp/Models/Lists/ConnectionListModel.h"
#include "OndrixApp/Models/ProviderSetup.h"
#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/AdaptiveGrid.h"
#include "OndrixApp/Windows/Kit/LinkButton.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Foundation/Text.h"

#include <QClipboard>
#include <QCoroTask>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ondrix {

namespace {

// The length is passed along, so the view need not end in a null character. An empty view gives an
// empty string.
QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Gives symbols the height of the text beside them: a symbol next to 11-point text gets the height
// of a line in the 11-point window font, whatever that comes to in pixels.
int lineHeight(double points)
{
    return QFontMetrics(windowtext::font(points)).height();
}

// A column without margins inside `parent`.
QVBoxLayout *columnOf(QWidget *parent, int spacing)
{
    auto *column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The layout is installed on `parent` at once, so `parent` must not have a layout yet. Widgets
// added later become children of `parent`, even if they were made with another one.
QHBoxLayout *rowOf(QWidget *parent, int spacing)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Takes the rows out of `list` and deletes them once control returns to the event loop: a row's
// own button may be what asked for the new rows.
void dropRows(QWidget &list)
{
    // findChildren returns a list of its own, so taking children away inside the loop does not
    // disturb the iteration.
    for (QWidget *row : list.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden before it loses its parent, since a widget without a parent counts as a window.
        // Taking the parent away also removes the row from the layout at once, so new rows can be
        // added in the same call although the old ones still exist.
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
}

} // namespace

// One app's control: "Connected", "Waiting…" with a spinner, or a small "Connect" button.
class IntegrationsSettings::ConnectControl final : public QWidget
{
public:
    // Builds all three faces of the control side by side; showState() must follow to leave just
    // one of them visible. `accounts` is kept by reference for the click, so it has to outlive the
    // control's use.
    ConnectControl(IntegrationAccounts &accounts, std::string slug, const QString &name,
                   QWidget *parent)
        : QWidget(parent), m_slug(std::move(slug))
    {
        setObjectName(QStringLiteral("connectControl"));
        setProperty("slug", text(m_slug));
        auto *stack = rowOf(this, 0);

        m_connected = new QWidget(this);
        m_connected->setObjectName(QStringLiteral("connectedMark"));
        auto *connectedRow = rowOf(m_connected, 4);
        connectedRow->addWidget(symbolLabel(QStringLiteral("checkmark"), panelstyle::green(),
                                            lineHeight(11), m_connected));
        // Made with the control as parent, but adding it to connectedRow moves it into
        // m_connected, so it shows and hides together with the checkmark. The waiting text below
        // works the same way.
        QLabel *connectedText =
            windowtext::runtimeLabel(QStringLiteral("Connected"), windowtext::font(11), this);
        connectedText->setWordWrap(false);
        windowtext::setColour(*connectedText, panelstyle::green());
        connectedRow->addWidget(connectedText);
        stack->addWidget(m_connected);

        m_waiting = new QWidget(this);
        m_waiting->setObjectName(QStringLiteral("waitingMark"));
        auto *waitingRow = rowOf(m_waiting, 4);
        waitingRow->addWidget(new ActivitySpinner(ActivitySpinner::Size::mini, m_waiting));
        QLabel *waitingText =
            windowtext::runtimeLabel(QStringLiteral("Waiting…"), windowtext::font(11), this);
        waitingText->setWordWrap(false);
        waitingRow->addWidget(waitingText);
        stack->addWidget(m_waiting);

        m_button = new QPushButton(QStringLiteral("Connect"), this);
        m_button->setObjectName(QStringLiteral("connectButton"));
        m_button->setFont(windowtext::font(11));
        // Every such button reads "Connect"; the app's name in the description lets a screen
        // reader tell them apart.
        m_button->setAccessibleDescription(name);
        stack->addWidget(m_button);
        // The slug is copied into the handler. The click changes nothing here: the spinner appears
        // when connectingToolkitChanged leads back to showState().
        connect(m_button, &QPushButton::clicked, this,
                [&accounts, slug = m_slug] { accounts.connect(slug); });
    }

    // The three comparisons exclude each other, so exactly one face is visible. `anyConnecting`
    // covers all apps, not just this one: while "slack" is waiting, the control for "gmail" still
    // shows its button, but disabled, so no second connection can be started from it.
    void showState(ConnectState state, bool anyConnecting)
    {
        m_connected->setVisible(state == ConnectState::connected);
        m_waiting->setVisible(state == ConnectState::waiting);
        m_button->setVisible(state == ConnectState::connect);
        m_button->setEnabled(!anyConnecting);
    }

    const std::string &slug() const { return m_slug; }

private:
    std::string m_slug;
    QWidget *m_connected = nullptr;
    QWidget *m_waiting = nullptr;
    QPushButton *m_button = nullptr;
};

// The slugs have to be lower-case, because connectState() compares them with lower-cased account
// slugs. The array is static, so references to it stay valid for the whole run.
const std::array<IntegrationsSettings::PopularApp, 12> &IntegrationsSettings::popular()
{
    static constexpr std::array<PopularApp, 12> apps = {{
        {"gmail", "Gmail", "envelope.fill"},
        {"googlecalendar", "Google Calendar", "calendar"},
        {"slack", "Slack", "number"},
        {"notion", "Notion", "doc.text.fill"},
        {"googledrive", "Google Drive", "externaldrive.fill"},
        {"googlesheets", "Google Sheets", "tablecells.fill"},
        {"linkedin", "LinkedIn", "person.crop.square.fill"},
        {"hubspot", "HubSpot", "chart.bar.fill"},
        {"outlook", "Outlook", "envelope.badge.fill"},
        {"github", "GitHub", "chevron.left.forwardslash.chevron.right"},
        {"linear", "Linear", "line.3.horizontal"},
        {"salesforce", "Salesforce", "cloud.fill"},
    }};
    return apps;
}

// Works out an app's state from the accounts and the app now being connected. An existing account
// wins over a pending connection, so an app that is both reads as connected. With an account
// "GMAIL", the slug "gmail" gives connected, while "Gmail" does not match the account and falls
// through to the later checks.
IntegrationsSettings::ConnectState
IntegrationsSettings::connectState(std::string_view slug,
                                   const std::vector<ComposioConnectedAccount> &connections,
                                   const std::optional<std::string> &connecting)
{
    // The accounts' slugs are lower-cased; the slug looked up is taken as given.
    for (const ComposioConnectedAccount &account : connections) {
        if (lowercased(account.toolkitSlug) == slug)
            return ConnectState::connected;
    }
    if (connecting && *connecting == slug)
        return ConnectState::waiting;
    return ConnectState::connect;
}

// Lays out the four boxes from top to bottom, connects the signals and then fills in the first
// state. The boxes after the first are always built and merely hidden without a key, so the other
// methods can use their widgets at any time.
IntegrationsSettings::IntegrationsSettings(IntegrationAccounts &accounts, ProviderSetup &providers,
                                           QWidget *parent)
    : QWidget(parent), m_integrations(&accounts), m_providers(providers),
      m_accounts(new ConnectionListModel(accounts, this))
{
    QVBoxLayout *column = columnOf(this, 0);
    // Keeps the boxes together at the top when some are hidden and the pane has height to spare.
    column->setAlignment(Qt::AlignTop);

    // 1. The service's key.
    auto *keyBox = new SectionBox(
        QStringLiteral("Connect your apps"),
        QStringLiteral("Ondrix uses Composio to securely connect 1,000+ apps (Gmail, Calendar, "
                       "Slack, Notion, CRMs…). Create a free API key at %1.")
            .arg(text(kServiceSite)),
        this);
    // Shown by refresh() only while there is a masked key to display; the entry field below stays
    // available for replacing that key.
    m_savedKeyRow = new QWidget(keyBox);
    m_savedKeyRow->setObjectName(QStringLiteral("savedKeyRow"));
    QHBoxLayout *savedRow = rowOf(m_savedKeyRow, 4);
    savedRow->addWidget(symbolLabel(QStringLiteral("checkmark.seal.fill"), panelstyle::green(),
                                    lineHeight(12), m_savedKeyRow));
    m_savedKeyText = windowtext::runtimeLabel({}, windowtext::font(12), m_savedKeyRow);
    m_savedKeyText->setObjectName(QStringLiteral("savedKeyText"));
    m_savedKeyText->setWordWrap(false);
    windowtext::setColour(*m_savedKeyText, panelstyle::green());
    savedRow->addWidget(m_savedKeyText);
    savedRow->addStretch(1);
    keyBox->add(m_savedKeyRow);

    auto *keyRowWidget = new QWidget(keyBox);
    QHBoxLayout *keyRow = rowOf(keyRowWidget, 8);
    m_keyField = new QLineEdit(keyRowWidget);
    m_keyField->setObjectName(QStringLiteral("keyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(QStringLiteral("Composio API key"));
    m_keyField->setAccessibleName(QStringLiteral("Composio API key"));
    keyRow->addWidget(m_keyField, 1);
    auto *paste = new QPushButton(QStringLiteral("Paste"), keyRowWidget);
    paste->setObjectName(QStringLiteral("pasteButton"));
    keyRow->addWidget(paste);
    m_saveButton = new QPushButton(QStringLiteral("Save"), keyRowWidget);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    keyRow->addWidget(m_saveButton);
    auto *getKey = new LinkButton(QStringLiteral("Get a key"), std::string(kKeyPage), keyRowWidget);
    getKey->setObjectName(QStringLiteral("getKeyLink"));
    keyRow->addWidget(getKey);
    keyBox->add(keyRowWidget);

    m_statusLabel = windowtext::runtimeLabel({}, windowtext::font(12), keyBox);
    m_statusLabel->setObjectName(QStringLiteral("statusLine"));
    windowtext::setSecondary(*m_statusLabel);
    keyBox->add(m_statusLabel);
    column->addWidget(keyBox);

    connect(m_keyField, &QLineEdit::returnPressed, this, &IntegrationsSettings::saveComposio);
    // Input of only spaces and tabs counts as empty. Paste and the clearing after a save also
    // change the text, so the button follows them without code of its own.
    connect(m_keyField, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_saveButton->setEnabled(!trimmingSpacesAndTabs(typed.toStdString()).empty());
    });
    connect(paste, &QPushButton::clicked, this, [this] {
        // Plain text only: an image or nothing on the clipboard empties the field.
        const QClipboard *clipboard = QGuiApplication::clipboard();
        m_keyField->setText(clipboard ? clipboard->text() : QString());
    });
    connect(m_saveButton, &QPushButton::clicked, this, &IntegrationsSettings::saveComposio);
    // The field starts empty and textChanged reports only changes, so the first state has to be
    // set by hand.
    m_saveButton->setEnabled(false);
    setStatus(std::nullopt);

    // 2. Popular apps.
    m_popularBox = new SectionBox(QStringLiteral("Popular apps"), {}, this);
    m_popularBox->setObjectName(QStringLiteral("popularBox"));
    auto *grid = new AdaptiveGrid(190, 8, m_popularBox);
    for (const PopularApp &popularApp : popular()) {
        auto *cell = new RoundedFill(8, QPalette::WindowText, 0.04);
        cell->setObjectName(QStringLiteral("popularCell"));
        QHBoxLayout *cellRow = rowOf(cell, 8);
        // Replaces the zero margins set by rowOf(), so that the content keeps clear of the cell's
        // edge.
        cellRow->setContentsMargins(8, 8, 8, 8);
        QLabel *icon =
            symbolLabel(text(popularApp.symbol), panelstyle::accent(palette()), 20, cell);
        cellRow->addWidget(icon);
        QLabel *name = windowtext::runtimeLabel(text(popularApp.name),
                                                windowtext::font(12, QFont::Medium), cell);
        name->setWordWrap(false);
        cellRow->addWidget(name);
        cellRow->addStretch(1);
        // makeConnectControl() also records the control, which is how these cells follow later
        // changes although the grid is never rebuilt.
        cellRow->addWidget(
            makeConnectControl(std::string(popularApp.slug), text(popularApp.name), cell));
        grid->add(cell);
    }
    m_popularBox->add(grid);
    column->addWidget(m_popularBox);

    // 3. Find any app.
    m_searchBox = new SectionBox(QStringLiteral("Find any app"), {}, this);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    auto *searchRowWidget = new QWidget(m_searchBox);
    QHBoxLayout *searchRow = rowOf(searchRowWidget, 8);
    m_searchField = new QLineEdit(searchRowWidget);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(
        QStringLiteral("Search 1,000+ apps (e.g. Airtable, Zoom, Stripe)"));
    m_searchField->setAccessibleName(QStringLiteral("Search apps"));
    searchRow->addWidget(m_searchField, 1);
    m_searchButton = new QPushButton(QStringLiteral("Search"), searchRowWidget);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    searchRow->addWidget(m_searchButton);
    m_searchBox->add(searchRowWidget);
    m_resultRows = new QWidget(m_searchBox);
    m_resultRows->setObjectName(QStringLiteral("resultRows"));
    // showResults() casts this widget's layout to QVBoxLayout without a check, so it has to stay a
    // column. The same holds for m_accountRows and showAccounts().
    columnOf(m_resultRows, 10);
    m_resultRows->hide();
    m_searchBox->add(m_resultRows);
    column->addWidget(m_searchBox);
    // Return searches even while a search runs; whichever ends last is shown.
    connect(m_searchField, &QLineEdit::returnPressed, this, &IntegrationsSettings::runSearch);
    connect(m_searchButton, &QPushButton::clicked, this, &IntegrationsSettings::runSearch);
    connect(m_integrations, &IntegrationAccounts::searchingChanged, this,
            &IntegrationsSettings::showSearching);
    connect(m_integrations, &IntegrationAccounts::toolkitsChanged, this,
            &IntegrationsSettings::showResults);
    // A failed search reports on the status line in the key box, the same line that saving a key
    // uses; the later message replaces the earlier one.
    connect(m_integrations, &IntegrationAccounts::searchFailed, this,
            [this](const std::string &error) { setStatus(text(error)); });

    // 4. The connected accounts.
    m_connectedBox = new SectionBox(QStringLiteral("Connected"), {}, this);
    m_connectedBox->setObjectName(QStringLiteral("connectedBox"));
    m_errorRow = new QWidget(m_connectedBox);
    m_errorRow->setObjectName(QStringLiteral("errorRow"));
    QHBoxLayout *errorRow = rowOf(m_errorRow, 4);
    // Aligned to the top so that the triangle stays beside the first line when the error wraps
    // over several.
    errorRow->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"),
                                    panelstyle::orange(), lineHeight(12), m_errorRow),
                        0, Qt::AlignTop);
    m_errorText = windowtext::runtimeLabel({}, windowtext::font(12), m_errorRow);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    windowtext::setColour(*m_errorText, panelstyle::orange());
    errorRow->addWidget(m_errorText, 1);
    m_connectedBox->add(m_errorRow);
    m_emptyText = windowtext::fixedLabel(QStringLiteral("No apps connected yet."),
                                         windowtext::font(12), m_connectedBox);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    windowtext::setSecondary(*m_emptyText);
    m_connectedBox->add(m_emptyText);
    m_accountRows = new QWidget(m_connectedBox);
    m_accountRows->setObjectName(QStringLiteral("accountRows"));
    columnOf(m_accountRows, 10);
    m_connectedBox->add(m_accountRows);
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), m_connectedBox);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setFont(windowtext::font(11));
    // With an alignment the button keeps its natural width instead of stretching across the box.
    m_connectedBox->body()->addWidget(refreshButton, 0, Qt::AlignLeft);
    column->addWidget(m_connectedBox);
    connect(refreshButton, &QPushButton::clicked, this, [this] { m_integrations->refresh(); });

    // The account rows are rebuilt when the list model resets, whereas accountsChanged below
    // updates only the connect controls. The rows read their data from the model, so they have to
    // wait for the model's own signal.
    connect(m_accounts, &QAbstractItemModel::modelReset, this, &IntegrationsSettings::showAccounts);
    // Keys can also change outside this pane; a key added or removed elsewhere shows or hides the
    // boxes through this signal.
    connect(&m_providers, &ProviderSetup::keysChanged, this, &IntegrationsSettings::refresh);
    connect(m_integrations, &IntegrationAccounts::accountsChanged, this,
            &IntegrationsSettings::refreshControls);
    connect(m_integrations, &IntegrationAccounts::connectingToolkitChanged, this,
            &IntegrationsSettings::refreshControls);
    connect(m_integrations, &IntegrationAccounts::errorChanged, this,
            &IntegrationsSettings::showAccounts);
    // None of the signals above has reported the present state yet, so both halves are drawn once
    // directly.
    showAccounts();
    refresh();
}

IntegrationsSettings::~IntegrationsSettings()
{
    // What this pane searched goes with it.
    if (m_integrations) {
        // Disconnected before endSearch(), so that a signal sent while the search is being ended
        // cannot reach a pane that is already being destroyed.
        disconnect(m_integrations, nullptr, this, nullptr);
        m_integrations->endSearch();
    }
}

// The one place where connect controls are made. It gives the control its state at once, because
// the next signal may be long in coming, and adds it to m_controls. The parent widget owns the
// control; the list holds pointers that turn null when it is deleted.
IntegrationsSettings::ConnectControl *
IntegrationsSettings::makeConnectControl(const std::string &slug, const QString &name,
                                         QWidget *parent)
{
    auto *control = new ConnectControl(*m_integrations, slug, name, parent);
    control->showState(
        connectState(slug, m_integrations->accounts(), m_integrations->connectingToolkit()),
        m_integrations->connectingToolkit().has_value());
    m_controls.emplace_back(control);
    return control;
}

void IntegrationsSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program itself asks for the accounts again.
    if (!event->spontaneous())
        m_integrations->refresh();
}

// Return in the field gets here even while the Save button is disabled, hence the check for blank
// input. The rest runs as a coroutine, so the method returns before the key has been saved.
void IntegrationsSettings::saveComposio()
{
    const std::string key = m_keyField->text().toStdString();
    if (trimmingSpacesAndTabs(key).empty())
        return;
    // Handed over as typed: the model cleans and checks it on a worker; the answer comes back
    // only while the pane exists.
    [](QPointer<IntegrationsSettings> pane, ProviderSetup *providers,
       std::string key) -> QCoro::Task<> {
        // The lambda captures nothing and takes everything as parameters, because parameters are
        // copied into the coroutine's frame, whereas captures would be lost with the temporary
        // lambda at the end of the statement. `providers` is used only here, before the wait.
        QCoro::Task<std::optional<std::string>> saving =
            providers->saveKey(std::move(key), SecretKey::composioAPIKey);
        const std::optional<std::string> failure = co_await saving;
        // The pane may have been closed during the wait, so the pointer is tested before anything
        // of the pane is touched.
        if (!pane)
            co_return;
        // A value here is the error message, and no value means success. After a failure the typed
        // key stays in the field to be corrected; only success clears it, which also disables Save
        // again.
        if (failure) {
            pane->setStatus(QStringLiteral("⚠︎ ") + text(*failure));
            co_return;
        }
        pane->m_keyField->clear();
        pane->setStatus(QStringLiteral("Saved."));
        // Reads the stored key again, which shows its masked form and, after a first key, reveals
        // the other three boxes.
        pane->refresh();
    }(QPointer<IntegrationsSettings>(this), &m_providers, key);
}

// The text goes on exactly as typed, empty included; what comes of it arrives through the signals
// connected in the constructor.
void IntegrationsSettings::runSearch()
{
    m_integrations->searchToolkits(m_searchField->text().toStdString());
}

void IntegrationsSettings::showSearching()
{
    const bool searching = m_integrations->isSearching();
    m_searchButton->setText(searching ? QStringLiteral("Searching…") : QStringLiteral("Search"));
    m_searchButton->setEnabled(!searching);
    // Sent last, so whoever listens finds the button already back to "Search" and enabled.
    if (!searching)
        emit searchFinished();
}

void IntegrationsSettings::showResults()
{
    // The old rows go with their controls.
    dropRows(*m_resultRows);
    // Removes the pointers whose controls are gone. The rows dropped just above are deleted only
    // later, so their pointers are usually still set here and are removed by a later call; until
    // then refreshControls() skips them once they are null.
    std::erase_if(m_controls, [](const QPointer<ConnectControl> &control) { return !control; });

    // An empty result hides the whole area, so its spacing does not leave a gap below the search
    // field.
    m_resultRows->setVisible(!m_integrations->toolkits().empty());
    auto *rows = static_cast<QVBoxLayout *>(m_resultRows->layout());
    for (const ComposioToolkit &toolkit : m_integrations->toolkits()) {
        auto *row = new QWidget(m_resultRows);
        row->setObjectName(QStringLiteral("resultRow"));
        QHBoxLayout *line = rowOf(row, 8);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel *name =
            windowtext::runtimeLabel(text(toolkit.name), windowtext::font(13, QFont::Medium), row);
        name->setObjectName(QStringLiteral("toolkitName"));
        texts->addWidget(name);
        QLabel *description =
            windowtext::runtimeLabel(text(toolkit.description), windowtext::font(11), row);
        description->setObjectName(QStringLiteral("toolkitDescription"));
        windowtext::setSecondary(*description);
        // At most two lines; the whole text in the tip.
        description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Caps the label in pixels rather than cutting the text: with a line spacing of 15 pixels
        // the label gets at most 30, and further lines are clipped.
        description->setMaximumHeight(2 * QFontMetrics(description->font()).lineSpacing());
        // Tooltips interpret text that looks like HTML. The conversion escapes it, so a
        // description containing "<b>" shows those characters literally.
        description->setToolTip(Qt::convertFromPlainText(text(toolkit.description)));
        texts->addWidget(description);
        line->addLayout(texts, 1);
        line->addWidget(makeConnectControl(toolkit.slug, text(toolkit.name), row));
        rows->addWidget(row);
        // Shown now rather than when the layout gets round to it: the row is there at once.
        row->show();

        // The divider is a direct child of m_resultRows like the row above it, so dropRows()
        // removes both. One follows each row, including the last.
        auto *divider = new QFrame(m_resultRows);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        windowtext::setSecondary(*divider);
        rows->addWidget(divider);
        divider->show();
    }
}

// Redraws the error line and the account rows from scratch. The two are independent: an error can
// stand above accounts that are still listed, and with an error and no accounts both the error and
// "No apps connected yet." are visible.
void IntegrationsSettings::showAccounts()
{
    const std::optional<std::string> &error = m_integrations->error();
    m_errorRow->setVisible(error.has_value());
    m_errorText->setText(error ? text(*error) : QString());
    m_emptyText->setVisible(m_accounts->rowCount() == 0);
    m_accountRows->setVisible(m_accounts->rowCount() > 0);

    dropRows(*m_accountRows);
    auto *rows = static_cast<QVBoxLayout *>(m_accountRows->layout());
    for (int i = 0; i < m_accounts->rowCount(); ++i) {
        const QModelIndex index = m_accounts->index(i);
        const std::optional<ComposioConnectedAccount> account = m_accounts->account(i);
        // A row for which the model has no account is left out, since its Disconnect button would
        // have nothing to act on.
        if (!account)
            continue;
        auto *row = new QWidget(m_accountRows);
        row->setObjectName(QStringLiteral("accountRow"));
        QHBoxLayout *line = rowOf(row, 8);
        line->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), panelstyle::green(),
                                    lineHeight(13), row));
        QLabel *name = windowtext::runtimeLabel(index.data(Qt::DisplayRole).toString(),
                                                windowtext::font(13), row);
        name->setObjectName(QStringLiteral("accountName"));
        name->setWordWrap(false);
        line->addWidget(name);
        QLabel *id = windowtext::runtimeLabel(index.data(ConnectionListModel::IdRole).toString(),
                                              panelstyle::monospacedFont(10), row);
        id->setObjectName(QStringLiteral("accountID"));
        id->setWordWrap(false);
        windowtext::setColour(*id, panelstyle::tertiary(palette()));
        line->addWidget(id);
        line->addStretch(1);
        auto *disconnect = new QPushButton(QStringLiteral("Disconnect"), row);
        disconnect->setObjectName(QStringLiteral("disconnectButton"));
        disconnect->setFont(windowtext::font(11));
        // As with the connect buttons, the description says which account this otherwise identical
        // button belongs to.
        disconnect->setAccessibleDescription(name->text());
        line->addWidget(disconnect);
        // The handler keeps its own copy of the account. The local one ends with this pass of the
        // loop, and a row number could mean another account after the model resets.
        connect(disconnect, &QPushButton::clicked, this,
                [this, account = *account] { m_integrations->disconnect(account); });
        rows->addWidget(row);
        row->show();
    }
}

// Applies the state of the key to the whole pane. The saved-key line depends on there being a
// masked key, the three boxes on the key being stored; each is asked for separately.
void IntegrationsSettings::refresh()
{
    const std::optional<std::string> masked = m_providers.maskedKey(SecretKey::composioAPIKey);
    m_savedKeyRow->setVisible(masked.has_value());
    m_savedKeyText->setText(masked ? QStringLiteral("Composio key saved: ") + text(*masked)
                                   : QString());
    const bool keyed = m_providers.isStored(SecretKey::composioAPIKey);
    m_popularBox->setVisible(keyed);
    m_searchBox->setVisible(keyed);
    m_connectedBox->setVisible(keyed);
    refreshControls();
}

// Brings each living control up to date, whether it sits in the grid or in the results. All of
// them are visited on any change because one pending connection disables the buttons of the other
// apps as well.
void IntegrationsSettings::refreshControls()
{
    const std::optional<std::string> &connecting = m_integrations->connectingToolkit();
    for (const QPointer<ConnectControl> &control : m_controls) {
        if (control)
            control->showState(
                connectState(control->slug(), m_integrations->accounts(), connecting),
                connecting.has_value());
    }
}

// No value hides the line altogether, so it takes up no room in the key box. An empty string is
// still a value and would leave an empty line visible.
void IntegrationsSettings::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    m_statusLabel->setVisible(m_status.has_value());
    m_statusLabel->setText(m_status.value_or(QString()));
}

} // namespace ondrix
