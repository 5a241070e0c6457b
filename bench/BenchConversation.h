/*
 * Builds one large request in memory from a single seeded generator. conversationRequest sets the
 * options, system prompt and tools first, then adds steps of three messages (a question, an answer
 * with a tool call, its result) until their JSON reaches the wanted size. The helpers take the
 * generator by reference and advance it, so what a step holds depends on the draws before it:
 * adding, removing or moving one draw changes the content that follows.
 */
#pragma once
// A long computer-use conversation as an agent session holds it after many steps: typed
// questions, thinking with signatures, answers with Unicode and escapes, tool calls with
// nested inputs, and tool results holding screenshots (base64 JPEG), file contents and page
// text. Deterministic, so runs compare. Used by the benchmarks only.

#include "OndrixCore/Anthropic/MessagesRequest.h"
#include "OndrixCore/Foundation/Base64.h"

#include <random>
#include <string>

namespace ondrix::bench {

// Bytes that look like a JPEG to base64 (no structure matters to JSON, only the alphabet).
inline std::string randomBytes(std::mt19937 &random, size_t count)
{
    std::string bytes(count, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

inline std::string proseParagraph(std::mt19937 &random, size_t words)
{
    static const char *const kWords[] = {
        "the",    "window", "button",      "“Save”", "file",
        "résumé", "click",  "menu",        "path",   "/Users/ana/Documents",
        "naïve",  "—",      "done",        "✓",      "next",
        "field",  "tab",    "C:\\Temp\\x", "value",  "\"quoted\"",
        "línea",  "日本語", "emoji 😀",     "report",
    };
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        text += kWords[random() % std::size(kWords)];
        // Every 17th word ends a sentence and a line: 40 words break after the 17th and the 34th,
        // and the last six are followed by spaces.
        text += (i % 17 == 16) ? ".\n" : " ";
    }
    return text;
}

inline std::string sourceFile(std::mt19937 &random, size_t lines)
{
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        // One count adds three lines of text, so 900 gives 2,700 lines, roughly 70 KB, full of
        // tabs, quotes and backslashes that JSON must escape.
        text += "\tif (value_" + std::to_string(random() % 1000) + " > limit) {\n";
        text += "\t\tprintf(\"%s: %d\\n\", name, count); // \"log\" it\r\n\t}\n";
    }
    return text;
}

// About `targetBytes` of request body.
inline MessagesRequest conversationRequest(size_t targetBytes)
{
    std::mt19937 random(18);
    MessagesRequest request;
    request.model = "claude-opus-5";
    request.maxTokens = 32000;
    request.system =
        "You are a helpful assistant on the user's computer. " + proseParagraph(random, 400);
    request.stream = true;
    request.effort = Effort::high;
    request.contextManagement = MessagesRequest::defaultContextManagement();
    for (int t = 0; t < 12; ++t) {
        request.tools.push_back(JSONValue::object({
            {"name", "tool_" + std::to_string(t)},
            {"description", proseParagraph(random, 60)},
            {"input_schema",
             JSONValue::schema({{"path", JSONValue::prop("string", "A file path")},
                                {"count", JSONValue::prop("integer", "How many")},
                                {"coordinate", JSONValue::prop("array", "[x, y] in pixels")}},
                               {"path"})},
        }));
    }

    // Counts the JSON of the messages only; the system prompt and the tools come on top. The size
    // is tested before each step, so a target of 0 gives no messages, and a larger one can be
    // overshot by most of a step, which is over 200,000 bytes when it holds a screenshot.
    size_t bytes = 0;
    for (int step = 0; bytes < targetBytes; ++step) {
        // The tool call and its result below carry this same id, which is what pairs them.
        const std::string id = "toolu_01" + std::to_string(100000 + step) + "AbCdEfGh";
        MessageParam question{Role::user, {ContentBlock::text(proseParagraph(random, 40))}};

        MessageParam answer{Role::assistant, {}};
        answer.content.push_back(ContentBlock::thinking(proseParagraph(random, 120),
                                                        base64Encode(randomBytes(random, 300))));
        answer.content.push_back(ContentBlock::text(proseParagraph(random, 80)));
        answer.content.push_back(ContentBlock::toolUse(
            id, "computer",
            JSONValue::object({{"action", step % 3 == 0 ? "screenshot" : "left_click"},
                               {"coordinate", JSONValue::array({412 + step, 288.5})},
                               {"text", "größe & “quotes”\n"},
                               {"modifiers", JSONValue::array({"cmd", "shift"})}}),
            "computer"));
        if (step % 7 == 0) {
            answer.content.push_back(ContentBlock::raw(JSONValue::object({
                {"type", "server_tool_use"},
                {"id", "srvtoolu_" + std::to_string(step)},
                {"name", "web_search"},
                {"input", JSONValue::object({{"query", "weather in Zürich"}})},
            })));
        }

        std::vector<ToolResultContent> output;
        // Steps 3, 7, 11 and so on return file text; the other three in four return a screenshot.
        if (step % 4 == 3) {
            output.push_back(ToolResultContent::makeText(sourceFile(random, 900)));
        } else {
            output.push_back(ToolResultContent::makeText("Clicked at (412, 288)."));
            // Base64 turns 3 bytes into 4 characters, so the smallest image, 150,000 bytes,
            // becomes 200,000 characters.
            output.push_back(ToolResultContent::makeImage(
                base64Encode(randomBytes(random, 150000 + random() % 60000)), "image/jpeg"));
        }
        MessageParam result{Role::user, {ContentBlock::toolResult(id, std::move(output))}};
        if (step % 5 == 0)
            result.content.push_back(ContentBlock::text(proseParagraph(random, 30)));

        // Measured before the moves below, which may leave the three messages empty.
        for (const MessageParam *message : {&question, &answer, &result})
            bytes += message->json().jsonString().size();
        request.messages.push_back(std::move(question));
        request.messages.push_back(std::move(answer));
        request.messages.push_back(std::move(result));
    }
    return request;
}

} // namespace ondrix::bench
