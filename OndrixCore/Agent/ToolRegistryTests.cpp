/*
 * Checks that the registry resolves names and builds the tool list that fits a model, and that a
 * closure-backed tool runs its body. Each test fills its own registry with fakes, so no state is
 * shared and the tests can run in any order. Tool lists are compared through shapes(), which
 * squeezes a definition into one word, so that a single comparison covers both content and order.
 * A few definitions are also compared whole, to pin the fields that word leaves out.
 */
#include "OndrixCore/Agent/ClosureTool.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "tests/support/FakeTools.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace ondrix;
using ondrix::test::FakeTool;
using ondrix::test::FakeToolset;

namespace {

std::shared_ptr<FakeTool> tool(const std::string &name)
{
    return std::make_shared<FakeTool>(name, ToolRisk::readOnly);
}

// One word per definition: "type:name" for ready-made ones, else the name, "+eager" when the
// eager streaming flag is set.
std::vector<std::string> shapes(const std::vector<JSONValue> &definitions)
{
    std::vector<std::string> result;
    for (const JSONValue &definition : definitions) {
        // A definition without a name shows up as "?" rather than being dropped, so the list keeps
        // its length and the mismatch is visible.
        const std::string name = definition.string("name").value_or("?");
        if (std::optional<std::string> type = definition.string("type"))
            result.push_back(*type + ":" + name);
        else
            result.push_back(name + (definition.boolean("eager_input_streaming") ? "+eager" : ""));
    }
    return result;
}

} // namespace

TEST(ToolRegistry, LaterRegistrationReplacesAndListingsAreSorted)
{
    // Both fakes answer to "same", and shared pointers compare by address, so only the later
    // object satisfies the lookup below.
    auto first = tool("same");
    auto second = tool("same");
    ToolRegistry registry({first, tool("zulu"), second});
    EXPECT_EQ(registry.tool("same"), second);
    registry.registerTools({tool("mike"), tool("alpha")});
    // "same" was given twice but is listed once, and "zulu" comes last although it was registered
    // before "mike" and "alpha".
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"alpha", "mike", "same", "zulu"}));

    registry.registerToolset(
        std::make_shared<FakeToolset>("pc", std::set<std::string>{}, std::set<std::string>{}));
    registry.registerToolset(
        std::make_shared<FakeToolset>("browser", std::set<std::string>{}, std::set<std::string>{}));
    EXPECT_EQ(registry.toolsetNames(), (std::vector<std::string>{"browser", "pc"}));
    registry.unregisterToolset("pc");
    EXPECT_EQ(registry.toolsetNames(), (std::vector<std::string>{"browser"}));

    registry.unregisterTool("mike");
    EXPECT_EQ(registry.tool("mike"), nullptr);

    ToolRegistry empty;
    EXPECT_TRUE(empty.names().empty());
    EXPECT_TRUE(empty.toolsetNames().empty());
    // Web search is off here because the provider's own web tools do not depend on what is
    // registered: the exclusion test below gets both without registering either.
    EXPECT_TRUE(empty.definitions("claude-opus-5", false, {}).empty());
}

TEST(ToolRegistry, AvailabilityHidesFromDefinitionsOnlyAndOutlivesTheTool)
{
    ToolRegistry registry({tool("keyed"), tool("free")});
    // The check captures both variables by reference, so they must live as long as definitions()
    // may be called. They are atomic because a check may run on whichever thread asks for the
    // list.
    std::atomic<bool> available{false};
    std::atomic<int> checks{0};
    registry.setAvailability({"keyed"}, [&] {
        ++checks;
        return available.load();
    });

    EXPECT_EQ(shapes(registry.definitions("openai:gpt-5", false, {})),
              (std::vector<std::string>{"free"}));
    // One list has been built so far, hence one call. "free" has no check and is listed
    // regardless.
    EXPECT_EQ(checks.load(), 1);
    EXPECT_NE(registry.tool("keyed"), nullptr);

    // The check belongs to the name, so a new tool of that name is held to it.
    registry.unregisterTool("keyed");
    registry.registerTool(tool("keyed"));
    EXPECT_EQ(shapes(registry.definitions("openai:gpt-5", false, {})),
              (std::vector<std::string>{"free"}));
    // Flipping the flag is enough to bring the tool back: the check is asked again for each list,
    // and the two earlier refusals are not remembered.
    available = true;
    EXPECT_EQ(shapes(registry.definitions("openai:gpt-5", false, {})),
              (std::vector<std::string>{"free", "keyed"}));
}

TEST(ToolRegistry, ResolvesTheToolsetOfACall)
{
    // "bash" is a member here and also a plain tool of the registry below, which sets up the
    // conflict tested further down.
    auto computer = std::make_shared<FakeToolset>(
        "computer", std::set<std::string>{"left_click", "bash"}, std::set<std::string>{});
    ToolRegistry registry({tool("bash")});
    registry.registerToolset(computer);

    EXPECT_EQ(registry.toolset("left_click", std::nullopt), computer);
    EXPECT_EQ(registry.toolset("anything", std::string("computer")), computer);
    // A named toolset that is not registered is no toolset, whoever has the member.
    EXPECT_EQ(registry.toolset("left_click", std::string("browser")), nullptr);
    // A plain tool of the same name takes the call.
    EXPECT_EQ(registry.toolset("bash", std::nullopt), nullptr);
    EXPECT_EQ(registry.toolset("unknown", std::nullopt), nullptr);
}

TEST(ToolRegistry, DefinitionsFitTheModelAndTheWebSearchSwitch)
{
    auto wired = tool("wired");
    // The name is repeated inside the ready-made definition because shapes() reads it from there,
    // not from the tool.
    wired->wire = JSONValue::object({{"type", "custom_wire"}, {"name", "wired"}});
    ToolRegistry registry({wired, tool("web_search"), tool("alpha"), tool("web_fetch")});
    registry.registerToolset(std::make_shared<FakeToolset>(
        "computer", std::set<std::string>{"click"}, std::set<std::string>{}));

    struct Case
    {
        const char *model;
        bool webSearch;
        std::vector<std::string> expected;
    };
    // With the switch off, both web tools are gone for every model. With it on, the Claude models
    // get typed provider entries at the end in place of the registered tools, while the other
    // models get the registered ones in their sorted place: "web_fetch" and "web_search" come
    // before "wired". The ready-made definition is missing from the local model's list, and the
    // toolset appears for only one of the four models.
    const Case cases[] = {
        {"claude-opus-5",
         true,
         {"alpha+eager", "custom_wire:wired", "computer_fake:computer",
          "web_search_20260209:web_search", "web_fetch_20260209:web_fetch"}},
        {"claude-opus-5", false, {"alpha+eager", "custom_wire:wired", "computer_fake:computer"}},
        {"claude-haiku-4-5",
         true,
         {"alpha+eager", "custom_wire:wired", "web_search_20250305:web_search",
          "web_fetch_20250910:web_fetch"}},
        {"claude-haiku-4-5", false, {"alpha+eager", "custom_wire:wired"}},
        {"openai:gpt-5", true, {"alpha", "web_fetch", "web_search", "custom_wire:wired"}},
        {"openai:gpt-5", false, {"alpha", "custom_wire:wired"}},
        {"local:qwen3:8b", true, {"alpha", "web_fetch", "web_search"}},
        {"local:qwen3:8b", false, {"alpha"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shapes(registry.definitions(c.model, c.webSearch, {})), c.expected)
            << c.model << (c.webSearch ? " with" : " without") << " web search";

    // The full forms of a built definition and of a server tool.
    const std::vector<JSONValue> opus = registry.definitions("claude-opus-5", true, {});
    // The whole object is compared, so a missing or additional key fails too. "alpha" is at the
    // front because it sorts before "wired".
    EXPECT_EQ(opus.front(), JSONValue::object({{"name", "alpha"},
                                               {"description", "Fake alpha"},
                                               {"input_schema", JSONValue::schema({}, {})},
                                               {"eager_input_streaming", true}}));
    EXPECT_EQ(opus.back(),
              JSONValue::object(
                  {{"type", "web_fetch_20260209"}, {"name", "web_fetch"}, {"max_uses", 8}}));
    // The same tool for another provider: the eager streaming key must be absent, not merely
    // false.
    EXPECT_EQ(registry.definitions("openai:gpt-5", false, {}).front(),
              JSONValue::object({{"name", "alpha"},
                                 {"description", "Fake alpha"},
                                 {"input_schema", JSONValue::schema({}, {})}}));
}

TEST(ToolRegistry, ExcludingDropsToolsAndToolsetsButNotTheServerWebTools)
{
    ToolRegistry registry({tool("alpha"), tool("beta")});
    registry.registerToolset(std::make_shared<FakeToolset>(
        "computer", std::set<std::string>{"click"}, std::set<std::string>{}));
    // "web_search" is excluded as well, yet the provider's entry of that name stays. "beta" and
    // the toolset disappear.
    EXPECT_EQ(
        shapes(registry.definitions("claude-opus-5", true, {"beta", "computer", "web_search"})),
        (std::vector<std::string>{"alpha+eager", "web_search_20260209:web_search",
                                  "web_fetch_20260209:web_fetch"}));
}

TEST(ClosureTool, RunsItsBodyAndPassesItsErrorsOn)
{
    // A type of its own shows that the body's exception arrives unchanged: a plain Error would not
    // satisfy the EXPECT_THROW below.
    struct Failure : Error
    {
        Failure() : Error("body failed") {}
    };
    ClosureTool tool("shout", "Shouts", JSONValue::schema({}, {}), ToolRisk::irreversible,
                     [](const JSONValue &input, const ToolContext &context) -> ToolOutput {
                         if (context.isBackground)
                             throw Failure();
                         return ToolOutput::text(input.string("text").value_or("") + "!");
                     });
    EXPECT_EQ(tool.name(), "shout");
    EXPECT_EQ(tool.description(), "Shouts");
    // The risk given at construction holds whatever the input is.
    EXPECT_EQ(tool.riskFor(JSONValue::object({{"anything", 1}})), ToolRisk::irreversible);
    EXPECT_FALSE(tool.wireDefinition());
    // The default context must not count as background, or the body would throw here instead of
    // answering.
    EXPECT_EQ(tool.run(JSONValue::object({{"text", "hey"}}), {}), ToolOutput::text("hey!"));
    ToolContext background;
    background.isBackground = true;
    // The body looks at the context before the input, so an empty input is enough to reach the
    // throw.
    EXPECT_THROW(tool.run({}, background), Failure);
}
