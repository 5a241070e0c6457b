/*
 * Builds transcript items through one factory per kind, and names kinds and tool states as text.
 * The factories share a helper that fills id, kind and text; those for user requests and tool
 * calls then add their own fields. Ids come from the caller and are not checked for duplicates
 * here.
 */
#include "OndrixApp/Models/Chat/ChatItem.h"

namespace ondrix {
namespace {

// Fields not set here keep their defaults: no screenshot, empty name and detail, state running.
// The defaulted equality compares these too, even for kinds that don't use them.
ChatItem make(std::string id, ChatItem::Kind kind, std::string text)
{
    ChatItem item;
    item.id = std::move(id);
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

} // namespace

ChatItem ChatItem::user(std::string id, std::string text, bool screenshot)
{
    ChatItem item = make(std::move(id), Kind::user, std::move(text));
    item.screenshot = screenshot;
    return item;
}

ChatItem ChatItem::assistant(std::string id, std::string text)
{
    return make(std::move(id), Kind::assistant, std::move(text));
}

ChatItem ChatItem::thinking(std::string id, std::string text)
{
    return make(std::move(id), Kind::thinking, std::move(text));
}

ChatItem ChatItem::tool(std::string id, std::string name, std::string detail, ToolState state)
{
    // A tool call's text stays empty; what it shows lies in name and detail.
    ChatItem item = make(std::move(id), Kind::tool, {});
    item.name = std::move(name);
    item.detail = std::move(detail);
    item.state = state;
    return item;
}

ChatItem ChatItem::notice(std::string id, std::string text)
{
    return make(std::move(id), Kind::notice, std::move(text));
}

ChatItem ChatItem::error(std::string id, std::string text)
{
    return make(std::move(id), Kind::error, std::move(text));
}

const char *toString(ChatItem::Kind kind)
{
    switch (kind) {
    case ChatItem::Kind::user:
        return "user";
    case ChatItem::Kind::assistant:
        return "assistant";
    case ChatItem::Kind::thinking:
        return "thinking";
    case ChatItem::Kind::tool:
        return "tool";
    case ChatItem::Kind::notice:
        return "notice";
    case ChatItem::Kind::error:
        return "error";
    }
    // Reached only by a value outside the enumerators; the fallback matches a new item's default
    // kind.
    return "notice";
}

const char *toString(ChatItem::ToolState state)
{
    switch (state) {
    case ChatItem::ToolState::running:
        return "running";
    case ChatItem::ToolState::ok:
        return "ok";
    case ChatItem::ToolState::failed:
        return "failed";
    }
    return "running";
}

} // namespace ondrix
