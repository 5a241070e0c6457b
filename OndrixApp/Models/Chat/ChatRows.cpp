/*
 * Compares keys strictly by position, so an item inserted at the front usually unmatches every
 * later row.
 */
#include "OndrixApp/Models/Chat/ChatRows.h"

namespace ondrix {

std::vector<bool> ChatRows::kept(const std::vector<Key> &shown, const std::vector<ChatItem> &items)
{
    // Items beyond the end of `shown` keep this false: one key, two items gives at best {true,
    // false}.
    std::vector<bool> result(items.size(), false);
    for (std::size_t i = 0; i < items.size() && i < shown.size(); ++i)
        result[i] = shown[i] == keyOf(items[i]);
    return result;
}

} // namespace ondrix
