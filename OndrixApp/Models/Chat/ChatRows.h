#pragma once
// Which rows of the transcript list can stay when the transcript changes. A row stands for the
// item at its position with its id and kind: tool-use ids come from the model and may repeat
// within a conversation, so an id alone does not name a row. A row whose position, id and kind
// all still match is kept (its widget follows the item's new value, and a thinking row stays
// open or closed); every other row is made anew. Pure functions; any thread.

#include "OndrixApp/Models/Chat/ChatItem.h"

#include <string>
#include <vector>

namespace ondrix {

class ChatRows final
{
public:
    ChatRows() = delete;

    // What identifies the row of one item.
    struct Key
    {
        std::string id;
        ChatItem::Kind kind = ChatItem::Kind::notice;

        friend bool operator==(const Key &, const Key &) = default;
    };

    static Key keyOf(const ChatItem &item) { return {item.id, item.kind}; }

    // For each item of `items`, whether the row shown at its position (`shown`, in order) is the
    // row of that item and can stay. Rows of `shown` past the end of `items` go.
    static std::vector<bool> kept(const std::vector<Key> &shown,
                                  const std::vector<ChatItem> &items);
};

} // namespace ondrix
