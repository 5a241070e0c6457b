/*
 * Translates between the messages protocol and the chat completions protocol in both directions.
 * Going out, body() turns a request into chat messages and function definitions, shaped by
 * Options; after a refusal, parseError reads the answer and relaxed() offers a simpler set of
 * options to try. Coming back, a StreamTranslator is fed the chunks of one reply in order and
 * gives messages-protocol events; finishStream must follow the last chunk, as it closes the open
 * blocks and gives the stop reason. listModels works by itself. Apart from shared constant
 * schemas, the translator's members are the state kept between calls.
 */
#include "OndrixCore/Anthropic/OpenAICompat.h"

#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Foundation/HTTPTransport.h"
#include "OndrixCore/Foundation/KeyAddress.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixCore/Foundation/UUID.h"

#include <algorithm>
#include <initializer_list>
#include <span>

namespace ondrix::OpenAICompat {

namespace {

// Case-sensitive; relaxed() lowercases the message first, so the pieces it looks for have to be
// lower case.
bool contains(const std::string &text, std::string_view piece)
{
    return text.find(piece) != std::string::npos;
}

bool containsAny(const std::string &text, std::initializer_list<std::string_view> pieces)
{
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](std::string_view piece) { return contains(text, piece); });
}

// The "type" set here is what appendUserMessage later tests to decide whether a message is text
// alone.
JSONValue textPart(std::string text)
{
    return JSONValue::object({{"type", "text"}, {"text", std::move(text)}});
}

// Puts the separator between pieces and not after the last. Empty pieces keep their place: "a", ""
// and "b" joined by a newline give "a", a blank line and "b". No pieces give an empty string.
std::string joined(const std::vector<std::string> &pieces, std::string_view separator)
{
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result += separator;
        result += pieces[i];
    }
    return result;
}

// Takes the place of an image so that the model knows something was there. User images get it one
// by one; a tool result gets it once, however many images it had.
constexpr std::string_view kImageOmitted = "[image omitted: this model can't view images]";

// The tool message of one result; its images go to `toolImages` when the model can see them.
JSONValue toolMessage(const ContentBlock::ToolResult &result, bool supportsImages,
                      JSONValue::Array &toolImages)
{
    std::vector<std::string> texts;
    // Counted even when the model cannot see images, since the note below depends on it in both
    // cases.
    size_t imageCount = 0;
    for (const ToolResultContent &item : result.content) {
        if (item.kind == ToolResultContent::Kind::text) {
            texts.push_back(item.text);
        } else {
            ++imageCount;
            if (supportsImages)
                toolImages.push_back(dataURL(item.base64, item.mediaType));
        }
    }
    std::string text = joined(texts, "\n");
    // The content of a tool message is a single string, so images are mentioned here and travel
    // separately. Texts "a" and "b" with two visible images give "a", "b" and "[2 image(s)
    // attached in the next message]" on three lines.
    if (imageCount > 0) {
        if (!text.empty())
            text += "\n";
        if (supportsImages)
            text += "[" + std::to_string(imageCount) + " image(s) attached in the next message]";
        else
            text += kImageOmitted;
    }
    // The chat message built here has no error member, so the text has to carry the failure. As
    // the prefix comes first, an error without content reads "Error: " and not "(no output)".
    if (result.isError)
        text = "Error: " + text;
    return JSONValue::object({
        {"role", "tool"},
        {"tool_call_id", result.toolUseID},
        {"content", text.empty() ? std::string("(no output)") : text},
    });
}

// Splits one user message into as many as three groups: a tool message for each result, then one
// user message with the images of those results, then one with the remaining parts. Blocks [text,
// tool result] therefore come out as the tool message first and the text second. Other kinds of
// block are passed over.
void appendUserMessage(const MessageParam &message, bool supportsImages,
                       std::vector<JSONValue> &out)
{
    JSONValue::Array parts;
    JSONValue::Array toolImages;
    for (const ContentBlock &block : message.content) {
        if (const auto *text = block.as<ContentBlock::Text>()) {
            parts.push_back(textPart(text->text));
        } else if (const auto *image = block.as<ContentBlock::Image>()) {
            // Without image support the replacement is a text part, so such a message can still be
            // sent as a plain string below.
            parts.push_back(supportsImages ? dataURL(image->base64, image->mediaType)
                                           : textPart(std::string(kImageOmitted)));
        } else if (const auto *result = block.as<ContentBlock::ToolResult>()) {
            // Tool messages must follow the assistant message that asked for them directly.
            out.push_back(toolMessage(*result, supportsImages, toolImages));
        }
    }
    // Sent after the last tool message: a user message between two of them would separate the
    // later one from the assistant message it answers. The heading tells the model where the
    // images come from.
    if (!toolImages.empty()) {
        JSONValue::Array content{textPart("Images returned by the tool calls above:")};
        content.insert(content.end(), toolImages.begin(), toolImages.end());
        out.push_back(JSONValue::object({{"role", "user"}, {"content", std::move(content)}}));
    }
    // A message made up of tool results has nothing left to say; adding an empty user message
    // would give the model a turn without content.
    if (parts.empty())
        return;
    // Text alone goes out as one string, which is the simplest form of content; parts "a" and "b"
    // are joined with a blank line between them. With an image among the parts the array form is
    // needed.
    const bool allText = std::all_of(parts.begin(), parts.end(), [](const JSONValue &part) {
        return part.string("type") == "text";
    });
    if (allText) {
        std::vector<std::string> texts;
        for (const JSONValue &part : parts)
            texts.push_back(part.string("text").value_or(""));
        out.push_back(JSONValue::object({{"role", "user"}, {"content", joined(texts, "\n\n")}}));
    } else {
        out.push_back(JSONValue::object({{"role", "user"}, {"content", std::move(parts)}}));
    }
}

// Gathers the whole message into one chat message, with text in "content" and calls in
// "tool_calls". Text blocks are joined without a separator, unlike those of a user message.
// Thinking and raw blocks match neither branch and are left out.
void appendAssistantMessage(const MessageParam &message, std::vector<JSONValue> &out)
{
    std::string text;
    JSONValue::Array calls;
    for (const ContentBlock &block : message.content) {
        if (const auto *piece = block.as<ContentBlock::Text>()) {
            text += piece->text;
        } else if (const auto *call = block.as<ContentBlock::ToolUse>()) {
            // Chat completions carries the arguments as JSON text inside a string, so the input
            // object is written out here and not nested. The id must be the one that the matching
            // tool message repeats in "tool_call_id".
            calls.push_back(JSONValue::object({
                {"id", call->id},
                {"type", "function"},
                {"function", JSONValue::object({{"name", call->name},
                                                {"arguments", call->input.jsonString(false)}})},
            }));
        }
    }
    JSONValue result = JSONValue::object({{"role", "assistant"}});
    // Three cases: text is sent as it is, a message with calls and no text gets null, and one with
    // neither gets an empty string.
    if (!text.empty())
        result.set("content", text);
    else if (calls.empty())
        result.set("content", ""); // a message with nothing to say still has content
    else
        result.set("content", nullptr);
    if (!calls.empty())
        result.set("tool_calls", std::move(calls));
    out.push_back(std::move(result));
}

// An event object with the type and index given.
// The translator builds an event for every chunk of a reply: objects are filled member by
// member, in key order, moving each value in (object() would copy them).
JSONValue indexedEvent(const char *type, int64_t index)
{
    JSONValue::Object object;
    // The hint at the end fits because "index" sorts before "type"; a member added later belongs
    // at its sorted place.
    object.emplace_hint(object.end(), "index", JSONValue(index));
    object.emplace_hint(object.end(), "type", JSONValue(type));
    return JSONValue(std::move(object));
}

// {"type": "content_block_delta", "index": index, "delta": {"type": type, key: text}}
JSONValue deltaEvent(int64_t index, const char *type, const char *key, std::string text)
{
    JSONValue::Object delta;
    // The key is a parameter, so its place relative to "type" is not fixed here and no hint is
    // given.
    delta.emplace(key, JSONValue(std::move(text)));
    delta.emplace("type", JSONValue(type));
    JSONValue::Object event;
    event.emplace_hint(event.end(), "delta", JSONValue(std::move(delta)));
    event.emplace_hint(event.end(), "index", JSONValue(index));
    event.emplace_hint(event.end(), "type", JSONValue("content_block_delta"));
    return JSONValue(std::move(event));
}

} // namespace

// The options for the first attempt: all that the provider is known to take. When it refuses one
// of them, relaxed() derives the next attempt from these.
Options defaultOptions(const MessagesRequest &request, const Provider &provider)
{
    Options options;
    options.tokenParameter = provider.tokenParameter;
    // Both are needed: a provider that knows the parameter and a request that sets an effort.
    // Otherwise the member is left out and the provider's own default applies.
    if (provider.supportsReasoningEffort && request.effort) {
        switch (*request.effort) {
        case Effort::low:
            options.reasoningEffort = "low";
            break;
        case Effort::medium:
            options.reasoningEffort = "medium";
            break;
        // The upper levels share one value, so a request with xhigh or max goes out as "high".
        case Effort::high:
        case Effort::xhigh:
        case Effort::max:
            options.reasoningEffort = "high";
            break;
        }
    }
    options.includeUsage = true;
    return options;
}

// Always asks for a stream, whatever request.stream says, since the reply is meant for
// StreamTranslator. Optional members are left out entirely when unset, because a provider may
// refuse a parameter it does not know.
JSONValue body(const MessagesRequest &request, [[maybe_unused]] const Provider &provider,
               const Options &options)
{
    // Images are always passed on from here; the text that replaces them comes into play for
    // callers of messages() that pass false.
    const std::vector<JSONValue> chat = messages(request.system, request.messages, true);
    JSONValue result = JSONValue::object({
        {"model", ModelCatalog::info(request.model).wireModelID()},
        {"messages", JSONValue::Array(chat.begin(), chat.end())},
        {"stream", true},
    });
    if (options.includeUsage)
        result.set("stream_options", JSONValue::object({{"include_usage", true}}));
    // The option holds the name of the member, not the limit. With "max_completion_tokens" and a
    // limit of 16000 the body gets "max_completion_tokens": 16000; without a name no limit is
    // sent.
    if (options.tokenParameter)
        result.set(*options.tokenParameter, request.maxTokens);
    if (options.reasoningEffort)
        result.set("reasoning_effort", *options.reasoningEffort);
    const std::vector<JSONValue> definitions = tools(request.tools);
    // Tested after the translation, since a request whose tools all run on the messages provider's
    // servers ends up with none.
    if (!definitions.empty())
        result.set("tools", JSONValue::Array(definitions.begin(), definitions.end()));
    return result;
}

// The result does not match the conversation one to one: a user message may give several chat
// messages or none, an assistant message gives exactly one. The system text becomes the first
// message.
std::vector<JSONValue> messages(const std::string &system,
                                const std::vector<MessageParam> &conversation, bool supportsImages)
{
    std::vector<JSONValue> out;
    if (!system.empty())
        out.push_back(JSONValue::object({{"role", "system"}, {"content", system}}));
    for (const MessageParam &message : conversation) {
        if (message.role == Role::user)
            appendUserMessage(message, supportsImages, out);
        else
            appendAssistantMessage(message, out);
    }
    return out;
}

// Keeps the order of the definitions but may return fewer. A string "type" marks a tool that the
// messages protocol defines itself; two families of those are rewritten as functions with a schema
// of their own, and untyped definitions are converted from their own members.
std::vector<JSONValue> tools(const std::vector<JSONValue> &definitions)
{
    std::vector<JSONValue> out;
    for (const JSONValue &definition : definitions) {
        if (const std::optional<std::string> type = definition.string("type")) {
            // Matches the start of the type, so the rest of it, which varies by version, does not
            // matter.
            if (type->rfind("bash_", 0) == 0)
                out.push_back(function("bash",
                                       "Run a shell command in a persistent terminal session on "
                                       "the user's computer. Returns stdout/stderr.",
                                       bashSchema()));
            else if (type->rfind("text_editor_", 0) == 0)
                out.push_back(function("str_replace_based_edit_tool",
                                       "View, create and edit text files.", editorSchema()));
            // Every other typed tool runs on the messages provider's servers only.
            continue;
        }
        const JSONValue::Object *object = definition.objectPointer();
        const std::optional<std::string> name = definition.string("name");
        // Without a name the model could not call the function, so the entry is skipped.
        if (!object || object->empty() || !name)
            continue;
        // A definition without a schema gets one without properties, so "parameters" is present in
        // either case.
        const JSONValue *schema = definition.find("input_schema");
        out.push_back(function(*name, definition.string("description").value_or(""),
                               schema ? *schema : JSONValue::schema({}, {})));
    }
    return out;
}

// Wraps a tool in the form chat completions expects. The description goes through graphemePrefix
// with a limit of 1024; the name and the parameters are sent as given.
JSONValue function(const std::string &name, const std::string &description,
                   const JSONValue &parameters)
{
    return JSONValue::object({
        {"type", "function"},
        {"function", JSONValue::object({
                         {"name", name},
                         {"description", graphemePrefix(description, 1024)},
                         {"parameters", parameters},
                     })},
    });
}

// Expects data that is already base64 and puts it in unchanged: "AAAA" with "image/png" gives
// "data:image/png;base64,AAAA".
JSONValue dataURL(const std::string &base64, const std::string &mediaType)
{
    return JSONValue::object({
        {"type", "image_url"},
        {"image_url", JSONValue::object({{"url", "data:" + mediaType + ";base64," + base64}})},
    });
}

// Built on the first call and then shared by reference; the initialisation of a local static is
// thread-safe.
const JSONValue &bashSchema()
{
    static const JSONValue schema = JSONValue::schema(
        {
            {"command",
             JSONValue::prop("string", "The shell command to run (zsh, in the coding workspace; "
                                       "no interactive input).")},
            {"restart",
             JSONValue::prop("boolean", "Set true to restart the shell instead of running a "
                                        "command.")},
        },
        {});
    return schema;
}

const JSONValue &editorSchema()
{
    // The lambda runs once, to fill the static. It is needed because "enum" and "items" have to be
    // set on two of the properties before the whole is put together.
    static const JSONValue schema = [] {
        JSONValue command = JSONValue::prop("string", "view a file/directory, create a file, "
                                                      "replace one exact snippet, or insert "
                                                      "text after a line.");
        command.set("enum", JSONValue::array({"view", "create", "str_replace", "insert"}));
        JSONValue viewRange =
            JSONValue::prop("array", "Optional [start, end] lines for view (end -1 = to the end).");
        viewRange.set("items", JSONValue::object({{"type", "integer"}}));
        // Just the command and the path are required, because the other members depend on the
        // command: old_str, for example, has no meaning for view.
        return JSONValue::object({
            {"type", "object"},
            {"required", JSONValue::array({"command", "path"})},
            {"properties",
             JSONValue::object({
                 {"command", command},
                 {"path", JSONValue::prop("string", "File or directory path (relative paths are "
                                                    "inside the coding workspace).")},
                 {"file_text", JSONValue::prop("string", "Full file contents for create.")},
                 {"old_str", JSONValue::prop("string", "Exact text to replace (must match once) "
                                                       "for str_replace.")},
                 {"new_str", JSONValue::prop("string", "Replacement text for str_replace.")},
                 {"insert_line", JSONValue::prop("integer", "Line number after which to insert "
                                                            "(0 = top) for insert.")},
                 {"insert_text", JSONValue::prop("string", "Text to insert for insert.")},
                 {"view_range", viewRange},
             })},
        });
    }();
    return schema;
}

// Makes one change per call, so the caller can retry after each refusal and lose as little as
// possible. Each result has an option fewer or moves on to the older token parameter, so retries
// that feed the result back in end after four changes at most. An empty result means that changing
// the options will not help.
std::optional<Options> relaxed(const Options &options, const std::string &errorMessage)
{
    const std::string message = lowercased(errorMessage);
    Options result = options;
    // Looks at options that are still set; one already dropped cannot be blamed again, and the
    // search moves on to the next.
    if (options.reasoningEffort && contains(message, "reasoning")) {
        result.reasoningEffort.reset();
        return result;
    }
    // "Unknown parameter: max_completion_tokens", for example, names the newer parameter alone, so
    // the next attempt uses "max_tokens". A complaint about that one then removes the limit.
    if (options.tokenParameter &&
        (contains(message, *options.tokenParameter) ||
         containsAny(message, {"max_tokens", "max_completion_tokens", "too large"}))) {
        // The newer parameter may be unknown to the provider while the older one works; when
        // the older one is refused too, send no limit at all.
        if (*options.tokenParameter == "max_completion_tokens" && !contains(message, "max_tokens"))
            result.tokenParameter = "max_tokens";
        else
            result.tokenParameter.reset();
        return result;
    }
    if (options.includeUsage && containsAny(message, {"stream_options", "include_usage"})) {
        result.includeUsage = false;
        return result;
    }
    // The message complains about a parameter but none of the tests above recognised which one.
    // The options go one at a time: reasoning effort first, then usage reporting, and the token
    // limit last.
    if (containsAny(message, {"unsupported", "unrecognized", "unknown", "extra"})) {
        if (result.reasoningEffort) {
            result.reasoningEffort.reset();
            return result;
        }
        if (result.includeUsage) {
            result.includeUsage = false;
            return result;
        }
        if (result.tokenParameter) {
            result.tokenParameter.reset();
            return result;
        }
    }
    return std::nullopt;
}

// Turns a refusal into one error value, whatever shape its body has. It does not fail on an
// unreadable body: the text itself then becomes the message and the type stays "error".
AnthropicError parseError(int64_t status, std::string_view body, const Provider &provider)
{
    const std::string trimmedBody = trimmingWhitespaceAndNewlines(body);
    std::string message;
    std::string type = "error";
    std::optional<JSONValue> parsed;
    // A body that is not JSON, such as a proxy's HTML page, leaves parsed empty.
    try {
        parsed = JSONValue::parse(body);
    } catch (const JSONError &) {
    }
    if (!parsed) {
        message = trimmedBody;
    } else {
        // Usually the error is a member of the top object. Some answers wrap that object in an
        // array, in which case the first element is searched.
        const JSONValue *error = parsed->find("error");
        if (!error) {
            if (const JSONValue::Array *array = parsed->arrayPointer(); array && !array->empty())
                error = array->front().find("error");
        }
        // From the most specific to the least: the message inside the error, the error itself when
        // it is a string, a message at the top level, and finally the raw body.
        if (error && error->string("message"))
            message = *error->string("message");
        else if (error && error->stringValue())
            message = *error->stringValue();
        else if (parsed->string("message"))
            message = *parsed->string("message");
        else
            message = trimmedBody;
        if (error) {
            // Strings alone count. For {"code": 400, "status": "NOT_FOUND"} the numeric code is
            // passed over and the type becomes "NOT_FOUND".
            if (auto value = error->string("type"))
                type = *value;
            else if (auto code = error->string("code"))
                type = *code;
            else if (auto statusText = error->string("status"))
                type = *statusText;
        }
    }
    // Covers an empty body and an empty message, so the error still says something.
    if (message.empty())
        message = httpStatusText(status);
    return AnthropicError::provider(provider.name, status, type, graphemePrefix(message, 500));
}

// Throws on failure, unlike the calls for the local server: transport errors pass through, an
// answer outside 2xx becomes the error from parseError, and a 2xx body that is not JSON gives a
// JSONError.
std::vector<std::string> listModels(const Provider &provider, const URL &baseURL,
                                    const std::optional<std::string> &apiKey,
                                    HTTPTransport &transport, std::stop_token stop)
{
    HTTPRequest request;
    request.method = "GET";
    request.url = baseURL.appendingPathComponent("models");
    request.timeoutSeconds = 30;
    // An empty key counts as none, so no bare "Bearer " header is sent. The address is checked
    // before the request goes out, and a request without a key skips that check.
    if (apiKey && !apiKey->empty()) {
        // The caller resolves the address (naming what set it when it refuses); this holds the
        // same rule for any other caller.
        if (!mayCarryKey(baseURL))
            throw UnsafeKeyAddress(provider.name, baseURL);
        request.headers.emplace_back("authorization", "Bearer " + *apiKey);
    }
    const HTTPResponse response = transport.send(request, stop);
    const std::string text = decodeUTF8Lossy(response.body);
    // The status comes before parsing, because the body of a refusal need not be JSON and
    // parseError copes with that.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw parseError(response.statusCode, text, provider);
    const JSONValue parsed = JSONValue::parse(text);

    // Takes a list under "data", then one under "models", then a bare array. A member that holds
    // something other than an array is passed over, and when nothing fits the pointer stays null
    // and the result has no names.
    const JSONValue::Array *entries = nullptr;
    if (const JSONValue *data = parsed.find("data"); data && data->arrayPointer())
        entries = data->arrayPointer();
    else if (const JSONValue *models = parsed.find("models"); models && models->arrayPointer())
        entries = models->arrayPointer();
    else
        entries = parsed.arrayPointer();

    std::vector<std::string> names;
    if (entries) {
        for (const JSONValue &entry : *entries) {
            const JSONValue::Object *object = entry.objectPointer();
            if (!object || object->empty())
                continue;
            // The id is preferred because it is what a request has to name; "name" serves lists
            // that have no string id.
            std::optional<std::string> name = entry.string("id");
            if (!name)
                name = entry.string("name");
            if (!name)
                continue;
            // Seven is the length of "models/": "models/gemini-2.5-flash" becomes
            // "gemini-2.5-flash".
            if (name->rfind("models/", 0) == 0)
                name->erase(0, 7);
            names.push_back(std::move(*name));
        }
    }
    // The entries were collected in the provider's order and with models of all kinds; choosing
    // the chat models is left to the provider's rules.
    return Provider::chatModels(names);
}

// ---- StreamTranslator ------------------------------------------------------------------

StreamTranslator::StreamTranslator(std::string model) : m_model(std::move(model)) {}

// Puts message_start in front of everything else, exactly once per translator. The id of the first
// chunk is used, or a fixed text when it has none. The token counts are zero here, since the real
// ones are known at the end and follow in message_delta.
void StreamTranslator::ensureStarted(const std::optional<std::string> &id,
                                     std::vector<JSONValue> &into)
{
    if (m_started)
        return;
    m_started = true;
    into.push_back(JSONValue::object({
        {"type", "message_start"},
        {"message", JSONValue::object({
                        {"id", id.value_or("chatcmpl")},
                        {"type", "message"},
                        {"role", "assistant"},
                        {"model", m_model},
                        {"content", JSONValue::Array{}},
                        {"usage", JSONValue::object({{"input_tokens", 0}, {"output_tokens", 0}})},
                    })},
    }));
}

// Does nothing when no text block is open. The index also leaves m_openBlocks, otherwise
// finishStream would stop the block a second time; clearing m_textIndex makes later text open a
// new block.
void StreamTranslator::closeText(std::vector<JSONValue> &into)
{
    if (!m_textIndex)
        return;
    into.push_back(indexedEvent("content_block_stop", *m_textIndex));
    std::erase(m_openBlocks, *m_textIndex);
    m_textIndex.reset();
}

// Opens a block for a call seen for the first time. Open text is closed first, while earlier tool
// blocks stay open until finishStream, because pieces of several calls may arrive mixed. Text
// followed by two calls gives the blocks 0, 1 and 2.
void StreamTranslator::startTool(std::string_view callID, std::string_view name, int64_t key,
                                 std::vector<JSONValue> &into)
{
    closeText(into);
    const int64_t index = m_nextIndex++;
    // Maps the provider's number for the call to the block's index. The two differ as soon as text
    // comes first: call 0 may well be block 1.
    m_toolIndex[key] = index;
    m_openBlocks.push_back(index);
    std::string id(callID);
    // The tool result is matched to its call by this id, so a call without one gets a random id:
    // "call_" and the first 24 of the 32 hex digits of a UUID.
    if (id.empty()) {
        std::string random = UUID::random().string();
        std::erase(random, '-');
        id = "call_" + random.substr(0, 24);
    }
    // The input starts out empty; the arguments follow as input_json_delta events for the same
    // index.
    JSONValue event = indexedEvent("content_block_start", index);
    event.set("content_block", JSONValue::object({
                                   {"type", "tool_use"},
                                   {"id", id},
                                   {"name", std::string(name)},
                                   {"input", JSONValue::Object{}},
                               }));
    into.push_back(std::move(event));
}

namespace {

// A JSONValue read through the interface of JSONDocument::Value, so that one translation
// serves chunks of either kind.
class ValueView
{
public:
    // Keeps a pointer and copies nothing, so the JSONValue must outlive the view, the views found
    // in it and the strings read from it.
    explicit ValueView(const JSONValue &value) : m_value(&value) {}

    JSONValue::Kind kind() const { return m_value->kind(); }
    bool isNull() const { return m_value->isNull(); }
    std::optional<ValueView> find(std::string_view key) const
    {
        if (const JSONValue *member = m_value->find(key))
            return ValueView(*member);
        return std::nullopt;
    }
    std::optional<ValueView> at(size_t index) const
    {
        if (const JSONValue *element = m_value->at(static_cast<int64_t>(index)))
            return ValueView(*element);
        return std::nullopt;
    }
    // Zero for anything that is not an array, so a loop over the elements needs no test of its
    // own.
    size_t arraySize() const
    {
        const JSONValue::Array *array = m_value->arrayPointer();
        return array ? array->size() : 0;
    }
    std::optional<std::string_view> stringValue() const
    {
        if (const std::string *text = m_value->stringPointer())
            return std::string_view(*text);
        return std::nullopt;
    }
    std::optional<std::string_view> string(std::string_view key) const
    {
        const std::optional<ValueView> member = find(key);
        return member ? member->stringValue() : std::nullopt;
    }
    std::optional<int64_t> integer(std::string_view key) const { return m_value->integer(key); }
    // Fills one slot per key, in the order of the keys, and empties the slot of a missing member.
    // found must have at least as many slots as there are keys.
    void findEach(std::span<const std::string_view> keys,
                  std::span<std::optional<ValueView>> found) const
    {
        for (size_t i = 0; i < keys.size(); ++i)
            found[i] = find(keys[i]);
    }
    const JSONValue &value() const { return *m_value; }

private:
    const JSONValue *m_value;
};

} // namespace

std::vector<JSONValue> StreamTranslator::apply(const JSONValue &chunk)
{
    std::vector<JSONValue> events;
    applyChunk(ValueView(chunk), events, nullptr);
    return events;
}

std::vector<JSONValue> StreamTranslator::apply(const JSONDocument::Value &chunk)
{
    std::vector<JSONValue> events;
    applyChunk(chunk, events, nullptr);
    return events;
}

// Text pieces go straight to the sink while the chunk is read. What is left in events afterwards
// came later than the last text piece, so handing it over here keeps the order.
void StreamTranslator::apply(const JSONDocument::Value &chunk, Sink &sink)
{
    std::vector<JSONValue> events;
    applyChunk(chunk, events, &sink);
    for (JSONValue &event : events)
        sink.event(std::move(event));
}

// Translates one chunk for all three forms of apply. Without a sink everything is appended to
// events; with one, text bypasses the list. Within a chunk the order is message_start, text, then
// tool calls, and the finish reason is just remembered.
template <typename Value>
void StreamTranslator::applyChunk(const Value &chunk, std::vector<JSONValue> &events, Sink *sink)
{
    // Every chunk passes here: the members are read in one pass per object.
    static constexpr std::string_view kChunkKeys[] = {"id", "usage", "choices"};
    // The slots follow the order of kChunkKeys, and the names bound below rely on it: changing one
    // means changing the other.
    std::optional<Value> members[3];
    chunk.findEach(kChunkKeys, members);
    const auto &[idMember, usage, choices] = members;
    if (!m_started) {
        const std::optional<std::string_view> id =
            idMember ? idMember->stringValue() : std::nullopt;
        ensureStarted(id ? std::optional<std::string>(*id) : std::nullopt, events);
    }

    // Read before the choices are looked at, because the chunk that reports usage may come with an
    // empty list of choices and would otherwise be dropped by the return below. Later counts
    // replace earlier ones and are not added up.
    if (usage && !usage->isNull()) {
        if (auto prompt = usage->integer("prompt_tokens"))
            m_inputTokens = *prompt;
        if (auto completion = usage->integer("completion_tokens"))
            m_outputTokens = *completion;
    }

    // Just the first choice is translated, as the events describe a single message.
    const std::optional<Value> choice = choices ? choices->at(0) : std::nullopt;
    if (!choice)
        return;

    static constexpr std::string_view kChoiceKeys[] = {"delta", "message", "finish_reason"};
    std::optional<Value> choiceMembers[3];
    choice->findEach(kChoiceKeys, choiceMembers);
    // A streamed chunk has "delta". An answer sent whole has "message" with the same members, and
    // goes through the same steps as one large piece.
    const std::optional<Value> &delta = choiceMembers[0] ? choiceMembers[0] : choiceMembers[1];
    const std::optional<Value> &finishReason = choiceMembers[2];
    // Without either, the choice carries no content and no calls (an empty object).
    if (delta) {
        static constexpr std::string_view kDeltaKeys[] = {"content", "tool_calls"};
        std::optional<Value> deltaMembers[2];
        delta->findEach(kDeltaKeys, deltaMembers);
        if (const std::optional<std::string_view> content =
                deltaMembers[0] ? deltaMembers[0]->stringValue() : std::nullopt;
            content && !content->empty()) {
            // Opened by the first piece that is not empty, so a reply made of calls alone gets no
            // empty text block. Text after a call opens a further block, since startTool has
            // closed the one before.
            if (!m_textIndex) {
                m_textIndex = m_nextIndex++;
                m_openBlocks.push_back(*m_textIndex);
                JSONValue start = indexedEvent("content_block_start", *m_textIndex);
                start.set("content_block", JSONValue::object({{"type", "text"}, {"text", ""}}));
                events.push_back(std::move(start));
            }
            if (sink) {
                // Events gathered so far, such as message_start or the start of this block, must
                // reach the sink before the text that belongs to them. The list is cleared so that
                // apply does not send them again.
                for (JSONValue &event : events)
                    sink->event(std::move(event));
                events.clear();
                // Passes a view into the chunk instead of building an event, which spares a copy
                // for each piece of text. A sink that keeps the text beyond the chunk's life has
                // to copy it.
                sink->textDelta(*m_textIndex, *content);
            } else {
                events.push_back(
                    deltaEvent(*m_textIndex, "text_delta", "text", std::string(*content)));
            }
        }

        if (const std::optional<Value> &calls = deltaMembers[1];
            calls && calls->kind() == JSONValue::Kind::array) {
            const size_t count = calls->arraySize();
            for (size_t position = 0; position < count; ++position) {
                const Value call = *calls->at(position);
                const bool isObject = call.kind() == JSONValue::Kind::object;
                std::optional<int64_t> key = isObject ? call.integer("index") : std::nullopt;
                if (!key)
                    key = static_cast<int64_t>(position + m_toolIndex.size());
                const std::optional<Value> function = call.find("function");
                // The first piece of a call brings its id and name and opens the block. Later
                // pieces with the same index usually bring arguments alone, and are found here and
                // added to that block.
                auto known = m_toolIndex.find(*key);
                if (known == m_toolIndex.end()) {
                    const std::optional<std::string_view> name =
                        function ? function->string("name") : std::nullopt;
                    startTool(call.string("id").value_or(""), name.value_or(""), *key, events);
                    known = m_toolIndex.find(*key);
                }
                const std::optional<Value> arguments =
                    function && function->kind() == JSONValue::Kind::object
                        ? function->find("arguments")
                        : std::nullopt;
                // Arguments normally come as pieces of JSON text, which are passed on as they are
                // and need not be valid JSON by themselves. Some answers give a finished object
                // instead, which is written out as one piece.
                std::string piece;
                if (arguments && arguments->kind() == JSONValue::Kind::string)
                    piece = std::string(*arguments->stringValue());
                else if (arguments && arguments->kind() == JSONValue::Kind::object)
                    piece = JSONValue(arguments->value()).jsonString(false);
                // The piece that opens a call often has empty arguments; no delta is sent for
                // those.
                if (!piece.empty())
                    events.push_back(deltaEvent(known->second, "input_json_delta", "partial_json",
                                                std::move(piece)));
            }
        }
    }

    // Kept until finishStream, because usage may still arrive in a later chunk. A null or missing
    // reason does not erase one that was seen before.
    if (const std::optional<std::string_view> reason =
            finishReason ? finishReason->stringValue() : std::nullopt)
        m_finish = std::string(*reason);
}

// Ends the reply: stops the open blocks, then gives the stop reason with the final token counts,
// then message_stop. To be called once, after the last chunk.
std::vector<JSONValue> StreamTranslator::finishStream()
{
    std::vector<JSONValue> events;
    // A stream that ended before its first chunk still gives a complete message, with a start
    // before its end.
    ensureStarted(std::nullopt, events);
    // In the order in which the blocks were opened. A text block closed by a later call is no
    // longer in the list.
    for (int64_t index : m_openBlocks)
        events.push_back(indexedEvent("content_block_stop", index));
    m_openBlocks.clear();
    m_textIndex.reset();

    // The provider's reason in the words of the messages protocol. With any other reason, or none,
    // the calls seen decide: a reply that reports "stop" but contains a call still ends with
    // "tool_use", so the caller goes on to run the tool.
    std::string stopReason;
    if (m_finish == "tool_calls" || m_finish == "function_call")
        stopReason = "tool_use";
    else if (m_finish == "length")
        stopReason = "max_tokens";
    else if (m_finish == "content_filter")
        stopReason = "refusal";
    else
        stopReason = m_toolIndex.empty() ? "end_turn" : "tool_use";

    events.push_back(JSONValue::object({
        {"type", "message_delta"},
        {"delta", JSONValue::object({{"stop_reason", stopReason}})},
        {"usage",
         JSONValue::object({{"input_tokens", m_inputTokens}, {"output_tokens", m_outputTokens}})},
    }));
    events.push_back(JSONValue::object({{"type", "message_stop"}}));
    return events;
}

} // namespace ondrix::OpenAICompat
