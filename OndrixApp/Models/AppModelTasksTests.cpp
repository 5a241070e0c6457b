// The model's task commands without any window: the manager announces no change when it deletes
// records, so the model's own list must follow a delete and a clear; and a long answer streamed
// in thousands of pieces reaches the list in a few publications, the last holding all of it.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Foundation/Text.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/ScriptedHTTPServer.h"

#include <QCoreApplication>
#include <algorithm>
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

TEST(AppModelTasks, AModelNotStartedShowsTheStoredTasksAndAutomationsOnceLoaded)
{
    AppModelHarness h;
    h.engine->tasks()->recordFailure("Older", "a", TaskOrigin::user(), "x");
    h.engine->tasks()->recordFailure("Newer", "b", TaskOrigin::user(), "y");
    Automation mine = h.engine->automations()->all().front();
    mine.id = UUID::random();
    mine.name = "Mine";
    h.engine->automations()->upsert(mine, Date::now());
    // The next run of the program, which is not started: the lists come from the data folder.
    h.rebuild();
    ASSERT_TRUE(h.model->tasks().empty());
    ASSERT_TRUE(h.model->automations().empty());
    int tasksAnnounced = 0;
    int automationsAnnounced = 0;
    QObject::connect(h.model.get(), &AppModel::tasksChanged, [&] { ++tasksAnnounced; });
    QObject::connect(h.model.get(), &AppModel::automationsChanged, [&] { ++automationsAnnounced; });

    h.model->loadStoredLists();
    EXPECT_EQ(titles(h.model->tasks()), (std::set<std::string>{"Newer", "Older"}));
    EXPECT_EQ(h.model->tasks(), h.engine->tasks()->all());
    EXPECT_EQ(h.model->automations(), h.engine->automations()->all());
    EXPECT_TRUE(
        std::any_of(h.model->automations().begin(), h.model->automations().end(),
                    [&](const Automation &automation) { return automation.id == mine.id; }));
    EXPECT_EQ(tasksAnnounced, 1);
    EXPECT_EQ(automationsAnnounced, 1);

    // Nothing follows the stores afterwards: that is start()'s.
    h.engine->tasks()->recordFailure("Later", "c", TaskOrigin::user(), "z");
    QCoreApplication::processEvents();
    EXPECT_EQ(h.model->tasks().size(), 2u);
}

TEST(AppModelTasks, AnAnswerOfThousandsOfPiecesIsPublishedAFewTimesAndWhole)
{
    // Every publication makes every view of the tasks draw again: one per piece made a long
    // answer cost the windows the square of its length.
    constexpr size_t kPieces = 5000;
    AppModelHarness h;
    h.model->start();
    std::vector<std::string> pieces;
    std::string answer;
    for (size_t i = 0; i < kPieces; ++i) {
        pieces.push_back("piece " + std::to_string(i) + " ");
        answer += pieces.back();
    }
    // The stream stops before its end, with the task running: the last pieces must be shown
    // without a change of state to carry them.
    const auto held = std::make_shared<test::Pause>();
    const std::vector<std::string> events = test::ReplyStream().text(pieces).events();
    h.modelServer.enqueue(test::ReplyStream().text(pieces).heldAt(held, events.size() - 2));
    size_t publications = 0;
    QObject::connect(h.model.get(), &AppModel::tasksChanged, [&] { ++publications; });
    h.model->startTask("Long", "Write a long answer", TaskOrigin::user());

    const auto shownWhole = [&] {
        return h.model->tasks().size() == 1 && h.model->tasks().front()->liveText == answer;
    };
    ASSERT_TRUE(h.waitFor(shownWhole));
    EXPECT_EQ(h.model->tasks().front()->status, TaskStatus::running);
    EXPECT_LT(publications, kPieces / 10);
    held->release();
    ASSERT_TRUE(h.waitFor([&] { return isFinished(h.model->tasks().front()->status); }));
    EXPECT_EQ(trimmingWhitespaceAndNewlines(h.model->tasks().front()->resultText),
              trimmingWhitespaceAndNewlines(answer));
}
