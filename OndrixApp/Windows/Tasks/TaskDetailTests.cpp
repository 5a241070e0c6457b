// The detail pane of one background task, offscreen over a real application model and approvals
// centre: its status line, its answer or busy row, its activity log, the approval cards it
// shows and how they answer, Copy and Run again, and that a newer record of the same task is
// shown in place.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/RichTextLabel.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixApp/Windows/Tasks/TaskDetail.h"
#include "OndrixApp/Windows/Tasks/TaskTexts.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// Builds the record the tests start from. The random id keeps the approval requests of different
// records apart. Creation is fixed at Date{1000}, so start and finish times are written as offsets
// from createdAt. Everything not passed in here keeps its default until a test sets it.
TaskRecord makeRecord(TaskStatus status, std::string title = "Research pricing")
{
    TaskRecord task(UUID::random(), std::move(title), "Find the prices.", TaskOrigin::user(),
                    Date{1000});
    task.status = status;
    return task;
}

// Wraps the record as the shared, constant object a pane takes. A snapshot can't be edited
// afterwards, so a test that wants a change edits its own TaskRecord, wraps that again and hands
// it to setTask().
TaskSnapshot snapshot(TaskRecord record)
{
    return std::make_shared<const TaskRecord>(std::move(record));
}

// A pane of `record`, shown at a usual size.
struct Pane
{
    // The pane is shown because isVisible() is true only when a widget and its ancestors are
    // shown; the visibility checks below depend on it. The pane keeps a reference to the harness's
    // model, so a test declares the harness first, which makes it go last. Cancel is wired to a
    // function that does nothing.
    explicit Pane(AppModelHarness &h, TaskRecord record)
        : detail(snapshot(std::move(record)), *h.model, &h.approvals, [] {})
    {
        detail.resize(560, 520);
        detail.show();
    }

    void save(const QString &name)
    {
        // Delivers the layout requests still waiting for any widget (a null receiver means all of
        // them), so the picture has the geometry that follows the latest change.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        detail.grab().save(qttest::outputPath(QStringLiteral("task-detail-%1.png").arg(name)));
    }

    TaskDetail detail;
};

// A tool call of `taskID`'s run (the conversation's when none) waiting in the centre; its
// decision arrives in the returned value.
std::shared_ptr<std::optional<bool>> ask(ApprovalCenter &center, std::optional<UUID> taskID,
                                         ToolRisk risk = ToolRisk::sideEffect)
{
    // Empty while the request waits, then true or false. It is shared because the coroutine below
    // writes to it on its own schedule, while the test holds the other reference.
    auto decision = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes both values as parameters. Parameters are copied or
    // moved into the coroutine's frame, whereas captures would live in the closure, which is gone
    // at the end of this statement while the coroutine may still be waiting. The returned task is
    // dropped, and the coroutine goes on until the centre answers. A request without a task id
    // counts as the conversation's, not as background work.
    [](QCoro::Task<bool> asked, std::shared_ptr<std::optional<bool>> out)
        -> QCoro::Task<> {
        *out = co_await std::move(asked);
    }(center.request("bash", JSONValue::object({{"command", "rm -r build"}}), risk,
                     ToolContext{.taskID = taskID, .isBackground = taskID.has_value(), .stop = {}}),
        decision);
    return decision;
}

// The button texts as read from left to right. findChildren() follows the object tree, not the
// screen, hence the sort by x(). That position is relative to the parent widget, so the order has
// a meaning for buttons that sit side by side in one parent and have been laid out.
std::vector<QString> buttonTexts(ApprovalCard *card)
{
    auto found = card->findChildren<QPushButton *>();
    std::vector<QPushButton *> buttons(found.begin(), found.end());
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    std::vector<QString> texts;
    for (QPushButton *button : buttons)
        texts.push_back(button->text());
    return texts;
}

// Finds a button by its exact text, or returns null. The callers click the result straight away,
// so the text they pass has to match the card's wording to the letter.
QPushButton *buttonNamed(ApprovalCard *card, const QString &text)
{
    for (QPushButton *button : card->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(TaskDetail, TheStatusLineNamesTheOriginAndTheRunTimeOnlyWhenKnown)
{
    AppModelHarness h;
    struct Case
    {
        const char *what;
        TaskStatus status;
        TaskOrigin origin;
        std::optional<double> startedAfter;  // seconds after creation
        std::optional<double> finishedAfter; // seconds after creation
        const char *origins;                 // the origin part; "" when absent
        std::optional<double> runTime;       // the run time shown, in seconds
    };
    const UUID automation = UUID::random();
    // The run time counts from the start, not from creation: started at 3 and finished at 128
    // gives 125 seconds. It needs both ends, so the task cancelled before it started and the one
    // still running show none. An automation's name appears in either state, and the user's or
    // companion's origin leaves the part out.
    const Case cases[] = {
        {"two minutes and five seconds", TaskStatus::succeeded,
         TaskOrigin::automation(automation, "Morning digest"), 3, 128, "· Morning digest", 125},
        {"exactly two minutes", TaskStatus::failed, TaskOrigin::user(), 0, 120, "", 120},
        {"under a second", TaskStatus::succeeded, TaskOrigin::companion(), 10, 10.4, "", 0.4},
        {"cancelled before it started", TaskStatus::cancelled, TaskOrigin::user(), std::nullopt, 5,
         "", std::nullopt},
        {"still running", TaskStatus::running, TaskOrigin::automation(automation, "Digest"), 1,
         std::nullopt, "· Digest", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TaskRecord record = makeRecord(c.status);
        record.origin = c.origin;
        // A time the case doesn't give stays unset in the record, which is how a task that never
        // started differs from one that started at its creation (offset 0).
        if (c.startedAfter)
            record.startedAt = record.createdAt + *c.startedAfter;
        if (c.finishedAfter)
            record.finishedAt = record.createdAt + *c.finishedAfter;
        Pane pane(h, record);
        TaskDetail &detail = pane.detail;

        // The expected text comes from the record itself: this checks that the pane shows the
        // activity, not how the activity is worded.
        EXPECT_EQ(detail.activityLabel()->text().toStdString(), record.activity());
        EXPECT_EQ(detail.originLabel()->isVisible(), *c.origins != '\0');
        if (*c.origins) {
            EXPECT_EQ(detail.originLabel()->text().toStdString(), c.origins);
        }
        EXPECT_EQ(detail.runTimeLabel()->isVisible(), c.runTime.has_value());
        if (c.runTime) {
            // Compares formatted texts, not seconds, so the tiny rounding error of 1010.4 - 1010
            // matters only if it changes what is displayed.
            EXPECT_EQ(detail.runTimeLabel()->text(),
                      QStringLiteral("· ") + tasktexts::runTime(*c.runTime));
        }
        // Cancel and the pair Copy and Run again exclude each other: whatever the status, one side
        // is visible and the other hidden.
        const bool finished = isFinished(c.status);
        EXPECT_EQ(detail.cancelButton()->isVisible(), !finished);
        EXPECT_EQ(detail.copyButton()->isVisible(), finished);
        EXPECT_EQ(detail.runAgainButton()->isVisible(), finished);
    }
}

TEST(TaskDetail, ALongErrorOrAutomationNameLeavesThePaneAsNarrowAsBefore)
{
    AppModelHarness h;
    TaskRecord record = makeRecord(TaskStatus::failed);
    // An ordinary one-line label asks for the width of its whole text, so this name alone would
    // force the pane far beyond its usual 560 pixels.
    record.origin = TaskOrigin::automation(UUID::random(), "Weekly " + std::string(300, 'w'));
    std::string error;
    // 80 sentences of 42 characters make 3360 characters, each ending in a blank. That last blank
    // is part of the end expected below, so the text must not be trimmed.
    for (int i = 0; i < 80; ++i)
        error += "The service answered with an error again. ";
    record.errorMessage = error;
    Pane pane(h, record);

    // The window keeps the width the user gave it: the status line gives way instead.
    EXPECT_LT(pane.detail.minimumSizeHint().width(), 500);
    // What is not measured is left out of the middle, which the label elides: both ends stay.
    const QString shown = pane.detail.activityLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The service answered with an error again.")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("with an error again. ")));
    EXPECT_LE(shown.size(), windowtext::kMostLineCharacters + 1);
    EXPECT_TRUE(pane.detail.activityLabel()->shownText().contains(QStringLiteral("…")));
}

TEST(TaskDetail, TheAnswerIsTheLiveTextWhileRunningAndTheResultOnceFinished)
{
    AppModelHarness h;
    struct Case
    {
        const char *what;
        TaskStatus status;
        const char *live;
        const char *result;
        std::optional<std::string> shown; // the Markdown shown; none: the busy row
    };
    // An absent value and an empty one differ here: absent means the busy row stands in for the
    // answer, empty means the Markdown view is visible with nothing in it. The sixth case shows
    // that a finished task never falls back on its live text: "Found" is still in the record, yet
    // the empty result is what appears.
    const Case cases[] = {
        {"queued", TaskStatus::queued, "", "", std::nullopt},
        {"running without text yet", TaskStatus::running, "", "", std::nullopt},
        {"streaming", TaskStatus::running, "Found **two** so far", "", "Found **two** so far"},
        {"waiting with text", TaskStatus::waitingForApproval, "Checking", "", "Checking"},
        {"finished", TaskStatus::succeeded, "Found **two** so far", "## Prices", "## Prices"},
        {"finished with nothing to say", TaskStatus::succeeded, "Found", "", ""},
        {"failed", TaskStatus::failed, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TaskRecord record = makeRecord(c.status);
        record.liveText = c.live;
        record.resultText = c.result;
        Pane pane(h, record);
        // Exactly one of the two is visible in every case, so the pane neither shows both nor
        // leaves the place blank.
        EXPECT_EQ(pane.detail.busyRow()->isVisible(), !c.shown.has_value());
        EXPECT_EQ(pane.detail.resultView()->isVisible(), c.shown.has_value());
        if (c.shown) {
            EXPECT_EQ(pane.detail.resultView()->text(), *c.shown);
        }
    }
}

TEST(TaskDetail, OnlyTheAnswerIsMarkdownEverythingElseIsShownAsWritten)
{
    AppModelHarness h;
    TaskRecord record = makeRecord(TaskStatus::failed, "<b>Leads</b> & **more**");
    record.prompt = "List <i>leads</i> **now**";
    record.errorMessage = "Tool said <a href=\"x\">click</a>";
    record.resultText = "**Done**";
    record.startedAt = record.createdAt;
    record.finishedAt = record.createdAt + 65;
    Pane pane(h, record);
    TaskDetail &detail = pane.detail;
    // The prompt stays hidden until its disclosure is opened, and the loop below expects all three
    // labels to be visible.
    detail.instructionsToggle()->click();

    for (QLabel *label : {detail.titleLabel(), detail.errorLabel(), detail.promptLabel()}) {
        // This check carries the proof. QLabel's default format guesses, and would render the tags
        // as rich text, while text() returns the string as it was set in either case; the
        // comparisons below would pass even then.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->isVisible());
    }
    EXPECT_EQ(detail.titleLabel()->text(), QStringLiteral("<b>Leads</b> & **more**"));
    EXPECT_EQ(detail.promptLabel()->text(), QStringLiteral("List <i>leads</i> **now**"));
    EXPECT_EQ(detail.errorLabel()->text(), QStringLiteral("Tool said <a href=\"x\">click</a>"));
    EXPECT_TRUE(detail.errorLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(detail.resultView()->blocks().front().text, "**Done**");
    pane.save(QStringLiteral("failed"));
}

TEST(TaskDetail, ALogOfLongSummariesIsMadeOnlyWhenShownWithTheirBeginningAndCopiedWhole)
{
    // A web search stores its query whole, as its summary: megabytes, from a real run. And a
    // run of thousands of calls. Neither may cost a pane whose log is collapsed anything.
    std::string huge;
    // Adds 27 bytes a turn and stops at the first multiple not below ten million, 10,000,017. The
    // text is plain ASCII, so byte counts and QString lengths agree, which the size checks below
    // use.
    while (huge.size() < 10 * 1000 * 1000)
        huge += "lorem ipsum dolor sit amet ";
    AppModelHarness h;
    TaskRecord record = makeRecord(TaskStatus::succeeded);
    record.resultText = "Found it.";
    // The huge text is both the input preview and the summary, so the row has no short text to
    // fall back on. With the 3000 calls that follow, the log has 3001 entries.
    record.toolLog.push_back(ToolLogEntry{"search", "web_search", huge, false, huge, Date{1000}});
    for (int i = 0; i < 3000; ++i)
        record.toolLog.push_back(ToolLogEntry{"call-" + std::to_string(i), "bash",
                                              R"({"command":"ls"})", false, "3 files", Date{1000}});
    // The test keeps this pointer to compare it at the end with the one the pane holds, so it
    // builds the pane directly and not through Pane, which wraps a record of its own.
    const TaskSnapshot task = snapshot(record);
    TaskDetail detail(task, *h.model, &h.approvals, [] {});
    detail.resize(560, 520);
    detail.show();
    EXPECT_TRUE(qttest::answersNextEvent(detail));
    // No rows exist at all, as opposed to being hidden, yet the heading already counts all the
    // steps: it is made from the record, not from the rows.
    EXPECT_TRUE(detail.logRows().isEmpty());
    EXPECT_EQ(detail.logToggle()->text(), QStringLiteral("Activity (3001 steps · 0 tokens)"));

    detail.logToggle()->click();
    EXPECT_TRUE(qttest::answersNextEvent(detail));
    const QList<QWidget *> rows = detail.logRows();
    ASSERT_EQ(rows.size(), 3001);
    const QString shown = rows.front()
                              ->findChild<RichTextLabel *>(QStringLiteral("detail"))
                              ->document()
                              ->toPlainText();
    // At most 2048 bytes of the summary and one character for the ellipsis. With that last
    // character chopped off, the rest must be an unaltered beginning of the summary.
    EXPECT_LE(shown.size(), qsizetype(TaskDetail::kMostShownDetailBytes) + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(huge.starts_with(shown.chopped(1).toStdString()));
    auto *copy = rows.front()->findChild<QToolButton *>(QStringLiteral("copyDetail"));
    ASSERT_NE(copy, nullptr);
    // isVisibleTo() asks whether anything between the button and the pane hides it, so being
    // scrolled out of sight makes no difference.
    EXPECT_TRUE(copy->isVisibleTo(&detail));
    EXPECT_FALSE(copy->accessibleName().isEmpty());
    // A detail shown whole has nothing more to copy.
    EXPECT_FALSE(
        rows.back()->findChild<QToolButton *>(QStringLiteral("copyDetail"))->isVisibleTo(&detail));

    // Emptied first, so that the length found afterwards can only come from the click.
    QGuiApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), qsizetype(huge.size()));
    // The pane still holds the very record it was given, with the summary whole: the cut is made
    // for display and never reaches the data.
    EXPECT_EQ(detail.task(), task);
    EXPECT_EQ(detail.task()->toolLog.front().summary, huge);
}

TEST(TaskDetail, TheActivityLogCountsItsStepsAndShowsEachCall)
{
    AppModelHarness h;
    // The second field is the call's outcome: none while it runs, true when it failed, false when
    // it succeeded. Without a summary, the row shows the input preview.
    const auto entry = [](std::string id, std::optional<bool> isError,
                          std::optional<std::string> summary) {
        return ToolLogEntry{std::move(id),      "bash",    R"({"command":"ls -la"})", isError,
                            std::move(summary), Date{1000}};
    };
    struct Case
    {
        std::vector<ToolLogEntry> log;
        Usage usage;
        const char *heading;
        std::vector<std::pair<QString, QString>> rows; // symbol and detail of each row
    };
    // The token count adds the first two usage numbers and leaves out the other two: {100, 50,
    // 900, 800} reads as 150 tokens. One step is written in the singular, none and two in the
    // plural.
    const Case cases[] = {
        {{}, Usage{}, "Activity (0 steps · 0 tokens)", {}},
        {{entry("a", std::nullopt, std::nullopt)},
         Usage{100, 50, 900, 800},
         "Activity (1 step · 150 tokens)",
         {{"circle.dotted", R"({"command":"ls -la"})"}}},
        {{entry("a", true, "Permission denied"), entry("b", false, std::nullopt)},
         Usage{3, 4, 0, 0},
         "Activity (2 steps · 7 tokens)",
         {{"exclamationmark.circle", "Permission denied"},
          {"checkmark.circle", R"({"command":"ls -la"})"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        TaskRecord record = makeRecord(TaskStatus::running);
        record.toolLog = c.log;
        record.usage = c.usage;
        Pane pane(h, record);
        TaskDetail &detail = pane.detail;
        EXPECT_EQ(detail.logToggle()->text().toStdString(), c.heading);

        // Collapsed at first; the disclosure opens it.
        EXPECT_FALSE(detail.showLog());
        // Accepts both no rows and hidden ones, since this test is about what the user sees.
        for (QWidget *row : detail.logRows())
            EXPECT_FALSE(row->isVisible());
        detail.logToggle()->click();
        EXPECT_TRUE(detail.showLog());

        const QList<QWidget *> rows = detail.logRows();
        ASSERT_EQ(size_t(rows.size()), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            QWidget *row = rows[int(i)];
            EXPECT_TRUE(row->isVisible());
            EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("symbol"))
                          ->property("symbolName")
                          .toString(),
                      c.rows[i].first);
            EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("name"))->text().toStdString(),
                      ToolLogEntry::friendlyName("bash"));
            EXPECT_EQ(row->findChild<RichTextLabel *>(QStringLiteral("detail"))
                          ->document()
                          ->toPlainText(),
                      c.rows[i].second);
        }
    }
}

TEST(TaskDetail, ShowsTheCardsOfItsOwnTaskOnlyAndTheyAnswerThroughTheCentre)
{
    AppModelHarness h;
    const TaskRecord record = makeRecord(TaskStatus::waitingForApproval);
    const UUID otherTask = UUID::random();
    const auto conversations = ask(h.approvals, std::nullopt);
    const auto others = ask(h.approvals, otherTask);
    // All three requests are waiting before the pane exists, so it must pick up the one already
    // there for its task as well as those that arrive later.
    const auto once = ask(h.approvals, record.id);
    Pane pane(h, record);
    TaskDetail &detail = pane.detail;

    ASSERT_EQ(detail.cards().size(), 1);
    EXPECT_EQ(detail.cards().front()->request().taskID, record.id);
    EXPECT_EQ(buttonTexts(detail.cards().front()),
              (std::vector<QString>{"Deny", "Allow for this conversation", "Allow once"}));
    pane.save(QStringLiteral("waiting"));

    // Cards come and go with the centre's requests of this task.
    const auto irreversible = ask(h.approvals, record.id, ToolRisk::irreversible);
    // No events are processed between the request and this check: the new card has to be there by
    // the time the request call returns. An irreversible call offers no button that would also
    // allow later ones.
    ASSERT_EQ(detail.cards().size(), 2);
    EXPECT_EQ(buttonTexts(detail.cards()[1]), (std::vector<QString>{"Deny", "Approve"}));

    buttonNamed(detail.cards().front(), QStringLiteral("Allow once"))->click();
    // Compares the optional itself, so a request still undecided equals neither true nor false and
    // fails the check. Allowing once must leave no grant behind for the task.
    EXPECT_EQ(*once, true);
    EXPECT_FALSE(h.approvals.grants().contains(record.id));
    ASSERT_EQ(detail.cards().size(), 1);
    // The first card has gone with its answer, so the front one is now that of the irreversible
    // request.
    buttonNamed(detail.cards().front(), QStringLiteral("Deny"))->click();
    EXPECT_EQ(*irreversible, false);
    EXPECT_TRUE(detail.cards().empty());

    // "Allow for this conversation" grants the tool to this task alone.
    const auto always = ask(h.approvals, record.id);
    ASSERT_EQ(detail.cards().size(), 1);
    buttonNamed(detail.cards().front(), QStringLiteral("Allow for this conversation"))->click();
    EXPECT_EQ(*always, true);
    EXPECT_EQ(h.approvals.grants().at(record.id), std::set<std::string>{"bash"});

    // The others' requests were never touched.
    EXPECT_FALSE(conversations->has_value());
    EXPECT_FALSE(others->has_value());
}

TEST(TaskDetail, CopyPutsTheResultOnTheClipboardAndTheCompanionSaysCopied)
{
    for (const char *result : {"## Prices\n\n| A | 1 |", ""}) {
        SCOPED_TRACE(result);
        // A new harness for each result gives the companion a fresh state and clock.
        AppModelHarness h;
        // Something must be held beforehand, or the empty result would pass without Copy having
        // replaced anything.
        QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
        TaskRecord record = makeRecord(TaskStatus::succeeded);
        record.resultText = result;
        Pane pane(h, record);

        pane.detail.copyButton()->click();

        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(result));
        CompanionState &companion = h.model->companion();
        EXPECT_EQ(companion.mode(), CompanionMode::done());
        EXPECT_EQ(companion.bubble(), QStringLiteral("Copied"));
        // The harness's clock is moved by hand, with no real waiting. 1.4 seconds is just short of
        // kCopiedSeconds (1.5), and the further 0.1 reaches it, so these steps have to follow that
        // constant when it changes.
        h.time.advance(1.4);
        EXPECT_EQ(companion.bubble(), QStringLiteral("Copied"));
        h.time.advance(0.1);
        EXPECT_EQ(companion.mode(), CompanionMode::idle());
        EXPECT_EQ(companion.bubble(), QString());
    }
}

TEST(TaskDetail, RunAgainStartsTheSameTaskFromTheSameOriginAndSelectsIt)
{
    AppModelHarness h;
    TaskRecord record = makeRecord(TaskStatus::succeeded, "Morning digest");
    record.origin = TaskOrigin::automation(UUID::random(), "Morning digest");
    record.prompt = "Summarise my morning.";
    // The record is given to the pane alone and never to the task manager, so Run again has to
    // work from what the pane holds.
    Pane pane(h, record);

    pane.detail.runAgainButton()->click();

    // The new task is selected some time after the click, so the test waits for a selection other
    // than the old task. It stops here on failure, because the next line reads the selected id.
    ASSERT_TRUE(h.waitFor(
        [&] { return h.model->selectedTaskID() && *h.model->selectedTaskID() != record.id; }));
    const TaskSnapshot again = h.engine->tasks()->record(*h.model->selectedTaskID());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title, "Morning digest");
    EXPECT_EQ(again->prompt, "Summarise my morning.");
    EXPECT_EQ(again->origin, record.origin);
    // The window's list has it as soon as it is selected.
    EXPECT_TRUE(std::any_of(h.model->tasks().begin(), h.model->tasks().end(),
                            [&](const TaskSnapshot &task) { return task->id == again->id; }));
}

TEST(TaskDetail, ANewerRecordOfTheTaskIsShownInPlace)
{
    AppModelHarness h;
    TaskRecord record = makeRecord(TaskStatus::running);
    // Enough text that, in the small pane set below, the content is taller than the view and there
    // is something to scroll.
    record.liveText = std::string(40, 'x') + "\n\n" + std::string(2000, 'y');
    record.toolLog = {ToolLogEntry{"a", "bash", "{}", std::nullopt, std::nullopt, Date{1000}}};
    Pane pane(h, record);
    TaskDetail &detail = pane.detail;
    detail.resize(420, 200);
    detail.logToggle()->click();
    detail.instructionsToggle()->click();
    QScrollBar *scroll = detail.scrollArea()->verticalScrollBar();
    // The range grows only once the layout has run, and a scroll bar clamps its value to its
    // range: set any sooner, 40 could end up as less and the later comparison would mean nothing.
    ASSERT_TRUE(h.waitFor([&] { return scroll->maximum() > 40; }));
    scroll->setValue(40);
    // Kept to show by its address that the same view goes on being used, both while the text grows
    // and when the result takes its place.
    MarkdownView *answer = detail.resultView();

    // A copy keeps the id, which makes it a newer record of the same task as setTask() requires.
    // One call in it finishes and another begins, so an existing row changes while a second is
    // added.
    TaskRecord newer = record;
    newer.liveText += " and more";
    newer.toolLog.front().isError = false;
    newer.toolLog.push_back(ToolLogEntry{"b", "bash", "{}", std::nullopt, std::nullopt, Date{2}});
    detail.setTask(snapshot(newer));

    EXPECT_EQ(detail.resultView(), answer);
    EXPECT_EQ(answer->text(), newer.liveText);
    EXPECT_TRUE(detail.showLog());
    EXPECT_EQ(detail.logRows().size(), 2);
    EXPECT_TRUE(TaskDetail::isExpanded(*detail.instructionsToggle()));
    EXPECT_TRUE(detail.promptLabel()->isVisible());
    EXPECT_EQ(scroll->value(), 40);

    // Finishing switches the actions and the answer at once.
    newer.status = TaskStatus::succeeded;
    // The live text is still in the record, so this also shows that the result takes over from it.
    newer.resultText = "All done.";
    detail.setTask(snapshot(newer));
    EXPECT_EQ(detail.resultView(), answer);
    EXPECT_EQ(answer->text(), "All done.");
    EXPECT_FALSE(detail.cancelButton()->isVisible());
    EXPECT_TRUE(detail.copyButton()->isVisible());
}

TEST(TaskDetail, AnAnswerTooLongToShowWholeShowsItsBeginningWithANote)
{
    AppModelHarness h;
    const size_t most = largetext::kMostShownAnswerBytes;
    // Exactly the limit is still shown whole; one byte more is cut. The note for a running task
    // doesn't mention Copy, whose button is hidden until the task finishes.
    const std::string atTheLimit(most, 'a');
    const struct
    {
        const char *name;
        TaskStatus status;
        std::string answer;
        bool cut;
        const char *note;
    } cases[] = {
        {"a result as long as is shown", TaskStatus::succeeded, atTheLimit, false, ""},
        {"a byte longer", TaskStatus::succeeded, atTheLimit + "b", true,
         "Only the beginning of this long result is shown. Copy puts all of it on the "
         "clipboard."},
        {"a long answer still streaming", TaskStatus::running, atTheLimit + "b", true,
         "Only the beginning of this long answer is shown."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskRecord record = makeRecord(c.status);
        (c.status == TaskStatus::running ? record.liveText : record.resultText) = c.answer;
        Pane pane(h, record);
        const std::string shown = pane.detail.resultView()->text();
        EXPECT_EQ(shown.size() < c.answer.size(), c.cut);
        // What is shown must be an exact beginning of the answer, with nothing appended: that it
        // was cut is told by the note alone.
        EXPECT_EQ(c.answer.compare(0, shown.size(), shown), 0);
        EXPECT_EQ(pane.detail.cutNote()->isVisible(), c.cut);
        if (c.cut) {
            EXPECT_EQ(pane.detail.cutNoteLabel()->text(), QString::fromUtf8(c.note));
        }
        // More of an answer already cut changes nothing shown.
        if (c.status == TaskStatus::running) {
            // The growth lies wholly beyond the cut, so the text in the view has to stay the same
            // to the byte.
            record.liveText += std::string(1000, 'c');
            pane.detail.setTask(snapshot(record));
            EXPECT_EQ(pane.detail.resultView()->text(), shown);
        }
    }
}
