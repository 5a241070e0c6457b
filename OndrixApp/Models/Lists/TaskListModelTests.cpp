// The task list's rows follow the application model's tasks with the finest update that
// describes each change, so that a view's selection and the rows it holds stay on their tasks
// while tasks come, go and stream.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/TaskListModel.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

// Each call makes a new record object, so even a task with equal fields reaches the model under a
// different pointer.
TaskSnapshot record(const UUID &id, const std::string &title,
                    TaskStatus status = TaskStatus::running)
{
    TaskRecord task(id, title, "prompt of " + title, TaskOrigin::user(), Date{1000});
    task.status = status;
    return std::make_shared<const TaskRecord>(std::move(task));
}

std::vector<std::string> titles(const TaskListModel &model)
{
    std::vector<std::string> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.push_back(model.index(row).data().toString().toStdString());
    return shown;
}

} // namespace

TEST(TaskListModel, RowsFollowTheTasksAndKeepTheSelectionOnItsTask)
{
    // Five tasks by name; each case goes from one list to the next with B selected where it is
    // listed on both sides.
    std::map<char, UUID> ids;
    // The ids are drawn once, so a letter stands for the same task before and after a change and
    // in all cases.
    for (char name : std::string("ABCDE"))
        ids[name] = UUID::random();
    // The order of the letters is the order of the rows: list("CBA", "B") gives three records of
    // which only B has succeeded.
    const auto list = [&](const std::string &names, const std::string &changed = {}) {
        std::vector<TaskSnapshot> records;
        for (char name : names)
            records.push_back(record(ids[name], std::string(1, name),
                                     changed.find(name) != std::string::npos
                                         ? TaskStatus::succeeded
                                         : TaskStatus::running));
        return records;
    };
    struct Case
    {
        const char *what;
        std::string before;
        std::string after;
        std::string finishedAfter; // tasks whose record changed to succeeded
    };
    // In "tasks come and go at once", C leaves row 1 and E enters at row 0, so B moves from row 2
    // to 1 and back to 2. In "the task above goes" B ends one row higher, which a selection kept
    // by row number would miss.
    const Case cases[] = {
        {"a new task on top", "BA", "CBA", ""},
        {"the task below goes", "BA", "B", ""},
        {"the task above goes", "CBA", "BA", ""},
        {"tasks come and go at once", "DCBA", "EDBA", ""},
        {"the selected task's record changes", "CBA", "CBA", "B"},
        {"another record changes", "CBA", "CBA", "A"},
        {"everything at once", "ECBA", "DCB", "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::AppModelHarness h;
        // Published before the list model exists, so its constructor picks these tasks up and only
        // the second publish goes through reload.
        test::ModelAccess::setTasks(*h.model, list(c.before));
        TaskListModel model(*h.model);
        QItemSelectionModel selection(&model);
        const QModelIndex selected = model.index(model.rowOf(ids['B']));
        selection.setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
        // Qt moves a persistent index along with announced insertions and removals, and a reset
        // makes it invalid. It therefore shows whether the updates were announced at the right
        // rows.
        const QPersistentModelIndex held(selected);
        bool reset = false;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reset = true; });

        // The expectations follow without waiting for events, so the rows must be up to date when
        // this call returns.
        test::ModelAccess::setTasks(*h.model, list(c.after, c.finishedAfter));

        std::vector<std::string> expected;
        for (char name : c.after)
            expected.push_back(std::string(1, name));
        EXPECT_EQ(titles(model), expected);
        // The titles would be right after a reset too; only this flag tells the two apart.
        EXPECT_FALSE(reset);
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(held.data(TaskListModel::IdRole).toString().toStdString(), ids['B'].string());
        EXPECT_EQ(selection.selectedRows(), QModelIndexList{QModelIndex(held)});
        // Shows that the row's record was replaced, not just that the row stayed in place.
        EXPECT_EQ(TaskStatus(held.data(TaskListModel::StatusRole).toInt()),
                  c.finishedAfter.find('B') != std::string::npos ? TaskStatus::succeeded
                                                                 : TaskStatus::running);
        EXPECT_EQ(model.task(held.row())->id, ids['B']);
    }
}

// With B removed from row 0, A moves up into that row; the selection must not pass to it.
TEST(TaskListModel, ASelectedTaskThatGoesTakesItsRowAndTheSelectionWithIt)
{
    test::AppModelHarness h;
    const UUID a = UUID::random();
    const UUID b = UUID::random();
    test::ModelAccess::setTasks(*h.model, {record(b, "B"), record(a, "A")});
    TaskListModel model(*h.model);
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);

    test::ModelAccess::setTasks(*h.model, {record(a, "A")});

    EXPECT_EQ(titles(model), std::vector<std::string>{"A"});
    EXPECT_FALSE(selection.hasSelection());
    EXPECT_EQ(model.rowOf(b), -1);
    EXPECT_EQ(model.task(1), nullptr);
}

TEST(TaskListModel, SurvivorsInAnotherOrderResetTheList)
{
    test::AppModelHarness h;
    const UUID a = UUID::random();
    const UUID b = UUID::random();
    test::ModelAccess::setTasks(*h.model, {record(b, "B"), record(a, "A")});
    TaskListModel model(*h.model);
    bool reset = false;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reset = true; });

    // Both ids are on both sides, so nothing is there to remove or insert. The survivor lists B, A
    // and A, B differ, and that alone causes the reset.
    test::ModelAccess::setTasks(*h.model, {record(a, "A"), record(b, "B")});

    EXPECT_TRUE(reset);
    EXPECT_EQ(titles(model), (std::vector<std::string>{"A", "B"}));
}

TEST(TaskListModel, RowsTellTheirTaskAndWhatItIsDoing)
{
    test::AppModelHarness h;
    const UUID id = UUID::random();
    // The markup in the title has to come back character for character. The time has a fraction to
    // show that it is not cut to whole seconds.
    TaskRecord task(id, "Weekly <b>report</b>", "prompt", TaskOrigin::user(), Date{1234.5});
    task.status = TaskStatus::failed;
    // For this failed task the activity is the error message, which the accessible text appends to
    // the title after a comma.
    task.errorMessage = "No network";
    test::ModelAccess::setTasks(*h.model, {std::make_shared<const TaskRecord>(task)});
    TaskListModel model(*h.model);
    const QModelIndex row = model.index(0);

    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("Weekly <b>report</b>"));
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Weekly <b>report</b>, No network"));
    EXPECT_EQ(row.data(TaskListModel::ActivityRole).toString(), QStringLiteral("No network"));
    EXPECT_TRUE(row.data(TaskListModel::FinishedRole).toBool());
    EXPECT_EQ(row.data(TaskListModel::CreatedAtRole).toDouble(), 1234.5);
    EXPECT_EQ(row.data(TaskListModel::IdRole).toString().toStdString(), id.string());
    EXPECT_FALSE(model.index(1).isValid());
}
