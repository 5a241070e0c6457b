#include "OndrixCore/Integrations/ComposioToolProvider.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Integrations/ComposioRisk.h"

#include <utility>

namespace ondrix {

namespace {

const char *const kExecuteToolName = "apps_execute_tool";

// A tool made of its texts and a body. Every tool of the provider declares itself read-only to
// the session: executing an action asks for approval per action, from the action's own risk.
class ProviderTool final : public AgentTool
{
public:
    using Body = std::function<ToolOutput(const JSONValue &, const ToolContext &)>;

    ProviderTool(std::string name, std::string description, JSONValue schema, Body body)
        : m_name(std::move(name)), m_description(std::move(description)),
          m_schema(std::move(schema)), m_body(std::move(body))
    {}

    std::string name() const override { return m_name; }
    std::string description() const override { return m_description; }
    JSONValue inputSchema() const override { return m_schema; }
    ToolRisk risk() const override { return ToolRisk::readOnly; }

    ToolOutput run(const JSONValue &input, const ToolContext &context) override
    {
        // The bodies turn the service's failures into outputs themselves; this catches what the
        // callbacks (approval list, link opener) might throw, so no failure reaches the session.
        try {
            return m_body(input, context);
        } catch (const std::exception &error) {
            return ComposioToolProvider::errorOutput(error);
        }
    }

private:
    std::string m_name;
    std::string m_description;
    JSONValue m_schema;
    Body m_body;
};

} // namespace

std::string truncateForModel(std::string_view text, size_t limit)
{
    const size_t total = graphemeCount(text);
    if (total <= limit)
        return std::string(text);
    return graphemePrefix(text, limit) + "\n…[truncated " + std::to_string(total - limit) +
           " characters. Narrow the request (filters, max_results) for more detail.]";
}

ComposioToolProvider::ComposioToolProvider(std::shared_ptr<const ComposioClient> client,
                                           std::shared_ptr<ToolApprover> approver,
                                           AutoApproveProvider autoApprove,
                                           ConnectURLHandler onConnectURL, double pollInterval,
                                           SleepFunction sleep)
    : m_client(std::move(client)), m_approver(std::move(approver)),
      m_autoApprove(std::move(autoApprove)), m_onConnectURL(std::move(onConnectURL)),
      m_pollInterval(pollInterval), m_sleep(std::move(sleep))
{
    // The wait for a sign-in counts only its pauses; without a positive pause it never ends.
    if (!(pollInterval > 0))
        throw Error("The polling interval must be greater than zero.");
}

std::vector<std::shared_ptr<AgentTool>> ComposioToolProvider::tools() const
{
    return {searchTool(), executeTool(), listConnectionsTool(), connectTool()};
}

std::shared_ptr<AgentTool> ComposioToolProvider::searchTool() const
{
    JSONValue::Object properties;
    properties.emplace("query", JSONValue::prop("string", "What you want to do, e.g. 'fetch "
                                                          "latest emails' or 'create calendar "
                                                          "event'."));
    properties.emplace("toolkit",
                       JSONValue::prop("string", "Optional toolkit slug to restrict the search, "
                                                 "e.g. 'gmail'."));
    return std::make_shared<ProviderTool>(
        "apps_search_tools",
        "Find actions in the user's apps (Gmail, Google Calendar, Slack, Notion, HubSpot, Google "
        "Sheets, LinkedIn, GitHub, Outlook, Salesforce, Airtable and 1,000+ more). Describe what "
        "you want to do in plain words; optionally restrict to one toolkit slug (e.g. \"gmail\", "
        "\"googlecalendar\", \"slack\"). Returns tool slugs with their input schemas for "
        "apps_execute_tool.",
        JSONValue::schema(std::move(properties), {"query"}),
        [provider = *this](const JSONValue &input, const ToolContext &context) {
            return provider.search(input, context);
        });
}

std::shared_ptr<AgentTool> ComposioToolProvider::executeTool() const
{
    JSONValue::Object properties;
    properties.emplace("tool_slug",
                       JSONValue::prop("string", "Exact tool slug, e.g. GMAIL_FETCH_EMAILS."));
    properties.emplace("arguments",
                       JSONValue::prop("object", "Arguments matching the tool's input schema."));
    return std::make_shared<ProviderTool>(
        kExecuteToolName,
        "Run an app action found with apps_search_tools, e.g. GMAIL_FETCH_EMAILS or "
        "GOOGLECALENDAR_EVENTS_LIST. Pass the exact tool slug and arguments matching its input "
        "schema. Actions that change or send things are shown to the user for approval.",
        JSONValue::schema(std::move(properties), {"tool_slug", "arguments"}),
        [provider = *this](const JSONValue &input, const ToolContext &context) {
            return provider.execute(input, context);
        });
}

std::shared_ptr<AgentTool> ComposioToolProvider::listConnectionsTool() const
{
    return std::make_shared<ProviderTool>(
        "apps_list_connections",
        "List which apps the user has connected (active accounts). Call before using an app to "
        "know whether it needs connecting.",
        JSONValue::schema({}, {}),
        [provider = *this](const JSONValue &input, const ToolContext &context) {
            return provider.listConnections(input, context);
        });
}

std::shared_ptr<AgentTool> ComposioToolProvider::connectTool() const
{
    JSONValue::Object properties;
    properties.emplace("toolkit", JSONValue::prop("string", "Toolkit slug, lowercase."));
    properties.emplace("wait", JSONValue::prop("boolean", "Wait for the user to complete sign-in "
                                                          "(default true)."));
    return std::make_shared<ProviderTool>(
        "apps_connect",
        "Start connecting one of the user's apps (OAuth sign-in in their browser). Pass the "
        "toolkit slug, e.g. \"gmail\", \"googlecalendar\", \"slack\", \"notion\", \"hubspot\", "
        "\"googlesheets\", \"linkedin\". With wait=true, waits up to two minutes for the user to "
        "finish signing in.",
        JSONValue::schema(std::move(properties), {"toolkit"}),
        [provider = *this](const JSONValue &input, const ToolContext &context) {
            return provider.connect(input, context);
        });
}

std::optional<ToolOutput> ComposioToolProvider::guardKey() const
{
    if (m_client->hasAPIKey())
        return std::nullopt;
    return ToolOutput::text(ComposioError::missingAPIKey().description(), true);
}

ToolOutput ComposioToolProvider::errorOutput(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ToolOutput::text(ours->description(), true);
    return ToolOutput::text(error.what(), true);
}

ToolOutput ComposioToolProvider::search(const JSONValue &input, const ToolContext &context) const
{
    if (auto guard = guardKey())
        return *guard;
    // The schema asks for a query, but a toolkit filter alone is a useful search too.
    const auto query = input.string("query");
    const auto toolkit = input.string("toolkit");
    std::vector<ComposioTool> found;
    try {
        found = m_client->searchTools(query, toolkit, kSearchLimit, context.stop);
    } catch (const std::exception &error) {
        return errorOutput(error);
    }
    if (found.empty())
        return ToolOutput::text(
            "No matching tools. Try different words or omit the toolkit filter.");

    std::string text;
    for (const ComposioTool &tool : found) {
        if (!text.empty())
            text += "\n\n";
        text += "### " + tool.slug + " (" + tool.toolkitName + ")\n" +
                graphemePrefix(tool.description, kDescriptionLimit) +
                "\nrisk: " + toString(ComposioRisk::classify(tool.slug)) +
                "\ninput_schema: " + tool.inputSchema.jsonString(false);
    }
    return ToolOutput::text(truncateForModel(text, kOutputLimit));
}

ToolOutput ComposioToolProvider::execute(const JSONValue &input, const ToolContext &context) const
{
    if (auto guard = guardKey())
        return *guard;

    const auto givenSlug = input.string("tool_slug");
    const std::string slug = givenSlug ? trimmingSpacesAndTabs(*givenSlug) : std::string();
    if (slug.empty())
        return ToolOutput::text("Missing tool_slug.", true);

    const char *const notAnObject = "'arguments' must be a JSON object.";
    JSONValue arguments = JSONValue::Object{};
    if (const JSONValue *given = input.find("arguments")) {
        if (const std::string *text = given->stringPointer()) {
            // Models sometimes send the arguments as JSON text instead of an object.
            try {
                arguments = JSONValue::parse(*text);
            } catch (const JSONError &) {
                return ToolOutput::text(notAnObject, true);
            }
        } else {
            arguments = *given;
        }
    }
    if (arguments.kind() != JSONValue::Kind::object)
        return ToolOutput::text(notAnObject, true);

    const ToolRisk risk = ComposioRisk::classify(slug);
    if (risk != ToolRisk::readOnly) {
        const std::string upperSlug = uppercased(slug);
        const std::set<std::string> allowed =
            m_autoApprove ? m_autoApprove() : std::set<std::string>();
        const bool autoApproved = allowed.count(upperSlug) || allowed.count(kExecuteToolName);
        if (!autoApproved && !m_approver->approve(upperSlug, arguments, risk, context))
            return ToolOutput::text("The user declined this action.", true);
    }

    ComposioExecution execution;
    try {
        execution = m_client->executeTool(slug, arguments, context.stop);
    } catch (const std::exception &error) {
        return errorOutput(error);
    }
    if (execution.successful)
        return ToolOutput::text(truncateForModel(execution.data.jsonString(false), kOutputLimit));

    const std::string message = execution.error.value_or("The action failed.");
    const std::string lower = lowercased(message);
    if (lower.find("connected account") != std::string::npos ||
        lower.find("no connection") != std::string::npos) {
        return ToolOutput::text(message + "\nThe app isn't connected. Call apps_connect with the "
                                          "toolkit slug so the user can sign in.",
                                true);
    }
    return ToolOutput::text(truncateForModel("Action failed: " + message +
                                                 "\nData: " + execution.data.jsonString(false),
                                             kOutputLimit),
                            true);
}

ToolOutput ComposioToolProvider::listConnections(const JSONValue &,
                                                 const ToolContext &context) const
{
    if (auto guard = guardKey())
        return *guard;
    std::vector<ComposioConnectedAccount> accounts;
    try {
        accounts = m_client->listConnectedAccounts(true, context.stop);
    } catch (const std::exception &error) {
        return errorOutput(error);
    }
    if (accounts.empty())
        return ToolOutput::text(
            "No apps connected yet. Use apps_connect to connect one (e.g. 'gmail').");

    std::set<std::string> slugs; // unique and in ascending order
    for (const ComposioConnectedAccount &account : accounts)
        slugs.insert(account.toolkitSlug);
    std::string text = "Connected apps: ";
    bool first = true;
    for (const std::string &slug : slugs) {
        if (!first)
            text += ", ";
        text += slug;
        first = false;
    }
    return ToolOutput::text(text);
}

ToolOutput ComposioToolProvider::connect(const JSONValue &input, const ToolContext &context) const
{
    if (auto guard = guardKey())
        return *guard;
    const auto givenToolkit = input.string("toolkit");
    const std::string toolkit =
        givenToolkit ? trimmingSpacesAndTabs(lowercased(*givenToolkit)) : std::string();
    if (toolkit.empty())
        return ToolOutput::text("Missing toolkit.", true);

    ComposioConnectionRequest request;
    try {
        request = m_client->initiateConnection(toolkit, std::nullopt, context.stop);
    } catch (const std::exception &error) {
        return errorOutput(error);
    }
    // A link that was refused is no sign that none was needed: the account still waits for a
    // sign-in that cannot happen from here.
    if (request.redirectRefused)
        return ToolOutput::text("The " + toolkit +
                                    " sign-in link was refused because it is not an http or "
                                    "https address; nothing was opened and the app is not "
                                    "connected.",
                                true);
    if (!request.redirectURL)
        return ToolOutput::text("Connection for " + toolkit + " created (id " +
                                request.connectedAccountID + "); no sign-in was needed.");

    const URL &signIn = *request.redirectURL;
    if (m_onConnectURL)
        m_onConnectURL(signIn);

    const bool wait = input.boolean("wait").value_or(true);
    if (!wait || request.connectedAccountID.empty())
        return ToolOutput::text("Opened the " + toolkit +
                                " sign-in page in the browser: " + signIn.string());

    // Elapsed counts the pauses only, so the time spent in requests does not shorten the wait.
    double elapsed = 0;
    for (;;) {
        ComposioConnectedAccount account;
        try {
            account = m_client->getConnectedAccount(request.connectedAccountID, context.stop);
        } catch (const std::exception &error) {
            return errorOutput(error);
        }
        const std::string &status = account.status;
        if (status == "ACTIVE")
            return ToolOutput::text(toolkit + " is connected. You can use its tools now.");
        const bool final = status == "FAILED" || status == "EXPIRED" || status == "INACTIVE";
        if (final || elapsed >= kConnectWaitLimitSeconds)
            return ToolOutput::text("The " + toolkit +
                                        " sign-in wasn't completed yet (status: " + status +
                                        "). Ask the user to finish signing in, then try again.",
                                    true);
        try {
            m_sleep(m_pollInterval, context.stop);
        } catch (const std::exception &error) {
            return errorOutput(error);
        }
        elapsed += m_pollInterval;
    }
}

} // namespace ondrix
