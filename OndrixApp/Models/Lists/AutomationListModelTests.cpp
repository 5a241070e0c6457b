// The automations as list rows: they follow the model's published list in stored order, and the
// second line of a row says when the automation runs by itself.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/AutomationListModel.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// Each call draws a fresh random id, so two automations given the same name still count as
// different ones to rowOf.
Automation automationNamed(std::string name)
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    // Built from the member because the parameter was moved from on the line before; "Second"
    // gives "Does Second".
    automation.summary = "Does " + automation.name;
    automation.icon = "bolt.fill";
    automation.promptTemplate = "Do it";
    return automation;
}

} // namespace

TEST(AutomationListModel, RowsFollowThePublishedListInStoredOrder)
{
    AppModelHarness h;
    AutomationListModel rows(*h.model);
    const Automation first = automationNamed("First");
    const Automation second = automationNamed("Second");
    test::ModelAccess::setAutomations(*h.model, {first, second});

    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.data(rows.index(0)).toString(), QStringLiteral("First"));
    EXPECT_EQ(rows.data(rows.index(1), AutomationListModel::IdRole).toString(),
              QString::fromStdString(second.id.string()));
    EXPECT_EQ(rows.data(rows.index(1), AutomationListModel::SummaryRole).toString(),
              QStringLiteral("Does Second"));
    EXPECT_EQ(rows.data(rows.index(0), AutomationListModel::IconRole).toString(),
              QStringLiteral("bolt.fill"));
    // Row 2 is one past the last row: index() answers with an invalid index there, and data()
    // turns that into an empty QVariant.
    EXPECT_FALSE(rows.data(rows.index(2)).isValid());

    // Attached after the first publish, so the count below covers the second list alone.
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    // The copy keeps the id of `first`, so in the list {second, first, again} rows 1 and 2 share
    // one id.
    Automation again = first;
    again.name = "First again";
    test::ModelAccess::setAutomations(*h.model, {second, first, again});
    EXPECT_EQ(reset.size(), 1);
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.data(rows.index(0)).toString(), QStringLiteral("Second"));
    // An id stored twice is found at its first row.
    EXPECT_EQ(rows.rowOf(first.id), 1);
    EXPECT_EQ(rows.rowOf(UUID::random()), -1);
    // item() goes by row number, so the second holder of the id is still reached although rowOf
    // stops at row 1.
    EXPECT_EQ(rows.item(2)->name, "First again");
    EXPECT_FALSE(rows.item(3));
}

TEST(AutomationListModel, ScheduleLineSaysPausedOnlyUnderASchedule)
{
    struct Case
    {
        std::optional<AutomationSchedule> schedule;
        bool enabled;
        QString line;
    };
    // Each schedule text is paired with the enabled flag: interval(60) reads "Every hour" and
    // weekly(2, 9, 30) reads "Mondays at 09:30". The last two cases hold the rule that "paused"
    // does not stand alone: with no schedule the line is empty for either flag.
    const Case cases[] = {
        {AutomationSchedule::daily(8, 0), true, QStringLiteral("Daily at 08:00")},
        {AutomationSchedule::daily(8, 0), false, QStringLiteral("Daily at 08:00 \u00b7 paused")},
        {AutomationSchedule::interval(60), false, QStringLiteral("Every hour \u00b7 paused")},
        {AutomationSchedule::weekly(2, 9, 30), true, QStringLiteral("Mondays at 09:30")},
        {std::nullopt, false, QString()},
        {std::nullopt, true, QString()},
    };
    AppModelHarness h;
    AutomationListModel rows(*h.model);
    for (const Case &c : cases) {
        Automation automation = automationNamed("Scheduled");
        automation.schedule = c.schedule;
        automation.isEnabled = c.enabled;
        test::ModelAccess::setAutomations(*h.model, {automation});
        // The streamed text names the case, since all cases share this one expectation.
        EXPECT_EQ(rows.data(rows.index(0), AutomationListModel::ScheduleRole).toString(), c.line)
            << c.line.toStdString() << " enabled=" << c.enabled;
    }
}
