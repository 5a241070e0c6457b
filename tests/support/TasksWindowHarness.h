#pragma once
// Test-only: the "tasks" window of a started application model (AppModelHarness), as the program
// opens it, with a "bash" tool whose calls need approval and answer "3 files"; one task at a time
// by default, so that a second one waits in the queue. Clicks a task's row as a person does,
// waits for a task's status, starts tasks the way any other part of the program does, and holds
// the loopback server's replies (Pause) until the window goes. Header-only; the executable links
// ondrix_app and ondrix_test_support. GUI thread only.

#include "OndrixApp/AppViews.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/TaskListModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Windows/AppWindows.h"
#include "OndrixApp/Windows/Tasks/TasksView.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/FakeTools.h"
#include "tests/support/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

inline AppModelHarness::Options oneSlot(AppModelHarness::Options options = {})
{
    // One task at a time, so that a second one waits in the queue.
    options.settings.maxConcurrentTasks = 1;
    return options;
}

struct TasksWindow
{
    explicit TasksWindow(AppModelHarness::Options options = oneSlot()) : h(std::move(options))
    {
        h.engine->registry()->registerTool(bash);
        h.approvals.setTasks(h.engine->tasks());
        h.model->start();
        h.model->showTasks();
        window = h.views->windows().window("tasks");
        view = window->findChild<TasksView *>();
        // The form knows whether a key is stored once the read on a worker came back.
        EXPECT_TRUE(h.waitFor([&] { return view->hasAnthropicKey().has_value(); }));
    }

    ~TasksWindow()
    {
        // Anything still held lets go, so the server's threads end.
        for (const std::shared_ptr<Pause> &pause : pauses)
            pause->release();
    }

    TasksWindow(const TasksWindow &) = delete;
    TasksWindow &operator=(const TasksWindow &) = delete;

    std::shared_ptr<Pause> pause()
    {
        pauses.push_back(std::make_shared<Pause>());
        return pauses.back();
    }

    // The task as the window's model has it.
    TaskSnapshot published(const UUID &id) const
    {
        for (const TaskSnapshot &task : h.model->tasks()) {
            if (task->id == id)
                return task;
        }
        return nullptr;
    }

    bool reaches(const UUID &id, TaskStatus status)
    {
        return h.waitFor([&] {
            const TaskSnapshot task = published(id);
            return task && task->status == status;
        });
    }

    // A task started the way any other part of the program starts one.
    UUID startElsewhere(const std::string &title)
    {
        return h.engine->tasks()
            ->start(title, title, TaskOrigin::user(),
                    h.engine->settings()->current().backgroundConfiguration())
            ->id;
    }

    // Clicks the row of `id` as a person does.
    void clickRow(const UUID &id, Qt::KeyboardModifiers modifiers = {})
    {
        const QModelIndex index = view->tasks().index(view->tasks().rowOf(id));
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, modifiers,
                          view->list()->visualRect(index).center());
    }

    QString activityOf(const UUID &id) const
    {
        return view->tasks()
            .index(view->tasks().rowOf(id))
            .data(TaskListModel::ActivityRole)
            .toString();
    }

    void typePrompt(const QString &text)
    {
        view->promptEditor()->setFocus();
        view->promptEditor()->setPlainText(text);
    }

    void save(const QString &name) const
    {
        // Laid out as it would be on screen by the time the user looks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window->grab().save(qttest::outputPath(QStringLiteral("tasks-window-%1.png").arg(name)));
    }

    std::shared_ptr<FakeTool> bash = std::make_shared<FakeTool>(
        "bash", ToolRisk::sideEffect,
        [](const JSONValue &, const ToolContext &) { return ToolOutput::text("3 files"); });
    std::vector<std::shared_ptr<Pause>> pauses;
    AppModelHarness h;
    QWidget *window = nullptr;
    TasksView *view = nullptr;
};

} // namespace ondrix::test
