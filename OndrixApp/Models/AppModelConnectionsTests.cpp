// The model's app-integration commands offscreen, against the loopback integration service, with
// the waits between polls counted instead of slept.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "tests/support/AppModelHarness.h"

#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;
using test::FakeIntegrationService;

namespace {

// The model sends no listing request without a stored key, so a test of requests needs one; the
// loopback service is all that sees it.
constexpr const char *kIntegrationKey = "ck_0123456789abcdef";

// Answers a poll of the single account. The id must be the one the link replies carry, because the
// model polls connected_accounts/ca_1 with the id it was given when the connection started.
FakeIntegrationService::Reply account(const std::string &status)
{
    return FakeIntegrationService::json(R"({"id":"ca_1","toolkit":{"slug":"gmail"},"status":")" +
                                        status + R"("})");
}

// Answers the list request, which is scripted apart from the polls: a test decides separately how
// the wait ends and what the reload then shows.
FakeIntegrationService::Reply listing(bool withAccount)
{
    return FakeIntegrationService::json(
        withAccount ? R"({"items":[{"id":"ca_1","toolkit":{"slug":"gmail"},"status":"ACTIVE"}]})"
                    : R"({"items":[]})");
}

// A harness with the integration key stored and the service ready to start a gmail connection.
struct Connecting : AppModelHarness
{
    Connecting()
    {
        secrets->set(std::string(kIntegrationKey), SecretKey::composioAPIKey);
        integrations.script("GET", "auth_configs",
                            FakeIntegrationService::json(
                                R"({"items":[{"id":"ac_1","is_composio_managed":true}]})"));
    }

    // Connects gmail and waits until the model has finished with it.
    void connectAndWait()
    {
        // Sets the toolkit before the coroutine hands any work to a worker, so the next check
        // holds without serving events.
        model->connectToolkit("gmail");
        EXPECT_EQ(model->connectingToolkit(), "gmail"); // at once, before any request
        // Clearing the toolkit is the last step of a connection on success and failure alike. Once
        // it is gone, the list and the error are final and can be checked without another wait.
        EXPECT_TRUE(waitFor([&] { return !model->connectingToolkit(); }));
    }

    // Polls of the one account and requests for the whole list are counted apart: the path is
    // matched whole, so four polls and one reload give 4 and 1, not 5.
    size_t polls() const { return integrations.requests("GET", "connected_accounts/ca_1").size(); }
    size_t listings() const { return integrations.requests("GET", "connected_accounts").size(); }
};

} // namespace

TEST(AppModelConnections, AConnectionWaitsForTheAccountUntilItEndsOrTheCountedTimeRunsOut)
{
    struct Case
    {
        const char *name;
        // Served in order, and the last one repeats: a single INITIATED answers all the polls of
        // the pending case.
        std::vector<FakeIntegrationService::Reply> polls;
        bool listed;
        // Waits between polls. The first poll comes before any wait, so three sleeps mean four
        // polls.
        size_t sleeps;
    };
    // The model waits 180 counted seconds in steps of 2, so an account that stays pending takes
    // 180 / 2 = 90 sleeps and 91 polls.
    const Case cases[] = {
        {"active on the fourth poll",
         {account("INITIATED"), account("INITIATED"), account("INITIATED"), account("ACTIVE")},
         true,
         3},
        {"failed at the second poll", {account("INITIATED"), account("FAILED")}, false, 1},
        {"pending throughout", {account("INITIATED")}, false, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Connecting h;
        h.integrations.script(
            "POST", "connected_accounts/link",
            FakeIntegrationService::json(
                R"({"connected_account_id":"ca_1","redirect_url":"https://sign.example/ca_1"})"));
        h.integrations.script("GET", "connected_accounts/ca_1", c.polls);
        h.integrations.script("GET", "connected_accounts", listing(c.listed));

        h.connectAndWait();
        EXPECT_EQ(h.links(), std::vector<std::string>{"https://sign.example/ca_1"});
        // The harness records each wait instead of sleeping, so the 90 waits of the pending case
        // cost no real time.
        EXPECT_EQ(h.slept(), std::vector<double>(c.sleeps, 2.0));
        EXPECT_EQ(h.polls(), c.sleeps + 1);
        // The list is reloaded once however the wait ended, since the model does not look at the
        // account that came back.
        EXPECT_EQ(h.listings(), 1u);
        EXPECT_EQ(h.model->connections().size(), c.listed ? 1u : 0u);
        // A FAILED account or a wait that ran out is no failed request: nothing throws, and the
        // reload that follows clears the error.
        EXPECT_EQ(h.model->connectionsError(), std::nullopt);
    }
}

TEST(AppModelConnections, WithoutAUsableSignInLinkNothingIsOpenedAndTheAccountIsStillAwaited)
{
    // A sign-in link comes from the remote service; the browser opener would hand a file: link
    // to a local program.
    const char *replies[] = {
        R"({"connected_account_id":"ca_1"})",
        R"({"connected_account_id":"ca_1","redirect_url":"file:///etc/passwd"})",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        Connecting h;
        h.integrations.script("POST", "connected_accounts/link",
                              FakeIntegrationService::json(reply));
        // Both replies carry an account id, and that alone decides whether the model polls; the
        // link plays no part in it.
        h.integrations.script("GET", "connected_accounts/ca_1",
                              {account("INITIATED"), account("ACTIVE")});
        h.integrations.script("GET", "connected_accounts", listing(true));

        h.connectAndWait();
        EXPECT_TRUE(h.links().empty());
        EXPECT_EQ(h.polls(), 2u);
        EXPECT_EQ(h.model->connections().size(), 1u);
    }
}

TEST(AppModelConnections, AFailedRequestShowsItsErrorAndSkipsTheReload)
{
    {
        SCOPED_TRACE("starting the connection");
        Connecting h;
        // The refusal makes the start throw on the worker. Its text comes back as the error, and
        // the model returns before it waits or reloads.
        h.integrations.script("POST", "connected_accounts/link",
                              FakeIntegrationService::json(R"({"error":{"message":"nope"}})", 403));
        h.connectAndWait();
        ASSERT_TRUE(h.model->connectionsError());
        EXPECT_NE(h.model->connectionsError()->find("nope"), std::string::npos);
        // A reload here would do harm: one that succeeds clears the error the user has yet to
        // read.
        EXPECT_EQ(h.listings(), 0u);
        EXPECT_TRUE(h.slept().empty());
    }
    {
        SCOPED_TRACE("waiting for the account");
        Connecting h;
        h.integrations.script("POST", "connected_accounts/link",
                              FakeIntegrationService::json(R"({"connected_account_id":"ca_1"})"));
        // Unlike a FAILED status, which is an answer, a 502 on the second poll throws out of the
        // wait and ends the connection with an error.
        h.integrations.script("GET", "connected_accounts/ca_1",
                              {account("INITIATED"), FakeIntegrationService::text("down", 502)});
        h.connectAndWait();
        EXPECT_TRUE(h.model->connectionsError());
        EXPECT_EQ(h.listings(), 0u);
    }
}

TEST(AppModelConnections, AFailedDeleteKeepsTheAccountListedAndShowsTheError)
{
    Connecting h;
    h.integrations.script("GET", "connected_accounts", listing(true));
    h.model->refreshConnections();
    ASSERT_TRUE(h.waitFor([&] { return h.model->connections().size() == 1; }));
    // A copy, because later reloads replace the model's list while the account is still needed for
    // both deletes and the comparison.
    const ComposioConnectedAccount listed = h.model->connections().front();

    h.integrations.script("DELETE", "connected_accounts/ca_1",
                          FakeIntegrationService::json(R"({"error":{"message":"locked"}})", 409));
    h.model->disconnectAccount(listed);
    ASSERT_TRUE(h.waitFor([&] { return h.model->connectionsError().has_value(); }));
    EXPECT_EQ(h.model->connections(), std::vector<ComposioConnectedAccount>{listed});
    // Still the one listing from the refresh above: a failed delete only sets the error.
    EXPECT_EQ(h.listings(), 1u);

    // A delete that works reloads the list, and the reload clears the error.
    h.integrations.script("DELETE", "connected_accounts/ca_1", FakeIntegrationService::json("{}"));
    h.integrations.script("GET", "connected_accounts", listing(false));
    h.model->disconnectAccount(listed);
    // The reload sets the list and clears the error in one go on the GUI thread, so waiting for
    // the empty list covers the error too.
    ASSERT_TRUE(h.waitFor([&] { return h.model->connections().empty(); }));
    EXPECT_EQ(h.model->connectionsError(), std::nullopt);
}

TEST(AppModelConnections, WithoutAKeyTheListEmptiesWithoutARequest)
{
    Connecting h;
    h.integrations.script("GET", "connected_accounts", listing(true));
    h.model->refreshConnections();
    ASSERT_TRUE(h.waitFor([&] { return h.model->connections().size() == 1; }));
    // A failed reload keeps what is listed.
    h.integrations.script("GET", "connected_accounts", FakeIntegrationService::text("down", 503));
    h.model->refreshConnections();
    ASSERT_TRUE(h.waitFor([&] { return h.model->connectionsError().has_value(); }));
    EXPECT_EQ(h.model->connections().size(), 1u);
    // Counts requests of every method and path, so the comparison at the end catches any request
    // at all, not just a listing.
    const size_t requests = h.integrations.requests().size();

    // The key is looked up anew on each reload, so its removal takes effect at the next refresh.
    h.secrets->set(std::nullopt, SecretKey::composioAPIKey);
    h.model->refreshConnections();
    ASSERT_TRUE(h.waitFor([&] { return h.model->connections().empty(); }));
    EXPECT_EQ(h.model->connectionsError(), std::nullopt);
    // An empty list alone could also come from an empty reply; the unchanged count shows that
    // nothing was asked. The error left by the 503 is cleared as well.
    EXPECT_EQ(h.integrations.requests().size(), requests);
}

TEST(AppModelConnections, ASearchPublishesTheToolkitsAndAFailedOneKeepsThem)
{
    Connecting h;
    IntegrationAccounts &accounts = h.model->integrationAccounts();
    // The first search gets the two toolkits, the second the error.
    h.integrations.script(
        "GET", "toolkits",
        {FakeIntegrationService::json(
             R"({"items":[{"slug":"gmail","name":"Gmail"},{"slug":"slack","name":"Slack"}]})"),
         FakeIntegrationService::json(R"({"error":{"message":"search is down"}})", 500)});
    std::vector<std::string> failures;
    QObject::connect(&accounts, &IntegrationAccounts::searchFailed, &accounts,
                     [&failures](const std::string &error) { failures.push_back(error); });

    accounts.searchToolkits("mail");
    EXPECT_TRUE(accounts.isSearching()); // at once, before any request
    ASSERT_TRUE(h.waitFor([&] { return !accounts.isSearching(); }));
    ASSERT_EQ(accounts.toolkits().size(), 2u);
    EXPECT_EQ(accounts.toolkits().front().slug, "gmail");
    // The search text and the limit travel in the query string, so they are looked for in the
    // request's target.
    const std::string target = h.integrations.requests("GET", "toolkits").back().target;
    EXPECT_NE(target.find("search=mail"), std::string::npos) << target;
    EXPECT_NE(target.find("limit=20"), std::string::npos) << target;
    EXPECT_TRUE(failures.empty());

    accounts.searchToolkits("zoom");
    ASSERT_TRUE(h.waitFor([&] { return !accounts.isSearching(); }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures.front().find("search is down"), std::string::npos) << failures.front();
    // The list still holds the results for "mail", although the later search was for "zoom".
    EXPECT_EQ(accounts.toolkits().size(), 2u);
}

TEST(AppModelConnections, AnEndedSearchPublishesNothingAndTheNextStartsClean)
{
    Connecting h;
    IntegrationAccounts &accounts = h.model->integrationAccounts();
    h.integrations.script("GET", "toolkits",
                          FakeIntegrationService::json(R"({"items":[{"slug":"gmail"}]})"));
    accounts.searchToolkits("mail");
    ASSERT_TRUE(h.waitFor([&] { return !accounts.isSearching(); }));
    ASSERT_EQ(accounts.toolkits().size(), 1u);

    // Connected after the first search has finished, so its publication is not counted.
    int published = 0;
    QObject::connect(&accounts, &IntegrationAccounts::toolkitsChanged, &accounts,
                     [&published] { ++published; });
    accounts.searchToolkits("mail");
    // No events are served between the two calls, so the search cannot have delivered its result
    // before it is ended.
    accounts.endSearch();
    EXPECT_FALSE(accounts.isSearching());
    EXPECT_TRUE(accounts.toolkits().empty());
    EXPECT_EQ(published, 1); // the forgetting, not the dropped search
    // The worker may still be busy with the ended search. Waiting for it and then serving what it
    // posted gives a late result every chance to arrive; without this the checks below could pass
    // just because the reply was slow.
    hopThreads().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(accounts.toolkits().empty());
    EXPECT_FALSE(accounts.isSearching());
}
