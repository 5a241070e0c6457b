// The memory list model over a real application model: its rows are the model's facts, newest
// first, and follow each published change.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/MemoryListModel.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// Reads through index() and data() as a view does, so the order of the texts is the order of the
// rows.
std::vector<QString> rows(const MemoryListModel &list, int role)
{
    std::vector<QString> texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts.push_back(list.data(list.index(row), role).toString());
    return texts;
}

} // namespace

TEST(MemoryListModel, ListsTheStoredFactsNewestFirstAndFollowsEveryChange)
{
    AppModelHarness h;
    MemoryListModel list(h.model->memoryFacts());
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    EXPECT_EQ(list.rowCount(), 0);

    const MemoryItem older = h.engine->memory()->add("I live in Lisbon");
    const MemoryItem newer = h.engine->memory()->add("I run sales at Northwind");
    // The facts went straight into the store, past MemoryFacts, so the list learns of them only
    // through this refresh.
    h.model->refreshMemory();
    // The store is read on a worker queue and the result is posted back to the GUI thread, so the
    // rows appear some time after the call. Asserted, since the lines below count on both rows.
    ASSERT_TRUE(h.waitFor([&] { return list.rowCount() == 2; }));
    EXPECT_FALSE(resets.isEmpty());
    EXPECT_EQ(rows(list, Qt::DisplayRole),
              (std::vector<QString>{QStringLiteral("I run sales at Northwind"),
                                    QStringLiteral("I live in Lisbon")}));
    EXPECT_EQ(rows(list, MemoryListModel::IdRole),
              (std::vector<QString>{QString::fromStdString(newer.id.string()),
                                    QString::fromStdString(older.id.string())}));
    EXPECT_EQ(list.item(1), older);
    EXPECT_EQ(list.item(2), std::nullopt);
    EXPECT_EQ(list.item(-1), std::nullopt);
    EXPECT_FALSE(list.data(list.index(5), Qt::DisplayRole).isValid());

    h.model->forget(newer);
    // Forgetting removes by id and then publishes a full read, which moves the older fact from row
    // 1 to row 0.
    ASSERT_TRUE(h.waitFor([&] { return list.rowCount() == 1; }));
    EXPECT_EQ(list.item(0), older);
}
