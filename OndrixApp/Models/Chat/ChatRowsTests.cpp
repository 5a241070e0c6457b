#include "OndrixApp/Models/Chat/ChatRows.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using Kind = ChatItem::Kind;

ChatItem item(const char *id, Kind kind)
{
    ChatItem result;
    result.id = id;
    result.kind = kind;
    return result;
}

} // namespace

TEST(ChatRows, ARowStaysOnlyWhereItsPositionIdAndKindStillMatch)
{
    struct Case
    {
        const char *name;
        std::vector<ChatRows::Key> shown;
        std::vector<ChatItem> items;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"first item", {}, {item("u1", Kind::user)}, {false}},
        {"an item appended",
         {{"u1", Kind::user}},
         {item("u1", Kind::user), item("a1", Kind::assistant)},
         {true, false}},
        {"emptied", {{"u1", Kind::user}, {"a1", Kind::assistant}}, {}, {}},
        // The model reuses a tool-use id in a later turn: both calls keep their own rows.
        {"repeated tool id",
         {{"u1", Kind::user}, {"t1", Kind::tool}, {"u2", Kind::user}},
         {item("u1", Kind::user), item("t1", Kind::tool), item("u2", Kind::user),
          item("t1", Kind::tool)},
         {true, true, true, false}},
        // A new conversation whose first reply reuses an id at the same place, as another kind.
        {"same id, other kind",
         {{"u1", Kind::user}, {"x", Kind::thinking}},
         {item("u2", Kind::user), item("x", Kind::tool)},
         {false, false}},
        {"same kind, other id",
         {{"u1", Kind::user}, {"th1", Kind::thinking}},
         {item("u1", Kind::user), item("th2", Kind::thinking)},
         {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatRows::kept(c.shown, c.items), c.kept);
    }
}
