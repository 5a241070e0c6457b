// The Apps pane offscreen, over a real application model whose integration service is the
// loopback fake: the key box, what appears once a key is stored, searches, the apps' controls and
// the connected accounts.

#include "OndrixApp/Models/Lists/ConnectionListModel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Windows/Settings/IntegrationsSettings.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;
using test::FakeIntegrationService;

namespace {

// Most tests build an AppsRig, which scripts the fake's replies, starts the model and shows the
// pane over it; they then press the pane's widgets, found by object name, and read back what these
// show. Answers to requests arrive later, so tests wait on a condition, while state set through
// ModelAccess is checked at once. A reply has to be scripted before the step that asks for it. The
// first test calls the static state function alone, and the last one checks the list model without
// a pane.
constexpr const char *kIntegrationKey = "ck_0123456789abcdef";

// `count` toolkits named "App 1" … with slugs "app1" ….
std::string toolkits(int count, int from = 1)
{
    std::string items;
    for (int i = from; i < from + count; ++i) {
        // The comma goes before each entry but the first, so the text stays valid JSON for any
        // count: toolkits(2) lists app1 and app2, toolkits(2, 5) lists app5 and app6, and
        // toolkits(0) gives an empty "items" array.
        items += (items.empty() ? "" : ",") + std::string(R"({"slug":"app)") + std::to_string(i) +
                 R"(","name":"App )" + std::to_string(i) +
                 R"(","meta":{"description":"The app number )" + std::to_string(i) + R"("}})";
    }
    return R"({"items":[)" + items + "]}";
}

// Ids come from the position, not the slug: {"googlecalendar", "slack"} makes slack "ca_2". Tests
// that name an id in a path, such as the one that disconnects, depend on this order. Every account
// is ACTIVE, and an empty list gives an empty "items" array.
FakeIntegrationService::Reply accounts(const std::vector<std::string> &slugs)
{
    std::string items;
    for (size_t i = 0; i < slugs.size(); ++i)
        items += (i ? "," : "") + std::string(R"({"id":"ca_)") + std::to_string(i + 1) +
                 R"(","toolkit":{"slug":")" + slugs[i] + R"("},"status":"ACTIVE"})";
    return FakeIntegrationService::json(R"({"items":[)" + items + "]}");
}

AppModelHarness::Options withoutIntegrationKey()
{
    return AppModelHarness::Options();
}

AppModelHarness::Options withIntegrationKey()
{
    AppModelHarness::Options options;
    // The key is in the options before the harness is built, so the pane finds it stored from its
    // first showing.
    options.keys[SecretKey::composioAPIKey] = kIntegrationKey;
    return options;
}

struct AppsRig
{
    explicit AppsRig(AppModelHarness::Options options,
                     std::vector<std::string> connected = {"googlecalendar"})
        : h(std::move(options))
    {
        // Scripted before the model starts and the pane is shown, because showing the pane already
        // loads the connected accounts.
        h.integrations.script("GET", "connected_accounts", accounts(connected));
        h.model->start();
        pane = std::make_unique<IntegrationsSettings>(h.model->integrationAccounts(),
                                                      h.model->providerSetup());
        pane->resize(640, 900);
        pane->show();
    }

    // The class has to match as well as the object name. A miss is recorded as a test failure that
    // names the widget, and null is returned.
    template <typename T = QWidget> T *find(const char *name) const
    {
        T *widget = pane->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Visibility is judged relative to the pane: a widget counts as shown when neither it nor a
    // parent below the pane is hidden. A label inside a hidden box is therefore not shown, even if
    // nobody hid the label itself.
    bool shown(const QWidget *widget) const { return widget->isVisibleTo(pane.get()); }
    bool shown(const char *name) const { return shown(find(name)); }
    // No value means the status line is hidden, which differs from a visible line with empty text.
    // Tests wait for a value to learn that an attempt to save has ended.
    std::optional<std::string> status() const
    {
        if (!shown("statusLine"))
            return std::nullopt;
        return find<QLabel>("statusLine")->text().toStdString();
    }
    QLineEdit *keyField() const { return find<QLineEdit>("keyField"); }

    // The controls of `slug`, in the order of the pane (popular apps first, then the results).
    std::vector<QWidget *> controls(const std::string &slug) const
    {
        std::vector<QWidget *> found;
        // The controls of all apps share one object name, so the "slug" property tells them apart.
        // The comparison is case-sensitive, and hidden controls are left out.
        for (QWidget *control : pane->findChildren<QWidget *>(QStringLiteral("connectControl"))) {
            if (control->property("slug").toString().toStdString() == slug && shown(control))
                found.push_back(control);
        }
        return found;
    }
    // What a control shows: "Connected", "Waiting…", "Connect" or "Connect (disabled)".
    std::string shows(QWidget *control) const
    {
        if (shown(control->findChild<QWidget *>(QStringLiteral("connectedMark"))))
            return "Connected";
        if (shown(control->findChild<QWidget *>(QStringLiteral("waitingMark"))))
            return "Waiting…";
        // Reached only when neither mark is visible. The enabled flag then separates an app that
        // can be connected from one held back while another connects.
        const auto *button = control->findChild<QPushButton *>(QStringLiteral("connectButton"));
        return button->isEnabled() ? "Connect" : "Connect (disabled)";
    }
    // Runs one search through the field and the button and waits for its end. True means that it
    // ended, not that it succeeded: a search answered with status 500 also returns true.
    bool search(const QString &text)
    {
        find<QLineEdit>("searchField")->setText(text);
        bool finished = false;
        // The connection ends with this call: a later search must not reach `finished`.
        QObject scope;
        // Connected before the click, so the signal can't be missed however soon the search ends.
        QObject::connect(pane.get(), &IntegrationsSettings::searchFinished, &scope,
                         [&finished] { finished = true; });
        find<QPushButton>("searchButton")->click();
        return h.waitFor([&] { return finished; });
    }
    // Reads the visible name labels only. An empty result means that no account is listed at the
    // moment, which is what tests poll for while a reload is under way.
    std::vector<std::string> accountNames() const
    {
        std::vector<std::string> names;
        for (QLabel *name : pane->findChildren<QLabel *>(QStringLiteral("accountName")))
            if (shown(name))
                names.push_back(name->text().toStdString());
        return names;
    }

    // Declared before the pane and so destroyed after it: the pane keeps a reference to the
    // model's ProviderSetup, which must outlive it.
    AppModelHarness h;
    std::unique_ptr<IntegrationsSettings> pane;
};

// Leaves a picture of `widget` for a person to look at, laid out as the event loop would.
void saveGrab(QWidget &widget, const char *fileName)
{
    // Layout changes wait as posted events. Without delivering them first, widgets just shown or
    // filled could be drawn at their old places and sizes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.grab().save(qttest::outputPath(QString::fromLatin1(fileName)));
}

} // namespace

TEST(IntegrationsSettings, ConnectStatePrecedence)
{
    // The mixed case is the point: the account's "Gmail" is lower-cased to "gmail" and equals the
    // slug "gmail", but a looked-up slug "Gmail" is compared as given and finds nothing.
    const std::vector<ComposioConnectedAccount> gmail = {{"ca_1", "Gmail", "ACTIVE", {}}};
    using State = IntegrationsSettings::ConnectState;
    struct Case
    {
        const char *name;
        std::string slug;
        std::vector<ComposioConnectedAccount> connections;
        std::optional<std::string> connecting;
        State expected;
    };
    // When another app is connecting, the state is still `connect`. That the button is then
    // disabled isn't part of this function's result; the test of the controls checks it as
    // "Connect (disabled)".
    const Case cases[] = {
        {"an account's slug is lower-cased", "gmail", gmail, std::nullopt, State::connected},
        {"the slug looked up is not", "Gmail", gmail, std::nullopt, State::connect},
        {"connected wins over waiting", "gmail", gmail, "gmail", State::connected},
        {"waiting for this one", "slack", gmail, "slack", State::waiting},
        {"another one connecting", "slack", gmail, "notion", State::connect},
        {"nothing at all", "slack", {}, std::nullopt, State::connect},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntegrationsSettings::connectState(c.slug, c.connections, c.connecting),
                  c.expected);
    }
}

TEST(IntegrationsSettings, WithoutAKeyOnlyTheKeyBoxShowsAndSavingOneShowsTheRest)
{
    AppsRig rig(withoutIntegrationKey());
    // The boxes have to exist even without a key, merely hidden, since `find` fails on a missing
    // widget.
    for (const char *box : {"popularBox", "searchBox", "connectedBox"})
        EXPECT_FALSE(rig.shown(box)) << box;
    EXPECT_FALSE(rig.shown("savedKeyRow"));
    saveGrab(*rig.pane, "apps-settings-no-key.png");

    // Spaces and tabs only: "Save" is disabled and Return does nothing.
    rig.keyField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(rig.find<QPushButton>("saveButton")->isEnabled());
    // Return reaches the save without the disabled button, so this checks that saving itself
    // ignores a blank field.
    QTest::keyClick(rig.keyField(), Qt::Key_Return);
    EXPECT_EQ(rig.status(), std::nullopt);

    // A key the pasted-key check refuses stays in the field.
    rig.keyField()->setText(QStringLiteral("ck_1"));
    rig.find<QPushButton>("saveButton")->click();
    // The keyring answers on a worker.
    ASSERT_TRUE(rig.h.waitFor([&] { return rig.status().has_value(); }));
    EXPECT_EQ(rig.status(), "⚠︎ That key looks too short — make sure you copied all of it.");
    EXPECT_EQ(rig.keyField()->text(), QStringLiteral("ck_1"));
    EXPECT_FALSE(rig.shown("popularBox"));

    // The trailing space must not become part of the key: the masked text checked below ends in
    // "def", the key's own last three characters.
    rig.keyField()->setText(QString::fromLatin1(kIntegrationKey) + QStringLiteral(" "));
    QTest::keyClick(rig.keyField(), Qt::Key_Return);
    // The refusal has already filled the status line, so waiting for just any text could end too
    // early. The exact text marks the end of this attempt.
    ASSERT_TRUE(rig.h.waitFor([&] { return rig.status() == "Saved."; }));
    EXPECT_TRUE(rig.keyField()->text().isEmpty());
    for (const char *box : {"popularBox", "searchBox", "connectedBox"})
        EXPECT_TRUE(rig.shown(box)) << box;
    EXPECT_EQ(rig.find<QLabel>("savedKeyText")->text().toStdString(),
              "Composio key saved: ck_…def");
    // The saved key reloads the accounts.
    EXPECT_TRUE(rig.h.waitFor([&] { return !rig.accountNames().empty(); }));
    EXPECT_EQ(rig.accountNames(), std::vector<std::string>{"Googlecalendar"});
    // No search has run, so this control belongs to the popular grid. `at` throws when there is no
    // such control, which fails the test.
    EXPECT_EQ(rig.shows(rig.controls("googlecalendar").at(0)), "Connected");
}

TEST(IntegrationsSettings, SearchesListToolkitsAsPlainTextAndKeepThemWhenALaterOneFails)
{
    AppsRig rig(withIntegrationKey());
    // One reply for each of the three searches below, in order: twenty apps, a single app whose
    // name contains markup, and an error.
    rig.h.integrations.script(
        "GET", "toolkits",
        {FakeIntegrationService::json(toolkits(20)),
         FakeIntegrationService::json(
             R"({"items":[{"slug":"gmail","name":"<b>Gmail</b>","meta":{"description":"Mail & more"}}]})"),
         FakeIntegrationService::json(R"({"error":{"message":"search is down"}})", 500)});

    // An empty field still searches: the service's first 20.
    ASSERT_TRUE(rig.search(QString()));
    EXPECT_EQ(rig.pane->results().size(), 20u);
    // The last recorded request is the one of the search that just ended. With an empty field its
    // target carries the limit but no "search" parameter at all.
    const std::string firstTarget = rig.h.integrations.requests("GET", "toolkits").back().target;
    EXPECT_NE(firstTarget.find("limit=20"), std::string::npos) << firstTarget;
    EXPECT_EQ(firstTarget.find("search="), std::string::npos) << firstTarget;
    EXPECT_EQ(rig.find<QPushButton>("searchButton")->text().toStdString(), "Search");

    // Names and descriptions from the service show as typed.
    ASSERT_TRUE(rig.search(QStringLiteral(" gmail ")));
    const std::string secondTarget = rig.h.integrations.requests("GET", "toolkits").back().target;
    // The text is sent untrimmed: both spaces around the word arrive encoded as %20.
    EXPECT_NE(secondTarget.find("search=%20gmail%20"), std::string::npos) << secondTarget;
    // `find` gives a single label, so this also relies on the second search having replaced the
    // first one's twenty rows.
    auto *name = rig.find<QLabel>("toolkitName");
    auto *description = rig.find<QLabel>("toolkitDescription");
    EXPECT_EQ(name->text().toStdString(), "<b>Gmail</b>");
    // `text()` returns the raw string whatever the format, so the text check alone isn't enough:
    // with QLabel's automatic format the same string would be drawn as a bold "Gmail".
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(description->text().toStdString(), "Mail & more");
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    // So does its tip, which a tip shows as rich text only when it reads as such.
    const QString tip = description->toolTip();
    // A tip has no format setting of its own, so the test repeats Qt's choice and compares the
    // text a reader would see. A tip escaped as markup and a plain one can both pass.
    QTextDocument shownTip;
    if (Qt::mightBeRichText(tip))
        shownTip.setHtml(tip);
    else
        shownTip.setPlainText(tip);
    EXPECT_EQ(shownTip.toPlainText().toStdString(), "Mail & more");
    saveGrab(*rig.pane, "apps-settings-search.png");

    // A failed search says why in the first box and keeps what was listed.
    ASSERT_TRUE(rig.search(QStringLiteral("zoom")));
    ASSERT_TRUE(rig.status());
    EXPECT_FALSE(rig.status()->empty());
    // Still the one app of the second search: the failure cleared neither the stored results nor
    // the rows checked next.
    EXPECT_EQ(rig.pane->results().size(), 1u);
    EXPECT_EQ(rig.pane->findChildren<QLabel *>(QStringLiteral("toolkitName")).size(), 1);
    EXPECT_TRUE(rig.find<QPushButton>("searchButton")->isEnabled());
}

TEST(IntegrationsSettings, ASearchThatEndsAfterThePaneWentIsDropped)
{
    AppsRig rig(withIntegrationKey());
    rig.h.integrations.script("GET", "toolkits", FakeIntegrationService::json(toolkits(3)));
    // Called directly because the rig's `search` would wait for the end, and here the pane has to
    // go while the search may still be running.
    rig.pane->runSearch();
    rig.pane.reset(); // the settings tab was switched
    // The order matters: first the workers finish, so that whatever they post back is queued, then
    // the events are delivered with the pane already gone. Delivering them earlier could leave a
    // late result unhandled and prove nothing.
    hopThreads().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // The pane made afresh starts clean: nothing of the dropped search reached it.
    rig.pane = std::make_unique<IntegrationsSettings>(rig.h.model->integrationAccounts(),
                                                      rig.h.model->providerSetup());
    rig.pane->show();
    EXPECT_EQ(rig.status(), std::nullopt);
    // Both panes take their accounts from the same model, so an empty list shows that the dropped
    // search left nothing behind there either.
    EXPECT_TRUE(rig.pane->results().empty());
    ASSERT_TRUE(rig.search(QStringLiteral("app")));
    EXPECT_EQ(rig.pane->results().size(), 3u);
}

TEST(IntegrationsSettings, EveryControlOfAnAppShowsTheSameStateAndOneConnectionAtATime)
{
    AppsRig rig(withIntegrationKey(), {});
    rig.h.integrations.script(
        "GET", "toolkits",
        FakeIntegrationService::json(
            R"({"items":[{"slug":"gmail","name":"Gmail"},{"slug":"zoom","name":"Zoom"}]})"));
    ASSERT_TRUE(rig.search(QStringLiteral("mail")));
    // An assertion that stops the test, because the loops over these controls would pass without
    // checking anything if the list were empty.
    ASSERT_EQ(rig.controls("gmail").size(), 2u); // popular and the result

    struct Case
    {
        const char *name;
        std::vector<ComposioConnectedAccount> connections;
        std::optional<std::string> connecting;
        const char *gmail;
        const char *zoom;
    };
    // In the last case the account's "GMAIL" matches the slug "gmail" once lower-cased, so gmail
    // stays "Connected" while zoom, the app under way, shows "Waiting…".
    const Case cases[] = {
        {"nothing under way", {}, std::nullopt, "Connect", "Connect"},
        {"gmail connecting", {}, "gmail", "Waiting…", "Connect (disabled)"},
        {"gmail connected while zoom connects",
         {{"ca_1", "GMAIL", "ACTIVE", {}}},
         "zoom",
         "Connected",
         "Waiting…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // State is put straight into the model, with no request and no wait before the checks, so
        // the controls have to follow each change at once.
        test::ModelAccess::setConnections(*rig.h.model, c.connections);
        test::ModelAccess::setConnectingToolkit(*rig.h.model, c.connecting);
        for (QWidget *control : rig.controls("gmail"))
            EXPECT_EQ(rig.shows(control), c.gmail);
        EXPECT_EQ(rig.shows(rig.controls("zoom").at(0)), c.zoom);
    }
    // The last case left zoom connecting and gmail connected. Both are undone, since otherwise
    // gmail would offer no enabled "Connect" button and the click below would do nothing.
    test::ModelAccess::setConnectingToolkit(*rig.h.model, std::nullopt);
    test::ModelAccess::setConnections(*rig.h.model, {});

    // A real connection: "Waiting…" at once everywhere, every other button disabled, then
    // "Connected" once the account is active.
    rig.h.integrations.script(
        "GET", "auth_configs",
        FakeIntegrationService::json(R"({"items":[{"id":"ac_1","is_composio_managed":true}]})"));
    rig.h.integrations.script(
        "POST", "connected_accounts/link",
        FakeIntegrationService::json(
            R"({"connected_account_id":"ca_1","redirect_url":"https://sign.example/ca_1"})"));
    // The first answer is not yet active and the second is, so the connection completes only if
    // the account is asked for again.
    rig.h.integrations.script(
        "GET", "connected_accounts/ca_1",
        {FakeIntegrationService::json(
             R"({"id":"ca_1","toolkit":{"slug":"gmail"},"status":"INITIATED"})"),
         FakeIntegrationService::json(
             R"({"id":"ca_1","toolkit":{"slug":"gmail"},"status":"ACTIVE"})")});
    // Replaces the empty list scripted by the rig, so the reload after the connection finds the
    // new account.
    rig.h.integrations.script("GET", "connected_accounts", accounts({"gmail"}));
    // Only the popular app's button is pressed, yet both gmail controls are checked next, without
    // a wait: the waiting state has to be set within the click and reach each of them.
    rig.controls("gmail").at(0)->findChild<QPushButton *>(QStringLiteral("connectButton"))->click();
    for (QWidget *control : rig.controls("gmail"))
        EXPECT_EQ(rig.shows(control), "Waiting…");
    EXPECT_EQ(rig.shows(rig.controls("zoom").at(0)), "Connect (disabled)");
    EXPECT_EQ(rig.shows(rig.controls("slack").at(0)), "Connect (disabled)");
    saveGrab(*rig.pane, "apps-settings-connecting.png");

    // The connecting app being cleared marks the end. The checks that follow don't wait again, so
    // the account list has to be up to date by then.
    EXPECT_TRUE(rig.h.waitFor([&] { return !rig.h.model->connectingToolkit(); }));
    for (QWidget *control : rig.controls("gmail"))
        EXPECT_EQ(rig.shows(control), "Connected");
    EXPECT_EQ(rig.shows(rig.controls("zoom").at(0)), "Connect");
    EXPECT_EQ(rig.accountNames(), std::vector<std::string>{"Gmail"});
    EXPECT_EQ(rig.h.links(), std::vector<std::string>{"https://sign.example/ca_1"});
}

TEST(IntegrationsSettings, TheConnectedBoxShowsErrorsBesideTheListAndDisconnects)
{
    // The order gives googlecalendar the id "ca_1" and slack "ca_2", which the checks and the
    // DELETE path below rely on.
    AppsRig rig(withIntegrationKey(), {"googlecalendar", "slack"});
    EXPECT_TRUE(rig.h.waitFor([&] { return rig.accountNames().size() == 2; }));
    EXPECT_EQ(rig.accountNames(), (std::vector<std::string>{"Googlecalendar", "Slack"}));
    EXPECT_FALSE(rig.shown("errorRow"));
    EXPECT_FALSE(rig.shown("emptyText"));
    const QList<QLabel *> ids = rig.pane->findChildren<QLabel *>(QStringLiteral("accountID"));
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.front()->text().toStdString(), "ca_1");
    // QFontInfo describes the font actually in use, not the one requested, so this holds only if a
    // fixed-pitch font was really found.
    EXPECT_TRUE(QFontInfo(ids.front()->font()).fixedPitch());
    saveGrab(*rig.pane, "apps-settings-connected.png");

    // An error with an empty list shows both, as plain text.
    test::ModelAccess::setConnections(*rig.h.model, {});
    // The error is set while the list is empty: the error row must appear beside the "empty" text,
    // not in place of it.
    test::ModelAccess::setConnectionsError(*rig.h.model, "<b>down</b>");
    EXPECT_TRUE(rig.shown("errorRow"));
    EXPECT_TRUE(rig.shown("emptyText"));
    EXPECT_EQ(rig.find<QLabel>("errorText")->text().toStdString(), "<b>down</b>");
    EXPECT_EQ(rig.find<QLabel>("errorText")->textFormat(), Qt::PlainText);

    // "Refresh" reloads; "Disconnect" deletes the account at the service and reloads.
    rig.h.integrations.script("DELETE", "connected_accounts/ca_2",
                              FakeIntegrationService::json("{}"));
    // The list was emptied above, so seeing two names again proves that the accounts came from the
    // service anew.
    rig.find<QPushButton>("refreshButton")->click();
    EXPECT_TRUE(rig.h.waitFor([&] { return rig.accountNames().size() == 2; }));
    // The list reply is scripted separately from the DELETE reply, so the shorter list must be in
    // place before the click that deletes and then reloads.
    rig.h.integrations.script("GET", "connected_accounts", accounts({"googlecalendar"}));
    // Index 1 is the second row, slack with the id "ca_2", the account whose deletion is scripted.
    rig.pane->findChildren<QPushButton *>(QStringLiteral("disconnectButton")).at(1)->click();
    EXPECT_TRUE(rig.h.waitFor([&] { return rig.accountNames().size() == 1; }));
    EXPECT_EQ(rig.h.integrations.requests("DELETE", "connected_accounts/ca_2").size(), 1u);
}

TEST(ConnectionListModel, RowsFollowTheModelsAccountsWithTitleCasedSlugs)
{
    AppModelHarness h;
    // The list is attached while there are no accounts, so the rows checked below must come from
    // following the later change, not from a first read.
    ConnectionListModel list(h.model->integrationAccounts());
    EXPECT_EQ(list.rowCount(), 0);
    test::ModelAccess::setConnections(*h.model, {{"ca_1", "googlecalendar", "ACTIVE", {}},
                                                 {"ca_2", "GITHUB", "ACTIVE", {}},
                                                 {"ca_3", "google_sheets two", "ACTIVE", {}}});
    // Stops here on a wrong count, as the loop below reads rows 0 to 2 by index.
    ASSERT_EQ(list.rowCount(), 3);
    struct Row
    {
        const char *shown;
        const char *slug;
        const char *id;
    };
    // Each word gets a capital and the rest is lower-cased, so "GITHUB" shows as "Github". Words
    // are split at spaces but not at underscores: "google_sheets two" becomes "Google_sheets Two".
    // The slug role still returns the slug exactly as it came.
    const Row rows[] = {
        {"Googlecalendar", "googlecalendar", "ca_1"},
        {"Github", "GITHUB", "ca_2"},
        {"Google_sheets Two", "google_sheets two", "ca_3"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].slug);
        const QModelIndex index = list.index(i);
        EXPECT_EQ(index.data().toString().toStdString(), rows[i].shown);
        EXPECT_EQ(index.data(ConnectionListModel::SlugRole).toString().toStdString(), rows[i].slug);
        EXPECT_EQ(index.data(ConnectionListModel::IdRole).toString().toStdString(), rows[i].id);
    }
    // Three accounts fill rows 0 to 2, so 3 is the first row past the end, and it gives no value.
    EXPECT_EQ(list.account(3), std::nullopt);
}
