// The background tasks window offscreen over a real application model: a real engine and task
// manager over a temporary folder, the loopback messages service streaming the model's replies,
// a "bash" tool that needs approval, and the real approvals centre and interface approver. How a
// task moves through the list and its detail, cancelling, deleting and clearing, the new-task
// form, the selection, and the elapsed times that move on only while the window is shown.

#include "OndrixApp/AppViews.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/TaskListModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Tasks/TaskDetail.h"
#include "OndrixApp/Windows/Tasks/TaskRow.h"
#include "OndrixApp/Windows/Tasks/TaskTexts.h"
#include "OndrixApp/Windows/Tasks/TasksView.h"
#include "OndrixCore/Storage/JSONFileStore.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/FakeTools.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TasksWindowHarness.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ondrix;
using test::AppModelHarness;
using test::oneSlot;
using test::Pause;
using test::ReplyStream;
using test::TasksWindow;

namespace {

TaskSnapshot fabricated(TaskStatus status, const std::string &title = "Task")
{
    TaskRecord task(UUID::random(), title, "prompt", TaskOrigin::user(), Date{1000});
    task.status = status;
    return std::make_shared<const TaskRecord>(std::move(task));
}

QPushButton *cardButton(ApprovalCard *card, const QString &text)
{
    for (QPushButton *button : card->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Every control a person operates in `root` that is on screen tells assistive tools its name.
void expectNamedControls(QWidget *root)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const auto *editor = qobject_cast<QPlainTextEdit *>(widget);
        const bool control = qobject_cast<QAbstractButton *>(widget) ||
                             qobject_cast<QAbstractItemView *>(widget) ||
                             (editor && !editor->isReadOnly());
        if (!control || !widget->isVisible())
            continue;
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(element, nullptr);
        EXPECT_FALSE(element->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
}

std::vector<QString> actionTexts(const QMenu &menu)
{
    std::vector<QString> texts;
    for (const QAction *action : menu.actions())
        texts.push_back(action->text());
    return texts;
}

} // namespace

TEST(TasksView, ATaskGoesFromTheQueueThroughItsApprovalToItsAnswer)
{
    TasksWindow w;
    // A task of elsewhere holds the only slot until it is let go.
    const std::shared_ptr<Pause> holding = w.pause();
    w.h.modelServer.enqueue(ReplyStream().text("Held.").heldAt(holding, 3));
    const std::shared_ptr<Pause> streaming = w.pause();
    w.h.modelServer.enqueue(ReplyStream()
                                .text(std::vector<std::string>{"Looking ", "at the folder"})
                                .toolUse("t1", "bash", R"({"command":"ls"})")
                                .stop("tool_use")
                                .usage(100, 20)
                                .heldAt(streaming, 3));
    w.h.modelServer.enqueueStream(
        ReplyStream().text("Found **3 files**.").stop("end_turn").usage(150, 30).sse());
    const UUID blocker = w.startElsewhere("Blocker");
    ASSERT_TRUE(test::serveUntilReached(*holding));

    // Typed into the form and started: it waits in the queue.
    w.typePrompt(QStringLiteral("List the files"));
    w.view->startButton()->click();
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->selected() != nullptr; }));
    const UUID id = w.view->selected()->id;
    EXPECT_EQ(w.activityOf(id), QStringLiteral("Queued"));
    ASSERT_NE(w.view->detail(), nullptr);
    EXPECT_TRUE(w.view->detail()->busyRow()->isVisible());
    w.save(QStringLiteral("queued"));

    // Its turn: the answer streams into its detail.
    holding->release();
    ASSERT_TRUE(test::serveUntilReached(*streaming));
    ASSERT_TRUE(w.h.waitFor([&] {
        const TaskSnapshot task = w.published(id);
        return task && task->status == TaskStatus::running && !task->liveText.empty();
    }));
    EXPECT_EQ(w.activityOf(id), QStringLiteral("Thinking…"));
    EXPECT_EQ(w.view->detail()->resultView()->text(), "Looking ");
    EXPECT_FALSE(w.view->detail()->busyRow()->isVisible());
    w.save(QStringLiteral("running"));

    // The command waits for the user, with its card in this task's detail only.
    streaming->release();
    ASSERT_TRUE(w.reaches(id, TaskStatus::waitingForApproval));
    EXPECT_EQ(w.activityOf(id), QStringLiteral("Waiting for your approval"));
    ASSERT_EQ(w.view->detail()->cards().size(), 1);
    w.save(QStringLiteral("waiting"));
    ASSERT_TRUE(w.reaches(blocker, TaskStatus::succeeded));
    w.clickRow(blocker);
    ASSERT_EQ(w.h.model->selectedTaskID(), blocker);
    EXPECT_TRUE(w.view->detail()->cards().empty());
    w.clickRow(id);
    ASSERT_EQ(w.view->detail()->cards().size(), 1);
    w.view->detail()->logToggle()->click();
    w.view->detail()->instructionsToggle()->click();
    expectNamedControls(w.window);

    cardButton(w.view->detail()->cards().front(), QStringLiteral("Allow once"))->click();
    ASSERT_TRUE(w.reaches(id, TaskStatus::succeeded));
    TaskDetail *detail = w.view->detail();
    EXPECT_EQ(detail->task()->id, id);
    EXPECT_EQ(detail->resultView()->text(), "Found **3 files**.");
    EXPECT_EQ(detail->logToggle()->text(), QStringLiteral("Activity (1 step · 300 tokens)"));
    EXPECT_TRUE(detail->copyButton()->isVisible());
    EXPECT_TRUE(detail->runTimeLabel()->isVisible());
    EXPECT_EQ(w.bash->inputs(), std::vector<JSONValue>{JSONValue::object({{"command", "ls"}})});
    EXPECT_EQ(w.published(id)->title, "List the files");
    EXPECT_TRUE(detail->showLog());
    w.save(QStringLiteral("succeeded"));
}

TEST(TasksView, CancellingATaskThatWaitsRefusesItsApprovalFirst)
{
    TasksWindow w;
    w.h.modelServer.enqueueStream(
        ReplyStream().toolUse("t1", "bash", R"({"command":"rm -r build"})").stop("tool_use").sse());
    // After the refusal the run asks the model again, and stays there until it is cancelled.
    const std::shared_ptr<Pause> after = w.pause();
    w.h.modelServer.enqueue(ReplyStream().text("Understood.").heldAt(after, 0));
    const UUID id = w.startElsewhere("Clean up");
    ASSERT_TRUE(w.reaches(id, TaskStatus::waitingForApproval));
    w.h.model->setSelectedTaskID(id);
    ASSERT_NE(w.view->detail(), nullptr);
    ASSERT_EQ(w.view->detail()->cards().size(), 1);

    w.view->detail()->cancelButton()->click();

    // Refused at once, before the cancel reaches the manager on its worker.
    EXPECT_TRUE(w.h.approvals.background().empty());
    ASSERT_TRUE(w.reaches(id, TaskStatus::cancelled));
    EXPECT_TRUE(w.bash->inputs().empty());
    EXPECT_EQ(w.activityOf(id), QStringLiteral("Cancelled"));
    EXPECT_TRUE(w.view->detail()->runAgainButton()->isVisible());
}

TEST(TasksView, AllowingForTheConversationLetsTheTasksNextCallRunWithoutACard)
{
    TasksWindow w;
    w.h.modelServer.enqueueStream(
        ReplyStream().toolUse("t1", "bash", R"({"command":"ls"})").stop("tool_use").sse());
    w.h.modelServer.enqueueStream(
        ReplyStream().toolUse("t2", "bash", R"({"command":"pwd"})").stop("tool_use").sse());
    w.h.modelServer.enqueueStream(ReplyStream().text("Both ran.").sse());
    const UUID id = w.startElsewhere("Look around");
    w.h.model->showTasks(id);
    ASSERT_TRUE(
        w.h.waitFor([&] { return w.view->detail() && w.view->detail()->cards().size() == 1; }));

    cardButton(w.view->detail()->cards().front(), QStringLiteral("Allow for this conversation"))
        ->click();

    // Nobody answers anything more: the second call needs no card.
    ASSERT_TRUE(w.reaches(id, TaskStatus::succeeded));
    EXPECT_EQ(w.bash->inputs(), (std::vector<JSONValue>{JSONValue::object({{"command", "ls"}}),
                                                        JSONValue::object({{"command", "pwd"}})}));
}

TEST(TasksView, DeleteAndClearFinishedTakeTheRowsAwayAtOnce)
{
    TasksWindow w;
    const std::shared_ptr<Pause> held = w.pause();
    w.h.modelServer.enqueue(ReplyStream().text("Working.").heldAt(held, 0));
    const UUID running = w.startElsewhere("Still running");
    const UUID failedA = w.h.engine->tasks()->recordFailure("A", "a", TaskOrigin::user(), "x")->id;
    const UUID failedB = w.h.engine->tasks()->recordFailure("B", "b", TaskOrigin::user(), "y")->id;
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->tasks().rowCount() == 3; }));

    // Deleting the selected task: its row goes, and the form comes back.
    w.clickRow(failedA);
    ASSERT_NE(w.view->detail(), nullptr);
    std::unique_ptr<QMenu> menu(w.view->contextMenu(*w.published(failedA), nullptr));
    menu->actions().back()->trigger();
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->tasks().rowOf(failedA) < 0; }));
    EXPECT_EQ(w.view->detail(), nullptr);
    EXPECT_TRUE(w.view->newTaskForm()->isVisible());
    EXPECT_EQ(w.h.engine->tasks()->record(failedA), nullptr);

    // Clearing takes the other finished one and leaves the running one.
    ASSERT_TRUE(w.view->clearFinishedButton()->isEnabled());
    w.view->clearFinishedButton()->click();
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->tasks().rowOf(failedB) < 0; }));
    EXPECT_EQ(w.view->tasks().rowCount(), 1);
    EXPECT_GE(w.view->tasks().rowOf(running), 0);
    EXPECT_FALSE(w.view->clearFinishedButton()->isEnabled());
}

TEST(TasksView, ADeletionTheDiskRefusesLeavesTheListAndTheFileAndSaysWhy)
{
    TasksWindow w;
    const UUID kept = w.h.engine->tasks()->recordFailure("A", "a", TaskOrigin::user(), "x")->id;
    const UUID other = w.h.engine->tasks()->recordFailure("B", "b", TaskOrigin::user(), "y")->id;
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->tasks().rowCount() == 2; }));
    const std::filesystem::path file = w.h.engine->paths().tasks();
    const std::string bytes = test::readFile(file);
    QLabel *failure = w.view->deletionFailureLabel();
    EXPECT_FALSE(failure->isVisibleTo(w.view));

    const struct
    {
        const char *name;
        std::function<void()> act;
        const char *prefix;
    } deletions[] = {
        {"Delete",
         [&] {
             std::unique_ptr<QMenu> menu(w.view->contextMenu(*w.published(kept), nullptr));
             menu->actions().back()->trigger();
         },
         TasksView::kDeleteFailedPrefix},
        {"Clear finished", [&] { w.view->clearFinishedButton()->click(); },
         TasksView::kClearFailedPrefix},
    };
    for (const auto &deletion : deletions) {
        SCOPED_TRACE(deletion.name);
        test::FailingWrites disk(test::FailingWrites::Kind::fileSizeLimit, w.h.dir / "limit");
        disk.arm();
        deletion.act();
        ASSERT_TRUE(w.h.waitFor(
            [&] { return failure->text().startsWith(QString::fromUtf8(deletion.prefix)); }));
        disk.lift();
        EXPECT_TRUE(failure->isVisibleTo(w.view));
        EXPECT_GT(failure->text().size(), QString::fromUtf8(deletion.prefix).size());
        EXPECT_EQ(w.view->tasks().rowCount(), 2);
        EXPECT_EQ(w.h.engine->tasks()->all().size(), 2u);
        EXPECT_EQ(test::readFile(file), bytes);
    }

    // Once the disk takes it, the deletion asked for then is the one written, and the note goes.
    std::unique_ptr<QMenu> menu(w.view->contextMenu(*w.published(kept), nullptr));
    menu->actions().back()->trigger();
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->tasks().rowOf(kept) < 0; }));
    EXPECT_FALSE(failure->isVisibleTo(w.view));
    const auto saved = JSONFileStore<std::vector<TaskRecord>>(file).load().value();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().id, other);
}

TEST(TasksView, ClearFinishedAndTheRowMenuFollowWhatIsFinished)
{
    AppModelHarness h;
    TasksView view(*h.model);
    view.resize(860, 560);
    view.show();

    // An empty list: its empty state, the form, nothing to clear.
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_FALSE(view.clearFinishedButton()->isEnabled());
    view.grab().save(qttest::outputPath(QStringLiteral("tasks-window-empty.png")));

    struct Case
    {
        std::vector<TaskStatus> statuses;
        bool clearable;
    };
    using S = TaskStatus;
    const Case cases[] = {
        {{S::queued, S::running, S::waitingForApproval}, false},
        {{S::running, S::succeeded}, true},
        {{S::failed}, true},
        {{S::queued, S::cancelled, S::running}, true},
    };
    for (const Case &c : cases) {
        std::vector<TaskSnapshot> records;
        for (TaskStatus status : c.statuses)
            records.push_back(fabricated(status, toString(status)));
        test::ModelAccess::setTasks(*h.model, records);
        SCOPED_TRACE(records.front()->title);
        EXPECT_FALSE(view.emptyState()->isVisible());
        EXPECT_EQ(view.clearFinishedButton()->isEnabled(), c.clearable);
        for (const TaskSnapshot &record : records) {
            SCOPED_TRACE(record->title);
            const std::unique_ptr<QMenu> menu(view.contextMenu(*record, nullptr));
            const std::vector<QString> expected = isFinished(record->status)
                                                      ? std::vector<QString>{"Delete"}
                                                      : std::vector<QString>{"Cancel", "Delete"};
            EXPECT_EQ(actionTexts(*menu), expected);
        }
    }
}

TEST(TasksView, StartTaskTitlesTheTaskWithTheFirstFiftyCharactersOfThePromptAsTyped)
{
    TasksWindow w;
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
                               "\x91\xA7"; // one character of three people joined
    struct Case
    {
        const char *what;
        std::string prompt;
        std::string title;
    };
    const Case cases[] = {
        {"long", std::string(60, 'a') + std::string(60, 'b'), std::string(50, 'a')},
        {"a leading line break", "\nResearch " + std::string(60, 'c'),
         "\nResearch " + std::string(40, 'c')},
        {"an emoji", family + std::string(60, 'd'), family + std::string(49, 'd')},
        {"short", "Ten chars!", "Ten chars!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<UUID> before = w.h.model->selectedTaskID();
        const size_t listed = w.h.model->tasks().size();
        w.typePrompt(QString::fromStdString(c.prompt));
        ASSERT_TRUE(w.view->startButton()->isEnabled());
        // What the editor holds when the window first lists the new task.
        std::optional<QString> editorWhenListed;
        const QMetaObject::Connection watching =
            QObject::connect(w.h.model.get(), &AppModel::tasksChanged, [&] {
                if (!editorWhenListed && w.h.model->tasks().size() > listed)
                    editorWhenListed = w.view->promptEditor()->toPlainText();
            });

        w.view->startButton()->click();

        EXPECT_TRUE(w.view->promptEditor()->toPlainText().isEmpty());
        EXPECT_TRUE(w.view->placeholder()->isVisibleTo(w.view->newTaskForm()));
        ASSERT_TRUE(w.h.waitFor([&] { return w.h.model->selectedTaskID() != before; }));
        QObject::disconnect(watching);
        EXPECT_EQ(editorWhenListed, QString());
        const TaskSnapshot task = w.published(*w.h.model->selectedTaskID());
        ASSERT_TRUE(task);
        EXPECT_EQ(task->title, c.title);
        EXPECT_EQ(task->prompt, c.prompt);
        EXPECT_EQ(task->origin, TaskOrigin::user());
        ASSERT_NE(w.view->detail(), nullptr);
        EXPECT_EQ(w.view->detail()->task()->id, task->id);
    }
    EXPECT_TRUE(w.h.waitFor([&] {
        return w.h.engine->settings()->current().completedGuideSteps.contains("background");
    }));
}

TEST(TasksView, StartTaskNeedsTheAnthropicKeyAndSomethingToDo)
{
    AppModelHarness::Options options = oneSlot();
    options.keys.clear();
    TasksWindow w(options);
    EXPECT_TRUE(w.view->keyHint()->isVisible());
    w.typePrompt(QStringLiteral("Research pricing"));
    EXPECT_FALSE(w.view->startButton()->isEnabled());
    w.save(QStringLiteral("no-key"));

    // A key saved elsewhere takes the hint away.
    ASSERT_EQ(qttest::awaitTask(w.h.model->saveKey(
                  "sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789", SecretKey::anthropicAPIKey)),
              std::nullopt);
    ASSERT_TRUE(w.h.waitFor([&] { return w.view->startButton()->isEnabled(); }));
    EXPECT_FALSE(w.view->keyHint()->isVisible());

    struct Case
    {
        const char *prompt;
        bool placeholder;
        bool startable;
    };
    const Case cases[] = {
        {"", true, false},           {" ", false, false},
        {"  \n\n\t ", false, false}, {"\u00A0\u2028", false, false},
        {" x ", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompt);
        w.typePrompt(QString::fromUtf8(c.prompt));
        EXPECT_EQ(w.view->placeholder()->isVisible(), c.placeholder);
        EXPECT_EQ(w.view->startButton()->isEnabled(), c.startable);
    }
    // A disabled button starts nothing.
    w.typePrompt(QStringLiteral("   "));
    w.view->startTask();
    EXPECT_EQ(w.view->promptEditor()->toPlainText(), QStringLiteral("   "));
}

TEST(TasksView, TheSelectionIsTheModelsAndEachNewSelectionGetsAFreshPane)
{
    AppModelHarness h;
    TaskRecord first(UUID::random(), "First", "one", TaskOrigin::user(), Date{1000});
    first.liveText = "Partial";
    const TaskSnapshot second = fabricated(TaskStatus::succeeded, "Second");
    test::ModelAccess::setTasks(*h.model, {second, std::make_shared<const TaskRecord>(first)});
    TasksView view(*h.model);
    view.resize(860, 560);
    view.show();
    const auto selectedRows = [&] { return view.list()->selectionModel()->selectedRows(); };

    h.model->setSelectedTaskID(first.id);
    ASSERT_EQ(selectedRows(), QModelIndexList{view.tasks().index(1)});
    TaskDetail *pane = view.detail();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->task()->id, first.id);
    pane->logToggle()->click();

    // A newer record of the selected task: the same pane, the log still open.
    TaskRecord newer = first;
    newer.liveText += " and more";
    test::ModelAccess::setTasks(*h.model, {second, std::make_shared<const TaskRecord>(newer)});
    EXPECT_EQ(view.detail(), pane);
    EXPECT_EQ(pane->resultView()->text(), "Partial and more");
    EXPECT_TRUE(pane->showLog());

    // Another selection by a click: the model's, with a fresh pane, its log collapsed.
    const QModelIndex row = view.tasks().index(0);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {},
                      view.list()->visualRect(row).center());
    EXPECT_EQ(h.model->selectedTaskID(), second->id);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->task()->id, second->id);
    EXPECT_FALSE(view.detail()->showLog());
    h.model->setSelectedTaskID(first.id);
    EXPECT_FALSE(view.detail()->showLog());

    // Deselected, or selected away to a task that is not listed: the form.
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.list()->visualRect(view.tasks().index(1)).center());
    EXPECT_EQ(h.model->selectedTaskID(), std::nullopt);
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_TRUE(view.newTaskForm()->isVisible());
    h.model->setSelectedTaskID(UUID::random());
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_TRUE(selectedRows().isEmpty());
}

TEST(TasksView, ElapsedTimesMoveOnOnlyWhileTheViewIsShown)
{
    AppModelHarness h;
    test::ModelAccess::setTasks(*h.model, {fabricated(TaskStatus::running)}); // made at 1000
    Date now{1010};
    TasksView view(*h.model, [&] { return now; });
    const QModelIndex row = view.tasks().index(0);
    const auto elapsed = [&] { return view.rows().texts(row).elapsed; };
    view.resize(860, 560);
    view.show();
    EXPECT_EQ(elapsed(), tasktexts::elapsed(10));

    now = Date{1015};
    h.time.advance(TasksView::kTickSeconds);
    EXPECT_EQ(elapsed(), tasktexts::elapsed(15));

    // Hidden, it does nothing; shown again, it is up to date at once.
    view.hide();
    now = Date{1075};
    h.time.advance(10 * TasksView::kTickSeconds);
    EXPECT_EQ(elapsed(), tasktexts::elapsed(15));
    view.show();
    EXPECT_EQ(elapsed(), tasktexts::elapsed(75));
}

TEST(TasksView, TheWindowGivesTheListItsSidebarAndTheRestToTheDetail)
{
    TasksWindow w;
    ASSERT_NE(w.view, nullptr);
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Background Tasks"));
    const QList<int> sizes = w.view->splitter()->sizes();
    EXPECT_GE(sizes.front(), TasksView::kSidebarMinimumWidth);
    EXPECT_GT(sizes.back(), sizes.front());
    EXPECT_TRUE(w.view->newTaskForm()->isVisible());
    expectNamedControls(w.window);
    w.save(QStringLiteral("form"));
}

TEST(TasksView, ATaskWithMegabytesOfResultOpensAtOnceShowingItsBeginningAndCopiesItWhole)
{
    // Ten megabytes of words on one line, and as many on lines of their own.
    std::string oneLine;
    while (oneLine.size() < 10 * 1000 * 1000)
        oneLine += "lorem ipsum dolor sit amet ";
    std::string lines;
    while (lines.size() < 10 * 1000 * 1000)
        lines += "- lorem ipsum dolor sit amet, consectetur adipiscing elit\n";
    for (const std::string *result : {&oneLine, &lines}) {
        SCOPED_TRACE(result == &oneLine ? "one line" : "many lines");
        TasksWindow w;
        TaskRecord task(UUID::random(), "Long report", "Write it all", TaskOrigin::user(),
                        Date{1000});
        task.status = TaskStatus::succeeded;
        task.startedAt = Date{1001};
        task.finishedAt = Date{1060};
        task.resultText = *result;
        const UUID id = task.id;
        test::ModelAccess::setTasks(*w.h.model,
                                    {std::make_shared<const TaskRecord>(std::move(task))});
        w.window->resize(900, 600);
        QApplication::processEvents();

        // The click opens the task's pane, and the window answers the next event. (How soon is
        // LargeTextBench's to measure.)
        w.clickRow(id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_NE(w.view->detail(), nullptr);
        EXPECT_EQ(w.view->detail()->task()->id, id);
        EXPECT_TRUE(w.view->detail()->isVisibleTo(w.window));
        EXPECT_TRUE(qttest::answersNextEvent(*w.window));

        // The answer view is handed only the beginning: laying out all ten megabytes is what
        // would keep the click from being answered.
        TaskDetail *detail = w.view->detail();
        ASSERT_NE(detail, nullptr);
        const std::string &shown = detail->resultView()->text();
        EXPECT_FALSE(shown.empty());
        EXPECT_LE(shown.size(), largetext::kMostShownAnswerBytes);
        EXPECT_EQ(result->compare(0, shown.size(), shown), 0);
        EXPECT_TRUE(detail->cutNote()->isVisible());
        EXPECT_EQ(detail->cutNoteLabel()->text(),
                  QStringLiteral("Only the beginning of this long result is shown. Copy puts "
                                 "all of it on the clipboard."));
        w.save(result == &oneLine ? QStringLiteral("long-result-one-line")
                                  : QStringLiteral("long-result-lines"));

        // Copy takes the whole result; the record keeps it as it was.
        detail->copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().size(), qsizetype(result->size()));
        EXPECT_EQ(w.published(id)->resultText, *result);
    }
}
