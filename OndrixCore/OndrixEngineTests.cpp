#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Automations/TemplateRenderer.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/AppSecrets.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeCredentialBackend.h"
#include "tests/support/FakeIntegrationService.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeTools.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawSocketServer.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>

namespace ondrix {
namespace {

using test::FakeChatCompletionsServer;
using test::FakeMessagesServer;
using test::FakeTool;
using test::RecordingApprover;
using test::ReplyStream;

// The tool names of a request body sent to the model, in order.
std::vector<std::string> requestedToolNames(const test::ReceivedRequest &request)
{
    std::vector<std::string> names;
    const JSONValue body = JSONValue::parse(request.body);
    if (const JSONValue *tools = body.find("tools"); tools && tools->arrayPointer()) {
        for (const JSONValue &tool : *tools->arrayPointer())
            names.push_back(tool.string("name").value_or("?"));
    }
    return names;
}

std::vector<std::string> definitionNames(const std::vector<JSONValue> &definitions)
{
    std::vector<std::string> names;
    for (const JSONValue &definition : definitions)
        names.push_back(definition.string("name").value_or("?"));
    return names;
}

bool contains(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Everything an engine needs, on loopback fakes and in a temporary data folder.
class EngineTest : public ::testing::Test
{
protected:
    std::unique_ptr<OndrixEngine> makeEngine(std::optional<AppSettings> initialSettings = {})
    {
        auto engine = std::make_unique<OndrixEngine>(
            AppPaths(), secrets, std::move(initialSettings), transport, approver);
        engine->tasks()->onCompletion(
            [sender = completed.sender()](const TaskSnapshot &record) { sender.push(record); });
        return engine;
    }

    // The next task that ends.
    TaskSnapshot nextCompleted()
    {
        std::optional<TaskSnapshot> record = completed.next();
        EXPECT_TRUE(record);
        return record.value_or(nullptr);
    }

    // Scripts one model turn that calls `tool` and one that answers `answer`.
    void scriptToolThenAnswer(const std::string &tool, const std::string &answer)
    {
        model.enqueueStream(ReplyStream().toolUse("call1", tool, "{}").stop("tool_use").sse());
        model.enqueueStream(ReplyStream().text(answer).stop("end_turn").sse());
    }

    static Automation automationCalling(const std::string &name, bool requiresApproval)
    {
        Automation automation;
        automation.id = UUID::random();
        automation.name = name;
        automation.promptTemplate = "Please send the note to {{who}}.";
        automation.inputs = {AutomationInput{"who", "Who", "", true, false, ""}};
        automation.requiresApprovalForActions = requiresApproval;
        automation.createdAt = Date::now();
        return automation;
    }

    test::TempDir dir;
    test::ScopedEnv dataDir{"ONDRIX_DATA_DIR", dir.path().c_str()};
    test::ScopedEnv noKeychain{"ONDRIX_NO_KEYCHAIN", "1"};
    FakeMessagesServer model;
    test::ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", model.baseURL().c_str()};
    test::FakeIntegrationService integrationService;
    test::ScopedEnv integrationURL{"ONDRIX_COMPOSIO_BASE_URL",
                                   integrationService.baseURL().c_str()};
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>(
        std::unordered_map<SecretKey, std::string>{{SecretKey::anthropicAPIKey, "sk-ant-test"}});
    std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
    std::shared_ptr<RecordingApprover> approver = std::make_shared<RecordingApprover>(true);
    Channel<TaskSnapshot> completed;
};

TEST_F(EngineTest, RegistersExactlyItsOwnToolsAndSubscribesToSettingsBeforeItIsReady)
{
    const auto engine = makeEngine();
    EXPECT_EQ(engine->registry()->names(),
              (std::vector<std::string>{
                  "apps_connect", "apps_execute_tool", "apps_list_connections", "apps_search_tools",
                  "create_automation", "create_background_task", "list_automations", "recall",
                  "remember", "run_automation", "web_fetch", "web_search"}));
    EXPECT_EQ(engine->settings()->observerCount(), 1u);
    EXPECT_EQ(engine->paths().root, dir.path());
}

TEST_F(EngineTest, StartingRemovesTheTemporariesOfSavesThatNeverFinished)
{
    // A save of the keys killed before its rename; the user may have deleted that key since.
    const auto leftover = dir / ".secrets.json.tmp-0123456789ABCDEF0123";
    test::writeFile(leftover, R"({"openai_api_key":"sk-removed-since"})");
    const auto engine = makeEngine();
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST_F(EngineTest, IntegrationToolsStayHiddenUntilAUsableKeyIsStored)
{
    const auto engine = makeEngine();
    const auto offered = [&] {
        return definitionNames(engine->registry()->definitions("claude-opus-5", false, {}));
    };
    for (const char *key : {"", "  \t ", "ck-live-key"}) {
        SCOPED_TRACE(key);
        secrets->set(std::string(key), SecretKey::composioAPIKey);
        const auto names = offered();
        const bool usable = std::string(key) == "ck-live-key";
        for (const char *tool :
             {"apps_search_tools", "apps_execute_tool", "apps_list_connections", "apps_connect"}) {
            EXPECT_EQ(contains(names, tool), usable) << tool;
            EXPECT_TRUE(engine->registry()->tool(tool)) << tool;
        }
        EXPECT_TRUE(contains(names, "recall"));
    }
}

TEST_F(EngineTest, OnlyTheCompanionOffersTheForegroundTools)
{
    const auto engine = makeEngine();
    for (const std::string &name : OndrixEngine::foregroundOnlyTools())
        engine->registry()->registerTool(std::make_shared<FakeTool>(name, ToolRisk::readOnly));

    model.enqueueStream(ReplyStream().text("Hi").stop("end_turn").sse());
    {
        const auto companion = engine->makeCompanionSession();
        Channel<AgentEvent> events = companion->run("Hello", {}, ToolContext{});
        while (events.next()) {
        }
    }
    model.enqueueStream(ReplyStream().text("Done").stop("end_turn").sse());
    engine->tasks()->start("Task", "Work", TaskOrigin::user(),
                           engine->settings()->current().backgroundConfiguration());
    EXPECT_EQ(nextCompleted()->status, TaskStatus::succeeded);

    const auto requests = model.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto companionTools = requestedToolNames(requests[0]);
    const auto backgroundTools = requestedToolNames(requests[1]);
    for (const std::string &name : OndrixEngine::foregroundOnlyTools()) {
        EXPECT_TRUE(contains(companionTools, name)) << name;
        EXPECT_FALSE(contains(backgroundTools, name)) << name;
    }
    EXPECT_TRUE(contains(backgroundTools, "create_automation"));
}

TEST_F(EngineTest, ABackgroundTaskRunsAToolAndItsAnswerIsKept)
{
    const auto engine = makeEngine();
    scriptToolThenAnswer("list_automations", "You have five automations.");
    const TaskSnapshot queued =
        engine->tasks()->start("Automations", "Which automations do I have?", TaskOrigin::user(),
                               engine->settings()->current().backgroundConfiguration());

    const TaskSnapshot done = nextCompleted();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->id, queued->id);
    EXPECT_EQ(done->status, TaskStatus::succeeded);
    EXPECT_EQ(done->resultText, "You have five automations.");
    ASSERT_EQ(done->toolLog.size(), 1u);
    EXPECT_EQ(done->toolLog[0].name, "list_automations");
    EXPECT_EQ(done->toolLog[0].isError, false);
    EXPECT_TRUE(approver->questions().empty());

    // The tool's answer went back to the model in the second request.
    const auto requests = model.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("Cold email writer"), std::string::npos);
    EXPECT_EQ(requests[0].header("x-api-key"), "sk-ant-test");

    const auto stored =
        fromJSON<std::vector<TaskRecord>>(JSONValue::parse(test::readFile(dir / "tasks.json")));
    ASSERT_EQ(stored.size(), 1u); // dates are stored to the second, so compare the rest
    EXPECT_EQ(stored[0].id, done->id);
    EXPECT_EQ(stored[0].status, TaskStatus::succeeded);
    EXPECT_EQ(stored[0].resultText, done->resultText);
    EXPECT_EQ(stored[0].toolLog.size(), 1u);
}

TEST_F(EngineTest, AnAutomationWithoutApprovalActsWithoutAskingAndOneWithApprovalAsksOnce)
{
    const auto engine = makeEngine();
    auto sendNote = std::make_shared<FakeTool>("send_note", ToolRisk::sideEffect);
    engine->registry()->registerTool(sendNote);

    scriptToolThenAnswer("send_note", "Sent.");
    const TaskSnapshot quiet =
        engine->runAutomation(automationCalling("Quiet note", false), {{"who", "Ada"}});
    EXPECT_EQ(quiet->title, "Quiet note");
    EXPECT_TRUE(engine->approverBox()->isPreApproved(quiet->id));
    EXPECT_EQ(nextCompleted()->status, TaskStatus::succeeded);
    EXPECT_EQ(sendNote->inputs().size(), 1u);
    EXPECT_TRUE(approver->questions().empty());

    scriptToolThenAnswer("send_note", "Sent again.");
    const TaskSnapshot careful =
        engine->runAutomation(automationCalling("Careful note", true), {{"who", "Bob"}});
    EXPECT_FALSE(engine->approverBox()->isPreApproved(careful->id));
    const TaskSnapshot done = nextCompleted();
    EXPECT_EQ(done->status, TaskStatus::succeeded);
    EXPECT_EQ(done->prompt, "Please send the note to Bob.");
    EXPECT_EQ(done->origin, TaskOrigin::automation(careful->origin.automationID, "Careful note"));
    EXPECT_EQ(sendNote->inputs().size(), 2u);
    ASSERT_EQ(approver->questions().size(), 1u);
    EXPECT_EQ(approver->questions()[0].toolName, "send_note");
}

TEST_F(EngineTest, ARunOnDemandWithABlankRequiredInputMakesNoTask)
{
    const auto engine = makeEngine();
    const Automation coldEmail = *engine->automations()->get(AutomationTemplates::coldEmailID());
    try {
        engine->runAutomation(coldEmail, {{"prospects", " \n "}, {"offer", "Faster builds"}});
        ADD_FAILURE() << "rendered without prospects";
    } catch (const TemplateError &error) {
        EXPECT_EQ(error.labels(), std::vector<std::string>{"Prospects"});
    }
    EXPECT_TRUE(engine->tasks()->all().empty());
    EXPECT_FALSE(engine->automations()->get(coldEmail.id)->lastRunAt);
}

TEST_F(EngineTest, ARunOnDemandMarksTheRunAndNamesAnUntitledTaskAfterItsPrompt)
{
    const auto engine = makeEngine();
    Automation untitled = automationCalling("", true);
    untitled.promptTemplate = std::string(50, 'a') + " {{who}} " + std::string(50, 'b');
    engine->automations()->upsert(untitled, Date::now());

    const TaskSnapshot record = engine->runAutomation(untitled, {{"who", "Ada"}});
    EXPECT_EQ(record->title, std::string(50, 'a') + " Ada " + std::string(5, 'b'));
    EXPECT_TRUE(engine->automations()->get(untitled.id)->lastRunAt);
    nextCompleted(); // the fake model has nothing scripted: the task fails, which is fine here
}

TEST_F(EngineTest, AScheduledRunThatCannotRenderRecordsAFailedTaskAndWaitsForItsNextSlot)
{
    const auto engine = makeEngine();
    // A scheduled copy of the cold email writer, due since an hour, without scheduled values.
    Automation scheduled = AutomationTemplates::coldEmail();
    scheduled.id = UUID::random();
    scheduled.schedule = AutomationSchedule::interval(5);
    scheduled.scheduleAnchor = Date::now() - 3600;
    engine->automations()->upsert(scheduled, Date::now());

    EXPECT_EQ(engine->scheduler()->tick(), std::vector<UUID>{scheduled.id});
    const TaskSnapshot failed = nextCompleted();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, TaskStatus::failed);
    EXPECT_EQ(failed->title, "Cold email writer");
    EXPECT_EQ(failed->prompt, scheduled.promptTemplate);
    EXPECT_EQ(failed->origin, TaskOrigin::automation(scheduled.id, "Cold email writer"));
    EXPECT_EQ(failed->errorMessage,
              "Scheduled run skipped: Missing required input: Prospects, What you're offering. "
              "Fill in the scheduled values in Automations.");
    EXPECT_FALSE(failed->startedAt);
    EXPECT_EQ(engine->tasks()->all().size(), 1u);
    EXPECT_EQ(engine->tasks()->activeCount(), 0);

    EXPECT_TRUE(engine->scheduler()->tick().empty());
    EXPECT_EQ(engine->tasks()->all().size(), 1u);
    EXPECT_TRUE(model.requests().empty());
}

TEST_F(EngineTest, AScheduledMorningBriefQueuesItsTaskWithTheBackgroundConfiguration)
{
    AppSettings settings;
    settings.model = "claude-sonnet-5";
    settings.backgroundEffort = Effort::max;
    const auto engine = makeEngine(settings);
    Automation brief = AutomationTemplates::morningBrief();
    brief.id = UUID::random();
    brief.isEnabled = true;
    brief.schedule = AutomationSchedule::interval(5);
    brief.scheduleAnchor = Date::now() - 3600;
    engine->automations()->upsert(brief, Date::now());

    model.enqueueStream(ReplyStream().text("Your brief.").stop("end_turn").sse());
    EXPECT_EQ(engine->scheduler()->tick(), std::vector<UUID>{brief.id});
    const TaskSnapshot done = nextCompleted();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->title, "Morning brief");
    EXPECT_EQ(done->origin, TaskOrigin::automation(brief.id, "Morning brief"));
    EXPECT_EQ(done->status, TaskStatus::succeeded);
    EXPECT_NE(done->prompt.find("technology and AI"), std::string::npos);
    EXPECT_FALSE(engine->approverBox()->isPreApproved(done->id));

    const auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1u);
    const JSONValue body = JSONValue::parse(requests[0].body);
    EXPECT_EQ(body.string("model"), "claude-sonnet-5");
    EXPECT_EQ(body.integer("max_tokens"), 64000);
}

TEST_F(EngineTest, AReplacedApproverAnswersSessionsMadeBefore)
{
    const auto engine = makeEngine();
    engine->registry()->registerTool(std::make_shared<FakeTool>("send_note", ToolRisk::sideEffect));
    const auto companion = engine->makeCompanionSession();
    auto later = std::make_shared<RecordingApprover>(false);
    engine->setApprover(later);
    EXPECT_EQ(engine->approverBox()->approver(), later);

    scriptToolThenAnswer("send_note", "Not sent.");
    Channel<AgentEvent> events = companion->run("Send it", {}, ToolContext{});
    while (events.next()) {
    }
    EXPECT_TRUE(approver->questions().empty());
    ASSERT_EQ(later->questions().size(), 1u);
    EXPECT_EQ(later->questions()[0].toolName, "send_note");
}

TEST_F(EngineTest, InitialSettingsReplaceTheStoredOnesBeforeAnythingReadsThem)
{
    {
        AppSettings stored;
        stored.maxConcurrentTasks = 2;
        makeEngine(stored);
    }
    AppSettings given;
    given.maxConcurrentTasks = 5;
    given.composioUserID = "ondrix-fixed-user";
    given.customProviderBaseURL = "http://127.0.0.1:9/v1";
    const auto engine = makeEngine(given);
    EXPECT_EQ(engine->settings()->current(), given);
    EXPECT_EQ(engine->tasks()->maxConcurrent(), 5);
    EXPECT_EQ(engine->composio()->userID(), "ondrix-fixed-user");
    EXPECT_EQ(engine->customURL()->value(), "http://127.0.0.1:9/v1");
    EXPECT_EQ(engine->client()->baseURL(), *URL::parse(model.baseURL()));
    EXPECT_EQ(engine->composio()->baseURL(), *URL::parse(integrationService.baseURL()));

    const auto reread =
        fromJSON<AppSettings>(JSONValue::parse(test::readFile(dir / "settings.json")));
    EXPECT_EQ(reread, given);
}

TEST_F(EngineTest, DroppingTheEngineStopsItsThreadsAndARunningTask)
{
    auto engine = makeEngine();
    auto held = std::make_shared<test::Pause>();
    const auto events = test::sseEvents(ReplyStream().text("Working on it").stop("end_turn").sse());
    auto reply = test::ScriptedReply::streamed(200).header("content-type", "text/event-stream");
    reply.write(events.at(0)).pause(held);
    for (size_t index = 1; index < events.size(); ++index)
        reply.write(events[index]);
    model.enqueue(reply);

    engine->tasks()->start("Long", "Take your time", TaskOrigin::user(),
                           engine->settings()->current().backgroundConfiguration());
    ASSERT_TRUE(held->waitUntilReached());
    engine->scheduler()->start();
    engine.reset(); // must stop the run, the scheduler and the observer, not wait for the reply
    held->release();
}

TEST_F(EngineTest, DroppingTheEngineJoinsTheTaskWorkersEvenWhileAToolHoldsTheManager)
{
    auto engine = makeEngine();
    const std::weak_ptr<BackgroundTaskManager> manager = engine->tasks();
    // Like a service tool: it locks the manager for the length of its call, and returns once
    // its run is stopped.
    std::latch holding(1);
    engine->registry()->registerTool(std::make_shared<FakeTool>(
        "hold_tasks", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &context) {
            const std::shared_ptr<BackgroundTaskManager> held = manager.lock();
            holding.count_down();
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            stopped.wait(lock, context.stop, [] { return false; });
            return ToolOutput::text("stopped");
        }));
    scriptToolThenAnswer("hold_tasks", "Done.");
    engine->tasks()->start("Hold", "Hold the tasks", TaskOrigin::user(),
                           engine->settings()->current().backgroundConfiguration());
    holding.wait();

    engine.reset();
    // The run was stopped and its worker joined by the engine itself, so the tool has let go
    // and the manager went with the engine, not later on some other thread.
    EXPECT_TRUE(manager.expired());
}

TEST_F(EngineTest, TheSettingsObserverFollowsTheCustomURL)
{
    const auto engine = makeEngine();
    engine->settings()->update(
        [](AppSettings &settings) { settings.customProviderBaseURL = "http://127.0.0.1:8/v1"; });
    // The observer runs on its own thread; wait (bounded) until it has caught up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine->customURL()->value() != "http://127.0.0.1:8/v1" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(engine->customURL()->value(), "http://127.0.0.1:8/v1");
    EXPECT_TRUE(engine->hasKey(Provider::custom()));
}

// ---- Provider keys and model lists -----------------------------------------------------

TEST_F(EngineTest, WhichProvidersHaveKeys)
{
    const auto engine = makeEngine();
    Provider keyless = Provider::openAI();
    keyless.secret = std::nullopt;

    struct Case
    {
        const char *what;
        std::unordered_map<SecretKey, std::string> keys;
        std::string customURL;
        const Provider &provider;
        bool expected;
    };
    const Case cases[] = {
        {"anthropic with key",
         {{SecretKey::anthropicAPIKey, "sk-ant"}},
         "",
         Provider::anthropic(),
         true},
        {"anthropic without", {}, "", Provider::anthropic(), false},
        {"anthropic empty", {{SecretKey::anthropicAPIKey, ""}}, "", Provider::anthropic(), false},
        {"local needs nothing", {}, "", Provider::local(), true},
        {"openai with key", {{SecretKey::openAIAPIKey, "sk-x"}}, "", Provider::openAI(), true},
        {"openai without", {{SecretKey::anthropicAPIKey, "sk-ant"}}, "", Provider::openAI(), false},
        {"row without a secret", {{SecretKey::openAIAPIKey, "sk-x"}}, "", keyless, false},
        {"custom with URL only", {}, "http://127.0.0.1:1/v1", Provider::custom(), true},
        {"custom with key only", {{SecretKey::customAPIKey, "k"}}, "", Provider::custom(), true},
        {"custom URL of spaces", {}, " \t ", Provider::custom(), false},
        {"custom with neither", {}, "", Provider::custom(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (SecretKey key : kAllSecretKeys)
            secrets->set(c.keys.contains(key) ? std::optional(c.keys.at(key)) : std::nullopt, key);
        engine->customURL()->set(c.customURL);
        EXPECT_EQ(engine->hasKey(c.provider), c.expected);
    }

    secrets->set(std::nullopt, SecretKey::anthropicAPIKey);
    secrets->set(std::string("ck"), SecretKey::composioAPIKey);
    EXPECT_FALSE(engine->hasAnthropicKey());
    EXPECT_TRUE(engine->hasComposioKey());
}

TEST_F(EngineTest, CanRunTheSelectedModel)
{
    const auto engine = makeEngine();
    secrets->set(std::nullopt, SecretKey::anthropicAPIKey);
    const auto select = [&](const std::string &model) {
        engine->settings()->update([&](AppSettings &settings) { settings.model = model; });
    };
    select("local:llama3.2");
    EXPECT_TRUE(engine->canRun());
    select("claude-opus-5");
    EXPECT_FALSE(engine->canRun());
    secrets->set(std::string("sk-ant"), SecretKey::anthropicAPIKey);
    EXPECT_TRUE(engine->canRun());
    select("openai:gpt-5");
    EXPECT_FALSE(engine->canRun());
    secrets->set(std::string("sk-openai"), SecretKey::openAIAPIKey);
    EXPECT_TRUE(engine->canRun());
}

TEST_F(EngineTest, VerifyingTheAnthropicKeyAsksForTheModelList)
{
    const auto engine = makeEngine();
    model.setAcceptedKey("sk-ant-test");
    EXPECT_NO_THROW(engine->verifyAnthropicKey());
    const auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[0].header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
    EXPECT_TRUE(requests[0].body.empty());

    secrets->set(std::string("sk-ant-wrong"), SecretKey::anthropicAPIKey);
    try {
        engine->verifyAnthropicKey();
        ADD_FAILURE() << "a rejected key passed";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicClient::parseError(
                             401, FakeMessagesServer::errorBody("authentication_error",
                                                                "invalid x-api-key")));
        EXPECT_EQ(error.description(),
                  "Your Anthropic API key was rejected. Check it in Settings → Account.");
    }
    EXPECT_THROW(engine->listModels(Provider::anthropic()), AnthropicError);

    secrets->set(std::string(""), SecretKey::anthropicAPIKey);
    try {
        engine->verifyAnthropicKey();
        ADD_FAILURE() << "an empty key passed";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error, AnthropicError::missingAPIKey());
    }
    EXPECT_EQ(model.requests().size(), 3u); // nothing sent for the empty key

    secrets->set(std::string("sk-ant-test"), SecretKey::anthropicAPIKey);
    EXPECT_EQ(engine->listModels(Provider::anthropic()), ModelCatalog::all());
}

TEST_F(EngineTest, AKeyFromTheEnvironmentAloneIsUsedForTheCheck)
{
    test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-from-env");
    auto chained =
        AppSecrets::make(AppPaths(), "Ondrix", std::make_shared<test::FakeCredentialBackend>());
    const OndrixEngine engine(AppPaths(), chained, std::nullopt, transport, approver);
    EXPECT_TRUE(engine.hasAnthropicKey());
    engine.verifyAnthropicKey();
    ASSERT_EQ(model.requests().size(), 1u);
    EXPECT_EQ(model.requests()[0].header("x-api-key"), "sk-ant-from-env");
}

TEST_F(EngineTest, ListsAChatCompletionsProvidersModelsThroughItsOverride)
{
    FakeChatCompletionsServer openRouter("/api/v1");
    openRouter.setModels({"meta/llama-4:free", "anthropic/claude-x"});
    openRouter.setAcceptedKey("sk-or-test");
    test::ScopedEnv overrideURL("ONDRIX_OPENROUTER_BASE_URL", openRouter.baseURL().c_str());
    const auto engine = makeEngine();
    secrets->set(std::string("  sk-or-test\n"), SecretKey::openRouterAPIKey);

    const std::vector<ModelInfo> models = engine->listModels(Provider::openRouter());
    ASSERT_EQ(models.size(), 2u);
    std::map<std::string, std::string> displayNames;
    for (const ModelInfo &info : models) {
        displayNames[info.id] = info.displayName;
        EXPECT_EQ(info, ModelCatalog::remote(Provider::openRouter(), info.id.substr(11)));
        EXPECT_EQ(info.blurb, "OpenRouter");
    }
    EXPECT_EQ(displayNames["openrouter:meta/llama-4:free"], "meta/llama-4:free (free)");
    EXPECT_EQ(displayNames["openrouter:anthropic/claude-x"], "anthropic/claude-x");
    ASSERT_EQ(openRouter.requests().size(), 1u);
    EXPECT_EQ(openRouter.requests()[0].path, openRouter.modelsPath());
    EXPECT_EQ(openRouter.requests()[0].header("authorization"), "Bearer sk-or-test");
}

TEST_F(EngineTest, ListingTheCustomProviderFollowsTheURLJustSaved)
{
    FakeChatCompletionsServer first;
    FakeChatCompletionsServer second;
    first.setModels({"first-model"});
    second.setModels({"second-model"});
    const auto engine = makeEngine();
    for (FakeChatCompletionsServer *server : {&first, &second}) {
        const std::string url = " " + server->baseURL() + "\t";
        engine->settings()->update(
            [&](AppSettings &settings) { settings.customProviderBaseURL = url; });
        const auto models = engine->listModels(Provider::custom());
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].id, server == &first ? "custom:first-model" : "custom:second-model");
        EXPECT_EQ(server->requests().size(), 1u);
    }
}

// A short streamed conversation with `model`.
MessagesRequest hello(const std::string &model)
{
    MessagesRequest request;
    request.model = model;
    request.maxTokens = 16;
    request.stream = true;
    request.messages = {{Role::user, {ContentBlock::text("hi")}}};
    return request;
}

// Records what would go on the wire and answers every request with an empty success: the
// addresses of these tests are never reached.
class RecordingTransport final : public HTTPTransport
{
public:
    HTTPResponse send(const HTTPRequest &request, std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        return HTTPResponse{200, {}, R"({"data":[]})"};
    }
    HTTPLineStream streamLines(const HTTPRequest &request, std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        HTTPLineStream stream;
        stream.statusCode = 200;
        stream.lines.finish();
        return stream;
    }
    std::vector<HTTPRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<HTTPRequest> m_requests;
};

TEST_F(EngineTest, AKeyGoesOverPlainHTTPOnlyToThisComputer)
{
    constexpr const char *kKey = "lm-0123456789abcdef";
    const std::string refusal =
        "Ondrix won't send your Custom (OpenAI-compatible) key to 192.0.2.1 over plain http, "
        "where anyone on the way could read it. Use an https:// base URL, or http only to this "
        "computer (localhost, 127.0.0.1 or [::1]).";
    struct Case
    {
        const char *address;
        bool withKey;
        bool sent; // else refused before any request
    };
    const Case cases[] = {
        {"http://192.0.2.1/v1", true, false},
        {"http://192.0.2.1:1234/v1", true, false},
        {"https://192.0.2.1/v1", true, true},
        {"http://127.0.0.1:1234/v1", true, true},
        {"http://localhost:1234/v1", true, true},
        {"http://[::1]:1234/v1", true, true},
        // Without a key nothing secret travels: a server elsewhere that needs none is reached.
        {"http://192.0.2.1/v1", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.withKey ? " with a key" : " without a key"));
        const auto recording = std::make_shared<RecordingTransport>();
        transport = recording;
        secrets->set(c.withKey ? std::optional<std::string>(kKey) : std::nullopt,
                     SecretKey::customAPIKey);
        AppSettings settings;
        settings.customProviderBaseURL = c.address;
        const auto engine = makeEngine(settings);

        // Listing the models (the connection form's check) and a conversation with a model of
        // the provider: the two roads by which the key leaves.
        const auto list = [&] { engine->listModels(Provider::custom()); };
        const MessagesRequest request = hello("custom:some-model");
        const auto chat = [&] { engine->client()->streamEvents(request); };
        for (const auto &road : {std::function<void()>(list), std::function<void()>(chat)}) {
            if (c.sent) {
                EXPECT_NO_THROW(road());
                continue;
            }
            try {
                road();
                ADD_FAILURE() << "not refused";
            } catch (const UnsafeKeyAddress &error) {
                EXPECT_EQ(error.description(), refusal);
            }
        }

        const std::vector<HTTPRequest> requests = recording->requests();
        ASSERT_EQ(requests.size(), c.sent ? 2u : 0u);
        for (const HTTPRequest &sent : requests) {
            EXPECT_TRUE(sent.url.string().starts_with(URL::parse(c.address)->string()))
                << sent.url.string();
            const bool authorized =
                std::any_of(sent.headers.begin(), sent.headers.end(), [&](const auto &header) {
                    return header.first == "authorization" &&
                           header.second == std::string("Bearer ") + kKey;
                });
            EXPECT_EQ(authorized, c.withKey);
        }
    }
}

// A loopback server that records whatever reaches it and answers 200 with an empty JSON list.
// As the proxy of the environment it stands in for every other host: a request sent to one
// arrives here.
struct StandIn
{
    StandIn()
    {
        for (const char *method : {"GET", "POST", "DELETE"})
            server.route(method, ".*", [](const httplib::Request &, httplib::Response &response) {
                response.set_content(R"({"data":[],"items":[]})", "application/json");
            });
        server.start();
    }
    test::LoopbackServer server;
};

// Every road by which a key leaves, with its address set by a variable to plain http on another
// host: refused before anything is sent, naming the variable and the host. The stand-in for that
// host (the proxy every request to it would go through) hears nothing.
TEST_F(EngineTest, AKeyGoesOverPlainHTTPOnlyToThisComputerWhateverVariableSetsTheAddress)
{
    StandIn elsewhere;
    const test::ScopedEnv proxy("http_proxy", elsewhere.server.baseURL().c_str());
    const test::ScopedEnv noProxy("no_proxy", nullptr);
    const test::ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    constexpr const char *kHost = "ondrix-elsewhere.invalid";
    const std::string address = std::string("http://") + kHost + ":8080/v1";
    secrets->set(std::optional<std::string>("lm-0123456789abcdef"), SecretKey::customAPIKey);
    secrets->set(std::optional<std::string>("ak_0123456789"), SecretKey::composioAPIKey);
    const auto refusal = [&](const std::string &owner, const std::string &variable) {
        return "Ondrix won't send your " + owner + " key to " + kHost +
               " over plain http, where anyone on the way could read it. " + variable +
               " sets that address: make it an https:// base URL, or http only to this computer "
               "(localhost, 127.0.0.1 or [::1]).";
    };

    struct Case
    {
        const char *variable;
        const char *road;
        std::function<void(const OndrixEngine &)> send;
        std::string owner;
    };
    const Case cases[] = {
        {"ONDRIX_ANTHROPIC_BASE_URL", "listing",
         [](const OndrixEngine &engine) { engine.listModels(Provider::anthropic()); },
         "Anthropic (Claude)"},
        {"ONDRIX_ANTHROPIC_BASE_URL", "key check",
         [](const OndrixEngine &engine) { engine.verifyAnthropicKey(); }, "Anthropic (Claude)"},
        {"ONDRIX_ANTHROPIC_BASE_URL", "request",
         [](const OndrixEngine &engine) { engine.client()->streamEvents(hello("claude-opus-5")); },
         "Anthropic (Claude)"},
        {"ONDRIX_CUSTOM_BASE_URL", "listing",
         [](const OndrixEngine &engine) { engine.listModels(Provider::custom()); },
         "Custom (OpenAI-compatible)"},
        {"ONDRIX_CUSTOM_BASE_URL", "request",
         [](const OndrixEngine &engine) {
             engine.client()->streamEvents(hello("custom:some-model"));
         },
         "Custom (OpenAI-compatible)"},
        {"ONDRIX_COMPOSIO_BASE_URL", "request",
         [](const OndrixEngine &engine) { engine.composio()->listToolkits(std::nullopt, 5); },
         "Composio"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.road);
        const test::ScopedEnv variable(c.variable, address.c_str());
        const auto engine = makeEngine();
        try {
            c.send(*engine);
            ADD_FAILURE() << "not refused";
        } catch (const UnsafeKeyAddress &error) {
            EXPECT_EQ(error.description(), refusal(c.owner, c.variable));
        }
    }
    EXPECT_TRUE(elsewhere.server.requests().empty());

    // What goes to that host without a key does reach the stand-in.
    HTTPRequest keyless;
    keyless.url = *URL::parse(address);
    transport->send(keyless, {});
    EXPECT_EQ(elsewhere.server.requests().size(), 1u);
}

// With a proxy named by the environment, requests to servers on this computer go to them
// directly: the custom provider's key never reaches the proxy, and the local model server is
// reached even when the proxy could not reach it.
TEST_F(EngineTest, RequestsToThisComputerNeverGoThroughAProxy)
{
    StandIn proxy;
    FakeChatCompletionsServer custom;
    custom.setModels({"some-model"});
    test::FakeOllamaServer ollama({"llama3.2:latest"});
    const test::ScopedEnv customURL("ONDRIX_CUSTOM_BASE_URL", custom.baseURL().c_str());
    const test::ScopedEnv localURL("ONDRIX_LOCAL_BASE_URL", ollama.baseURL().c_str());
    const test::ScopedEnv noProxy("no_proxy", nullptr);
    const test::ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    secrets->set(std::optional<std::string>("lm-0123456789abcdef"), SecretKey::customAPIKey);
    for (const char *variable : {"http_proxy", "ALL_PROXY"}) {
        SCOPED_TRACE(variable);
        const test::ScopedEnv proxied(variable, proxy.server.baseURL().c_str());
        const auto engine = makeEngine();
        model.enqueueStream(ReplyStream().text("OK").stop("end_turn").sse());
        EXPECT_EQ(engine->listModels(Provider::custom()).size(), 1u);
        EXPECT_NO_THROW(engine->client()->complete(hello("custom:some-model")));
        EXPECT_NO_THROW(engine->client()->complete(hello("local:llama3.2")));
        EXPECT_NO_THROW(engine->client()->complete(hello("claude-opus-5")));
    }
    EXPECT_TRUE(proxy.server.requests().empty());
    EXPECT_EQ(custom.requests().size(), 4u);
    for (const auto &request : custom.requests())
        EXPECT_EQ(request.header("authorization"), "Bearer lm-0123456789abcdef");
    EXPECT_EQ(ollama.requests().size(), 2u);
    EXPECT_EQ(model.requests().size(), 2u);
}

TEST_F(EngineTest, ListsTheLocalModelsAtTheEnginesAddressAndNeverFails)
{
    test::FakeOllamaServer ollama({"qwen3:8b", "llama3.2:latest"});
    test::RefusingPort absent;
    const struct
    {
        const char *name;
        std::string address;
        std::vector<std::string> ids;
    } cases[] = {
        {"a server with models", ollama.baseURL(), {"local:llama3.2:latest", "local:qwen3:8b"}},
        {"no server there", absent.baseURL(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv localURL("ONDRIX_LOCAL_BASE_URL", c.address.c_str());
        const auto engine = makeEngine();
        std::vector<ModelInfo> models;
        EXPECT_NO_THROW(models = engine->listModels(Provider::local()));
        std::vector<std::string> ids;
        for (const ModelInfo &model : models)
            ids.push_back(model.id);
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_EQ(ollama.requests().size(), 1u);
}

} // namespace
} // namespace ondrix
