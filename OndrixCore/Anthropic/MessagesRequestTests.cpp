/*
 * Checks the body text and the beta list that a MessagesRequest produces. Most tests start from
 * makeRequest and then set the members they are about. Expected bodies are written out as compact
 * text, so key order and spacing count as well as content. The last test checks agreement instead
 * of fixed text: for many combinations of model and flags, bodyJSON must give the same bytes as
 * body().jsonString(). The helpers return fresh values, so the tests share no changing state.
 */
#include "OndrixCore/Anthropic/MessagesRequest.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace ondrix;

namespace {

// Leaves system, tools, effort and the flags at their defaults, so a test sees just what it sets
// itself. The message and the limit of 16000 are repeated in the expected bodies below; a change
// here has to be made there too.
MessagesRequest makeRequest(std::string model)
{
    MessagesRequest request;
    request.model = std::move(model);
    request.maxTokens = 16000;
    request.messages = {MessageParam{Role::user, {ContentBlock::text("Hi")}}};
    return request;
}

// The argument must hold a JSON object, because its members are read straight through the pointer.
// Values are dropped: callers ask about presence alone.
std::set<std::string> keys(const JSONValue &object)
{
    std::set<std::string> result;
    for (const auto &[key, value] : *object.objectPointer())
        result.insert(key);
    return result;
}

// The messages of makeRequest as they appear in a body, with sorted keys ("content" before
// "role"). It replaces %M, so it has to stay in step with that helper.
const char *kMessages = R"([{"content":[{"text":"Hi","type":"text"}],"role":"user"}])";

} // namespace

TEST(MessagesRequest, BodyFollowsTheModelAndTheFlags)
{
    // One value serves both sides of the comparison: it goes into the request, and its text
    // replaces %T in the expected body.
    const JSONValue tool = JSONValue::object(
        {{"name", "remember"}, {"input_schema", JSONValue::object({{"type", "object"}})}});
    // The rows below fill these members by position. The last three flags stand next to each other
    // and share a type, so swapping two of them in a row would still compile.
    struct Case
    {
        const char *name;
        std::string model;
        bool stream;
        std::optional<Effort> effort;
        bool fallbacks;
        bool contextManagement;
        bool withSystemAndTools;
        std::string expectedBody; // compact, sorted keys; %M stands for the messages array
        std::vector<std::string> expectedBetas;
    };
    const Case cases[] = {
        {"plain messages model",
         "claude-opus-5",
         false,
         std::nullopt,
         false,
         false,
         false,
         R"({"cache_control":{"type":"ephemeral"},"max_tokens":16000,"messages":%M,"model":"claude-opus-5","thinking":{"display":"summarized","type":"adaptive"}})",
         {}},
        {"everything on a model with every capability",
         "claude-opus-5",
         true,
         Effort::xhigh,
         true,
         true,
         true,
         R"({"cache_control":{"type":"ephemeral"},"context_management":%C,"fallbacks":"default","max_tokens":16000,"messages":%M,"model":"claude-opus-5","output_config":{"effort":"xhigh"},"stream":true,"system":[{"text":"Be brief.","type":"text"}],"thinking":{"display":"summarized","type":"adaptive"},"tools":[%T]})",
         {"server-side-fallback-2026-07-01", "context-management-2025-06-27"}},
        {"fallbacks on a model without them",
         "claude-sonnet-5",
         true,
         Effort::low,
         true,
         false,
         false,
         R"({"cache_control":{"type":"ephemeral"},"max_tokens":16000,"messages":%M,"model":"claude-sonnet-5","output_config":{"effort":"low"},"stream":true,"thinking":{"display":"summarized","type":"adaptive"}})",
         {}},
        {"haiku has neither thinking nor effort",
         "claude-haiku-4-5",
         false,
         Effort::high,
         false,
         true,
         false,
         R"({"cache_control":{"type":"ephemeral"},"context_management":%C,"max_tokens":16000,"messages":%M,"model":"claude-haiku-4-5"})",
         {"context-management-2025-06-27"}},
        {"local model gets the reduced body",
         "local:llama3.2",
         true,
         Effort::max,
         true,
         true,
         true,
         R"({"max_tokens":16000,"messages":%M,"model":"llama3.2","stream":true,"system":[{"text":"Be brief.","type":"text"}],"tools":[%T]})",
         {}},
        {"local model without extras",
         "local:qwen3",
         false,
         Effort::max,
         true,
         true,
         false,
         R"({"max_tokens":16000,"messages":%M,"model":"qwen3"})",
         {}},
        {"provider prefix is not sent",
         "openrouter:meta-llama/llama-3.3-70b-instruct:free",
         false,
         Effort::medium,
         true,
         false,
         false,
         R"({"cache_control":{"type":"ephemeral"},"max_tokens":16000,"messages":%M,"model":"meta-llama/llama-3.3-70b-instruct:free"})",
         {}},
        {"effort on an unlisted messages model",
         "claude-nova-7",
         false,
         Effort::medium,
         true,
         false,
         false,
         R"({"cache_control":{"type":"ephemeral"},"max_tokens":16000,"messages":%M,"model":"claude-nova-7","output_config":{"effort":"medium"},"thinking":{"display":"summarized","type":"adaptive"}})",
         {}},
    };
    for (const Case &c : cases) {
        // Adds the row's name to a failure message; without it a mismatch in the loop would not
        // tell which row it came from.
        SCOPED_TRACE(c.name);
        MessagesRequest request = makeRequest(c.model);
        request.stream = c.stream;
        request.effort = c.effort;
        request.useFallbacks = c.fallbacks;
        // Rows without the flag leave the optional empty, which is how a request says that no
        // rules are to be sent.
        if (c.contextManagement)
            request.contextManagement = MessagesRequest::defaultContextManagement();
        if (c.withSystemAndTools) {
            request.system = "Be brief.";
            request.tools = {tool};
        }
        // A copy, because the row is const and the marks are replaced in place.
        std::string expected = c.expectedBody;
        // Replaces the first occurrence and does nothing when the mark is absent, so the three
        // calls below can run for rows that lack a mark. The first row, for example, has %M but
        // neither %C nor %T.
        auto replace = [&expected](const std::string &mark, const std::string &with) {
            if (const size_t at = expected.find(mark); at != std::string::npos)
                expected.replace(at, mark.size(), with);
        };
        replace("%M", kMessages);
        replace("%C", MessagesRequest::defaultContextManagement().jsonString());
        replace("%T", tool.jsonString());
        // Compares text and not values, so a member that should have been left out fails here just
        // like a wrong one.
        EXPECT_EQ(request.body().jsonString(), expected);
        // Vector equality also fixes the order: the fallback beta comes before the
        // context-management one when both are announced.
        EXPECT_EQ(request.betas(), c.expectedBetas);
    }
}

TEST(MessagesRequest, OmitsEmptySystemToolsAndFalseStream)
{
    // The model here takes effort and fallbacks, as the table above shows, so their absence below
    // comes from the request's defaults and not from the model.
    MessagesRequest request = makeRequest("claude-opus-5");
    const std::set<std::string> present = keys(request.body());
    EXPECT_FALSE(present.count("system"));
    EXPECT_FALSE(present.count("tools"));
    EXPECT_FALSE(present.count("stream"));
    EXPECT_FALSE(present.count("output_config")); // effort nil on a model with effort
    EXPECT_FALSE(present.count("fallbacks"));
    EXPECT_FALSE(present.count("context_management"));
}

TEST(MessagesRequest, DefaultContextManagementClearsOldToolUses)
{
    // Written out in full so that a changed threshold, count or tool name shows up here; the table
    // above takes this value from the function itself and would not notice.
    EXPECT_EQ(
        MessagesRequest::defaultContextManagement().jsonString(),
        R"({"edits":[{"clear_at_least":{"type":"input_tokens","value":20000},"exclude_tools":["remember","recall"],"keep":{"type":"tool_uses","value":8},"trigger":{"type":"input_tokens","value":80000},"type":"clear_tool_uses_20250919"}]})");
    // Compares addresses, not contents: two calls must hand out the same object, not two equal
    // copies.
    EXPECT_EQ(&MessagesRequest::defaultContextManagement(),
              &MessagesRequest::defaultContextManagement());
}

TEST(MessagesRequest, CustomContextManagementIsSentUnchanged)
{
    MessagesRequest request = makeRequest("claude-sonnet-5");
    // An empty list of edits is still a value that was set. It must be sent as it is and must not
    // be taken for absent rules or replaced by the default.
    request.contextManagement = JSONValue::object({{"edits", JSONValue::Array{}}});
    EXPECT_EQ(*request.body().find("context_management"), *request.contextManagement);
    // The beta follows from the presence of rules, whatever they contain.
    EXPECT_EQ(request.betas(), (std::vector<std::string>{"context-management-2025-06-27"}));
}

TEST(MessagesRequest, BodyTextIsTheBodyValueWritten)
{
    // Every kind of block, with the strings that need escaping or repair, on every shape of
    // body; the text written straight from the request must be the value's text to the byte.
    const JSONValue citation =
        JSONValue::object({{"url", "https://a.example/x"}, {"cited_text", "quote \"q\""}});
    // The lone \xC3 starts a two-byte UTF-8 sequence that is never completed, so both writers must
    // repair it alike. The tool input gives its keys out of order (z, a, m) and includes a
    // negative zero, a large double, a null and an empty key. Citations appear filled, empty and
    // left out, and one raw block is not an object at all.
    const std::vector<MessageParam> conversation = {
        {Role::user,
         {ContentBlock::text("Hi / \"there\"\n\t\x01 — ✓ \xC3"),
          ContentBlock::image("iVBORw0KGgo+/AAAA==", "image/png")}},
        {Role::assistant,
         {ContentBlock::thinking("Let me think\\", "sig/+=="),
          ContentBlock::redactedThinking("xyz"),
          ContentBlock::text("Cited.", JSONValue::Array{citation}),
          ContentBlock::text("No citations.", JSONValue::Array{}),
          ContentBlock::toolUse("toolu_1", "computer",
                                JSONValue::object({{"z", 1.5},
                                                   {"a", JSONValue::array({1e16, -0.0, nullptr})},
                                                   {"m", JSONValue::object({{"", true}})}}),
                                "computer"),
          ContentBlock::toolUse("toolu_2", "recall", JSONValue::Object{}),
          ContentBlock::raw(JSONValue::object({{"type", "server_tool_use"},
                                               {"input", JSONValue::object({{"q", "ü"}})},
                                               {"id", "srv_1"}})),
          ContentBlock::raw(JSONValue("not an object"))}},
        {Role::user,
         {ContentBlock::toolResult("toolu_1",
                                   {ToolResultContent::makeText("done"),
                                    ToolResultContent::makeImage("/9j/4AAQ", "image/jpeg")},
                                   false, "computer"),
          ContentBlock::toolResult("toolu_2", {}, true)}},
    };
    const JSONValue tool =
        JSONValue::object({{"name", "remember"}, {"input_schema", JSONValue::schema({}, {})}});
    // Covers the different body shapes: models with and without thinking, effort or fallbacks, a
    // local model, a prefixed provider model and an unlisted one.
    for (const char *model :
         {"claude-opus-5", "claude-sonnet-5", "claude-haiku-4-5", "local:llama3.2",
          "openrouter:meta-llama/llama-3.3-70b-instruct:free", "claude-nova-7"}) {
        // The four bits of flags run through all 16 combinations for a model. For example, flags 5
        // (4 + 1) sets streaming, system, tools and effort with a limit of 16000, but no fallbacks
        // and no context rules.
        for (int flags = 0; flags < 16; ++flags) {
            SCOPED_TRACE(std::string(model) + " flags " + std::to_string(flags));
            MessagesRequest request;
            request.model = model;
            // Even values of flags take 2^53 + 1, the first whole number a double cannot hold. A
            // writer that went through a double would end in 992 instead of 993.
            request.maxTokens = flags % 2 ? 16000 : 9'007'199'254'740'993;
            request.messages = conversation;
            request.stream = flags & 1;
            request.useFallbacks = flags & 2;
            if (flags & 4) {
                request.system = "Be brief.";
                // The same tool twice, so the separator between array elements is written as well.
                request.tools = {tool, tool};
                request.effort = Effort::xhigh;
            }
            if (flags & 8)
                request.contextManagement = MessagesRequest::defaultContextManagement();
            EXPECT_EQ(request.bodyJSON(), request.body().jsonString());
        }
    }

    // A number that cannot be written spoils the whole body alike.
    MessagesRequest broken = makeRequest("claude-opus-5");
    // The NaN sits deep inside the input of one tool call, after an ordinary message. JSON has no
    // form for it, and the result must be "null" for the whole body, not for that one member.
    broken.messages.push_back(
        {Role::assistant,
         {ContentBlock::toolUse(
             "t", "n", JSONValue::object({{"x", std::numeric_limits<double>::quiet_NaN()}}))}});
    EXPECT_EQ(broken.body().jsonString(), "null");
    EXPECT_EQ(broken.bodyJSON(), "null");
}
