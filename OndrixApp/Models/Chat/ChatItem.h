#pragma once
// One item of the companion conversation's transcript: the user's request, a piece of the answer,
// the model's thinking, a tool call, a notice or an error. A plain value; texts are UTF-8.

#include <string>

namespace ondrix {

struct ChatItem
{
    // What the item is; the fields each kind uses are listed beside it.
    enum class Kind {
        user,      // text, screenshot: whether a screenshot was asked for (even if it failed)
        assistant, // text: Markdown
        thinking,  // text
        tool,      // name, detail (one line), state
        notice,    // text
        error,     // text
    };

    enum class ToolState { running, ok, failed };

    std::string id;
    Kind kind = Kind::notice;
    std::string text;
    bool screenshot = false;
    std::string name;
    std::string detail;
    ToolState state = ToolState::running;

    static ChatItem user(std::string id, std::string text, bool screenshot);
    static ChatItem assistant(std::string id, std::string text);
    static ChatItem thinking(std::string id, std::string text);
    static ChatItem tool(std::string id, std::string name, std::string detail, ToolState state);
    static ChatItem notice(std::string id, std::string text);
    static ChatItem error(std::string id, std::string text);

    friend bool operator==(const ChatItem &, const ChatItem &) = default;
};

// "user", "assistant", "thinking", "tool", "notice" or "error".
const char *toString(ChatItem::Kind kind);
// "running", "ok" or "failed".
const char *toString(ChatItem::ToolState state);

} // namespace ondrix
