// The model's task commands without any window: the manager announces no change when it deletes
// records, so the model's own list must follow a delete and a clear.

#include "OndrixApp/Models/AppModel.h"
#include "tests/support/AppModelHarness.h"

#include <gtest/gtest.h>
#include <set>

using namespace ondrix;
using test::AppModelHarness;

namespace {

std::set<std::string> titles(const std::vector<TaskSnapshot> &tasks)
{
    std::set<std::string> found;
    for (const TaskSnapshot &task : tasks)
        found.insert(task->title);
    return found;
}

} // namespace

TEST(AppModelTasks, DeleteAndClearFinishedPublishTheManagersRecordsAfterwards)
{
    AppModelHarness h;
    h.model->start();
    const std::shared_ptr<BackgroundTaskManager> tasks = h.engine->tasks();
    const UUID a = tasks->recordFailure("A", "a", TaskOrigin::user(), "x")->id;
    tasks->recordFailure("B", "b", TaskOrigin::user(), "y");
    tasks->recordFailure("C", "c", TaskOrigin::user(), "z");
    ASSERT_TRUE(h.waitFor([&] { return h.model->tasks().size() == 3; }));

    h.model->removeTask(a);
    ASSERT_TRUE(h.waitFor([&] { return h.model->tasks().size() == 2; }));
    EXPECT_EQ(titles(h.model->tasks()), (std::set<std::string>{"B", "C"}));
    EXPECT_EQ(tasks->record(a), nullptr);

    h.model->clearFinishedTasks();
    ASSERT_TRUE(h.waitFor([&] { return h.model->tasks().empty(); }));
    EXPECT_TRUE(tasks->all().empty());
}
