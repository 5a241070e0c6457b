/*
 * Checks the request half of the chat-completions translation and the reading of refusals and
 * error bodies, by comparing whole results with expected values. The body tests run in the order a
 * caller would: a request gives default options through its provider, and request, provider and
 * options together give the body. The message and tool tests call those stages directly, so a
 * failure there points at one stage. The last two tests start from a provider's answer: the
 * wording of a refusal decides which option is given up next, and a failed body becomes a provider
 * error. The tests share no mutable state and send nothing over a network.
 */
#include "OndrixCore/Anthropic/OpenAICompat.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ondrix {
namespace {

using OpenAICompat::Options;

// The model carries its provider prefix, as in "openai:gpt-5", while the expected bodies hold only
// the wire id "gpt-5". Leaving out the effort gives an empty optional, which is how a test asks
// for a request without reasoning effort.
MessagesRequest requestFor(const std::string &model, std::optional<Effort> effort = {})
{
    MessagesRequest request;
    request.model = model;
    request.maxTokens = 1024;
    request.effort = effort;
    request.messages = {{Role::user, {ContentBlock::text("hi")}}};
    return request;
}

// Expected values are compared as parsed JSON, so line breaks and spacing in the raw strings don't
// matter. The expected texts don't keep one key order either: "stream" follows "messages" in one
// body and precedes it in another.
JSONValue parse(const std::string &text)
{
    return JSONValue::parse(text);
}

TEST(OpenAICompatBody, OptionsFollowTheProvider)
{
    // Options and body are built from equal requests. The effort max arrives as "high", and the
    // limit of 1024 goes under the key that the options name, here max_completion_tokens.
    const JSONValue openAI = OpenAICompat::body(
        requestFor("openai:gpt-5", Effort::max), Provider::openAI(),
        OpenAICompat::defaultOptions(requestFor("openai:gpt-5", Effort::max), Provider::openAI()));
    EXPECT_EQ(openAI, parse(R"({"model":"gpt-5","messages":[{"role":"user","content":"hi"}],
        "stream":true,"stream_options":{"include_usage":true},"max_completion_tokens":1024,
        "reasoning_effort":"high"})"));

    const MessagesRequest xai = requestFor("xai:grok-4", Effort::max);
    const JSONValue xaiBody = OpenAICompat::body(
        xai, Provider::xai(), OpenAICompat::defaultOptions(xai, Provider::xai()));
    // A null pointer from find() means the key is absent, which is stricter than a null value:
    // this provider must not be sent the effort at all, although the request has one.
    EXPECT_EQ(xaiBody.find("reasoning_effort"), nullptr);
    EXPECT_EQ(xaiBody.find("max_completion_tokens"), nullptr);
    EXPECT_EQ(xaiBody.integer("max_tokens"), 1024);
}

TEST(OpenAICompatBody, EffortLevelsMapToThreeValues)
{
    const std::pair<Effort, std::string> cases[] = {{Effort::low, "low"},
                                                    {Effort::medium, "medium"},
                                                    {Effort::high, "high"},
                                                    {Effort::xhigh, "high"},
                                                    {Effort::max, "high"}};
    for (const auto &[effort, wire] : cases) {
        const Options options =
            OpenAICompat::defaultOptions(requestFor("openai:gpt-5", effort), Provider::openAI());
        EXPECT_EQ(options.reasoningEffort, wire);
    }
    // Without an effort in the request the option stays empty even for a provider that takes one;
    // the token key and the usage flag don't depend on it.
    EXPECT_EQ(OpenAICompat::defaultOptions(requestFor("openai:gpt-5"), Provider::openAI()),
              (Options{"max_completion_tokens", std::nullopt, true}));
}

TEST(OpenAICompatBody, OmitsDisabledOptionsAndToolsThatAllDisappear)
{
    MessagesRequest request = requestFor("gemini:gemini-2.5-flash");
    // Both definitions are typed server tools, so none translates. Comparing the whole body then
    // proves that "tools" is left out rather than sent as an empty array, and that the request's
    // maxTokens is not sent when the options name no token key.
    request.tools = {parse(R"({"type":"web_search_20260209","name":"web_search"})"),
                     parse(R"({"type":"computer_20250124","name":"computer"})")};
    request.system = "be brief";
    const JSONValue body =
        OpenAICompat::body(request, Provider::gemini(), Options{std::nullopt, std::nullopt, false});
    EXPECT_EQ(body, parse(R"({"model":"gemini-2.5-flash","stream":true,"messages":[
        {"role":"system","content":"be brief"},{"role":"user","content":"hi"}]})"));
}

TEST(OpenAICompatMessages, UserTextsJoinAndImagesMakeAnArray)
{
    // Without an image the content is one plain string, with a blank line between the texts of
    // separate blocks.
    const auto two = OpenAICompat::messages(
        "", {{Role::user, {ContentBlock::text("a"), ContentBlock::text("b")}}}, true);
    EXPECT_EQ(JSONValue(JSONValue::Array(two.begin(), two.end())),
              parse(R"([{"role":"user","content":"a\n\nb"}])"));

    // One image switches the content to an array of parts. The block order is kept and the two
    // texts stay separate parts, so the image keeps its place between them.
    const MessageParam withImage{Role::user,
                                 {ContentBlock::text("a"), ContentBlock::image("QUJD", "image/png"),
                                  ContentBlock::text("b")}};
    const auto three = OpenAICompat::messages("", {withImage}, true);
    EXPECT_EQ(JSONValue(JSONValue::Array(three.begin(), three.end())),
              parse(R"([{"role":"user","content":[{"type":"text","text":"a"},
                {"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}},
                {"type":"text","text":"b"}]}])"));

    // With images unsupported, a placeholder text takes the image's position and the content is a
    // single joined string again.
    const auto noImages = OpenAICompat::messages("", {withImage}, false);
    EXPECT_EQ(JSONValue(JSONValue::Array(noImages.begin(), noImages.end())),
              parse(R"([{"role":"user","content":
                "a\n\n[image omitted: this model can't view images]\n\nb"}])"));
}

TEST(OpenAICompatMessages, ToolResultsComeFirstThenTheirImagesThenTheUserText)
{
    // The user's text stands before the tool result here but must come out last, because the chat
    // protocol expects tool messages directly after the assistant message that made the calls. The
    // result's own texts join with a single line break, not the blank line used for user texts,
    // and the image count is appended as a last line.
    const MessageParam message{
        Role::user,
        {ContentBlock::text("thanks"),
         ContentBlock::toolResult("call_1", {ToolResultContent::makeText("x"),
                                             ToolResultContent::makeText("y"),
                                             ToolResultContent::makeImage("SU1H", "image/jpeg")})}};
    const auto out = OpenAICompat::messages("", {message}, true);
    EXPECT_EQ(JSONValue(JSONValue::Array(out.begin(), out.end())), parse(R"([
        {"role":"tool","tool_call_id":"call_1",
         "content":"x\ny\n[1 image(s) attached in the next message]"},
        {"role":"user","content":[{"type":"text","text":"Images returned by the tool calls above:"},
            {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,SU1H"}}]},
        {"role":"user","content":"thanks"}])"));
}

TEST(OpenAICompatMessages, ToolResultTexts)
{
    struct Case
    {
        ContentBlock block;
        bool supportsImages;
        std::string content;
    };
    // An empty result gives "(no output)", but an empty failed one gives just the "Error: "
    // prefix. An image alone still produces text, so the tool message's content is not empty.
    const Case cases[] = {
        {ContentBlock::toolResult("t", {}), true, "(no output)"},
        {ContentBlock::toolResult("t", {}, true), true, "Error: "},
        {ContentBlock::toolResult("t", {ToolResultContent::makeText("bad")}, true), true,
         "Error: bad"},
        {ContentBlock::toolResult("t", {ToolResultContent::makeImage("A", "image/png")}), true,
         "[1 image(s) attached in the next message]"},
        {ContentBlock::toolResult("t", {ToolResultContent::makeText("x"),
                                        ToolResultContent::makeImage("A", "image/png")}),
         false, "x\n[image omitted: this model can't view images]"},
    };
    for (const Case &c : cases) {
        const auto out = OpenAICompat::messages("", {{Role::user, {c.block}}}, c.supportsImages);
        // Ends the test here on an empty vector, since calling front() on one is undefined
        // behaviour.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front().string("content"), c.content);
        // Without image support no image message follows.
        if (!c.supportsImages) {
            EXPECT_EQ(out.size(), 1u);
        }
    }
}

TEST(OpenAICompatMessages, AssistantTextAndToolCalls)
{
    // The thinking block leaves no trace in the output. With calls but no text the content is
    // null, and the arguments are sent as a string of serialized JSON, not as an object.
    const auto onlyCalls = OpenAICompat::messages(
        "",
        {{Role::assistant,
          {ContentBlock::thinking("hmm", "sig"),
           ContentBlock::toolUse("call_1", "bash", parse(R"({"command":"ls"})"), "computer")}}},
        true);
    EXPECT_EQ(onlyCalls.front(), parse(R"({"role":"assistant","content":null,"tool_calls":[
        {"id":"call_1","type":"function",
         "function":{"name":"bash","arguments":"{\"command\":\"ls\"}"}}]})"));

    // When neither text nor calls remain, the content is an empty string instead of null, so the
    // message still carries content.
    const auto nothing = OpenAICompat::messages(
        "", {{Role::assistant, {ContentBlock::thinking("hmm", "sig")}}}, true);
    EXPECT_EQ(nothing.front(), parse(R"({"role":"assistant","content":""})"));

    // Assistant texts are joined with nothing between them, unlike user texts: "Hello" and "
    // world" bring their own space.
    const auto texts = OpenAICompat::messages(
        "", {{Role::assistant, {ContentBlock::text("Hello"), ContentBlock::text(" world")}}}, true);
    EXPECT_EQ(texts.front(), parse(R"({"role":"assistant","content":"Hello world"})"));
}

TEST(OpenAICompatTools, TranslatesPlainAndShellToolsAndDropsServerTools)
{
    const std::string longDescription(3000, 'd');
    // Four of these eight survive, in order: the shell, the editor, "remember" and "no_schema".
    // The web search is dropped as a server tool; the nameless definition, the empty object and
    // the bare number are dropped without an error.
    const std::vector<JSONValue> definitions = {
        parse(R"({"type":"web_search_20260209","name":"web_search","max_uses":5})"),
        parse(R"({"type":"bash_20250124","name":"bash"})"),
        parse(R"({"type":"text_editor_20250728","name":"str_replace_based_edit_tool"})"),
        JSONValue::object({{"name", "remember"},
                           {"description", longDescription},
                           {"input_schema", parse(R"({"type":"object","properties":{}})")}}),
        parse(R"({"name":"no_schema"})"),
        parse(R"({"description":"nameless"})"),
        parse(R"({})"),
        parse(R"(5)"),
    };
    const auto tools = OpenAICompat::tools(definitions);
    // Must stop the test on a wrong count, because the checks below index up to tools[3].
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0],
              OpenAICompat::function("bash",
                                     "Run a shell command in a persistent terminal "
                                     "session on the user's computer. Returns stdout/stderr.",
                                     OpenAICompat::bashSchema()));
    EXPECT_EQ(tools[1].find("function")->string("name"), "str_replace_based_edit_tool");
    EXPECT_EQ(*tools[1].find("function")->find("parameters"), OpenAICompat::editorSchema());
    EXPECT_EQ(tools[2].find("function")->string("description"), std::string(1024, 'd'));
    // A missing input schema becomes an object schema with no properties, and a missing
    // description becomes an empty string.
    EXPECT_EQ(*tools[3].find("function")->find("parameters"),
              parse(R"({"type":"object","properties":{},"required":[]})"));
    EXPECT_EQ(tools[3].find("function")->string("description"), "");
}

TEST(OpenAICompatTools, SchemasOfTheShellAndEditor)
{
    EXPECT_EQ(OpenAICompat::bashSchema(), parse(R"({"type":"object","required":[],"properties":{
        "command":{"type":"string","description":
            "The shell command to run (zsh, in the coding workspace; no interactive input)."},
        "restart":{"type":"boolean","description":
            "Set true to restart the shell instead of running a command."}}})"));
    const JSONValue &editor = OpenAICompat::editorSchema();
    EXPECT_EQ(*editor.find("required"), parse(R"(["command","path"])"));
    EXPECT_EQ(editor.find("properties")->objectPointer()->size(), 8u);
    EXPECT_EQ(*editor.find("properties")->find("view_range"),
              parse(R"({"type":"array","items":{"type":"integer"},
                "description":"Optional [start, end] lines for view (end -1 = to the end)."})"));
    EXPECT_EQ(*editor.find("properties")->find("command")->find("enum"),
              parse(R"(["view","create","str_replace","insert"])"));
}

TEST(OpenAICompatRelaxed, GivesUpOneSettingAtATime)
{
    const Options full{"max_completion_tokens", "high", true};
    struct Case
    {
        Options options;
        std::string message;
        std::optional<Options> expected;
    };
    // Each non-empty expectation differs from its input in one setting, so repeated relaxing comes
    // to an end. A named setting goes first: max_completion_tokens falls back to max_tokens,
    // unless the message rejects both. A general refusal gives up the effort, then usage, then the
    // token limit: "Unknown field" turns {max_completion_tokens, high, true} into the same options
    // without "high". An unrelated message, such as one about the key, gives nullopt even with
    // settings left.
    const Case cases[] = {
        {full, "Unsupported parameter: max_completion_tokens", Options{"max_tokens", "high", true}},
        {full, "reasoning_effort is not supported",
         Options{"max_completion_tokens", std::nullopt, true}},
        {full, "invalid api key", std::nullopt},
        {Options{"max_completion_tokens", std::nullopt, true},
         "Neither max_tokens nor max_completion_tokens works",
         Options{std::nullopt, std::nullopt, true}},
        {Options{"max_tokens", std::nullopt, true}, "Value too large",
         Options{std::nullopt, std::nullopt, true}},
        {Options{"max_tokens", std::nullopt, true}, "stream_options: not allowed",
         Options{"max_tokens", std::nullopt, false}},
        {full, "Unknown field", Options{"max_completion_tokens", std::nullopt, true}},
        {Options{"max_tokens", std::nullopt, true}, "extra inputs are not permitted",
         Options{"max_tokens", std::nullopt, false}},
        {Options{"max_tokens", std::nullopt, false}, "Unrecognized request argument",
         Options{std::nullopt, std::nullopt, false}},
        {Options{std::nullopt, std::nullopt, false}, "unsupported anything", std::nullopt},
        // A setting that is already gone cannot be given up again.
        {Options{"max_tokens", std::nullopt, false}, "stream_options unsupported",
         Options{std::nullopt, std::nullopt, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenAICompat::relaxed(c.options, c.message), c.expected) << c.message;
}

TEST(OpenAICompatParseError, ReadsTheShapesProvidersSend)
{
    struct Case
    {
        int64_t status;
        std::string body;
        std::string type;
        std::string message;
    };
    // The type comes from "type", or from a textual "status" or "code", and is "error" when there
    // is none. An empty message counts as missing, so status 400 gives "bad request" rather than
    // the raw JSON. Plain text is trimmed, and 800 characters are cut to 500.
    const Case cases[] = {
        {400, R"({"error":{"message":"bad thing","type":"invalid_request_error"}})",
         "invalid_request_error", "bad thing"},
        {400, R"([{"error":{"message":"from array","code":400,"status":"INVALID_ARGUMENT"}}])",
         "INVALID_ARGUMENT", "from array"},
        {401, R"({"error":{"message":"m","code":"invalid_api_key"}})", "invalid_api_key", "m"},
        {404, R"({"error":"plain string error"})", "error", "plain string error"},
        {422, R"({"message":"top level"})", "error", "top level"},
        {500, "  upstream failed \n", "error", "upstream failed"},
        {503, "", "error", "service unavailable"},
        {400, R"({"error":{"message":""}})", "error", "bad request"},
        {400, std::string(800, 'z'), "error", std::string(500, 'z')},
    };
    for (const Case &c : cases) {
        // Comparing whole errors checks the provider's display name, status, type and message at
        // once; the body is printed on failure to tell the cases apart.
        EXPECT_EQ(OpenAICompat::parseError(c.status, c.body, Provider::groq()),
                  AnthropicError::provider("Groq", c.status, c.type, c.message))
            << c.body;
    }
}

} // namespace
} // namespace ondrix
