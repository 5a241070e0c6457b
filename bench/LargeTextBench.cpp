// What a stored text of megabytes costs the windows that show it, offscreen, over a started
// application model (the tests' harnesses): a task's result of 10 MB, on one line and on many
// lines, from the click on its row until its pane is laid out and drawn; and an automation's
// instructions of 10 MB (on one line, on many lines) and of just under the most an editor holds,
// at each step of changing them: selecting it, Edit, a keystroke into the editor, Done, each until
// the window is laid out and drawn (goal: 2 s or less for every step). The time reported is the
// slowest step of a run; the counters are each step's median over the runs, in milliseconds.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationsView.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Tasks/TaskDetail.h"
#include "OndrixApp/Windows/Tasks/TasksView.h"
#include "tests/support/AutomationsWindowTest.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TasksWindowHarness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace ondrix;

namespace {

constexpr std::size_t kTenMegabytes = 10 * 1000 * 1000;

// Whether a bench could not measure what it is for; the program then ends with a failure.
bool failed = false;

void fail(benchmark::State &state, const char *why)
{
    std::fprintf(stderr, "%s\n", why);
    failed = true;
    state.SkipWithError(why);
}

// `start`, then `piece` again and again while the whole stays within `bytes`.
std::string filled(std::string start, std::string_view piece, std::size_t bytes)
{
    while (start.size() + piece.size() <= bytes)
        start += piece;
    return start;
}

// Milliseconds from `act` until the layout and painting of `window` it causes are done.
double millisecondsOf(QWidget &window, const std::function<void()> &act)
{
    const auto start = std::chrono::steady_clock::now();
    act();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPixmap drawn = window.grab();
    benchmark::DoNotOptimize(drawn);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Lets the GUI thread take in what the last step posted, so that the next step starts at rest.
void settle(QWidget &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    window.grab();
}

TaskSnapshot finishedTask(const std::string &title, std::string result)
{
    TaskRecord task(UUID::random(), title, "Write it all", TaskOrigin::user(), Date{1000});
    task.status = TaskStatus::succeeded;
    task.startedAt = Date{1001};
    task.finishedAt = Date{1060};
    task.resultText = std::move(result);
    return std::make_shared<const TaskRecord>(std::move(task));
}

// A click on the row of a finished task whose result is `result`, in the tasks window as the
// program opens it, until its pane is laid out and drawn. Another task's row is clicked between
// runs (not measured), so that each run's click makes the pane afresh, as a new selection does.
void BM_TaskResultOpens(benchmark::State &state, const std::string &result)
{
    test::TasksWindow w;
    if (!w.view || !w.view->hasAnthropicKey()) {
        fail(state, "the tasks window did not open");
        return;
    }
    const TaskSnapshot longTask = finishedTask("Long report", result);
    const TaskSnapshot shortTask = finishedTask("Short note", "Done.");
    test::ModelAccess::setTasks(*w.h.model, {longTask, shortTask});
    w.window->resize(900, 600);
    settle(*w.window);
    if (!w.view->tasks().index(w.view->tasks().rowOf(longTask->id)).isValid() ||
        !w.view->tasks().index(w.view->tasks().rowOf(shortTask->id)).isValid()) {
        fail(state, "the tasks are not listed");
        return;
    }

    std::vector<double> clicks;
    for (auto _ : state) {
        w.clickRow(shortTask->id);
        settle(*w.window);
        const double click = millisecondsOf(*w.window, [&] { w.clickRow(longTask->id); });
        // What was measured is the long task's pane, showing the beginning of its result.
        const TaskDetail *detail = w.view->detail();
        if (!detail || detail->resultView()->text().empty() ||
            detail->resultView()->text().size() >= result.size()) {
            fail(state, "the click did not show the beginning of the long result");
            return;
        }
        state.SetIterationTime(click / 1000);
        clicks.push_back(click);
    }
    state.counters["click_ms"] = median(clicks);
    state.counters["slowest_click_ms"] = *std::max_element(clicks.begin(), clicks.end());
}

const std::string &resultOnOneLine()
{
    static const std::string text = filled({}, "lorem ipsum dolor sit amet ", kTenMegabytes);
    return text;
}

const std::string &resultOfLines()
{
    static const std::string text =
        filled({}, "- lorem ipsum dolor sit amet, consectetur adipiscing elit\n", kTenMegabytes);
    return text;
}

BENCHMARK_CAPTURE(BM_TaskResultOpens, TenMegabytesOnOneLine, resultOnOneLine())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_TaskResultOpens, TenMegabytesOfLines, resultOfLines())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The automations window over the tests' started model (its five automations of a fresh data
// folder), as the window's tests have it.
class AutomationsWindow final : public test::AutomationsWindowTest
{
public:
    // False when the model never published its automations.
    bool open()
    {
        SetUp();
        if (h.model->automations().empty())
            return false;
        view = std::make_unique<AutomationsView>(*h.model, [] { return Date::now(); });
        view->resize(900, 620);
        view->show();
        settle(*view);
        return true;
    }

    // Stores `automation` and waits until the model publishes it as stored.
    bool store(const Automation &automation)
    {
        try {
            h.engine->automations()->upsert(automation, Date::now());
        } catch (const std::exception &error) {
            std::fprintf(stderr, "storing the automation failed: %s\n", error.what());
            return false;
        }
        return h.waitFor([&] {
            for (const Automation &published : h.model->automations()) {
                if (published.id == automation.id)
                    return published.promptTemplate == automation.promptTemplate;
            }
            return false;
        });
    }

    using AutomationsWindowTest::click;
    using AutomationsWindowTest::h;
    std::unique_ptr<AutomationsView> view;

private:
    void TestBody() override {}
};

// An automation whose instructions are `instructions` changed as a person does: selecting it in
// the list (from the gallery, so that its pane is made afresh), Edit, a keystroke at the start of
// the instructions, Done. The stored instructions are put back between runs (not measured).
void BM_InstructionsChange(benchmark::State &state, const std::string &instructions)
{
    const bool editable = largetext::isEditable(instructions);
    AutomationsWindow w;
    if (!w.open()) {
        fail(state, "the model published no automations");
        return;
    }
    Automation automation;
    automation.id = UUID::random();
    automation.name = "Long instructions";
    automation.summary = "Long instructions";
    automation.icon = "bolt";
    automation.promptTemplate = instructions;

    std::vector<double> selecting, editing, keystrokes, done;
    for (auto _ : state) {
        if (!w.store(automation)) {
            fail(state, "the automation was not stored");
            return;
        }
        w.h.model->setSelectedAutomationID(std::nullopt);
        settle(*w.view);

        const double select =
            millisecondsOf(*w.view, [&] { w.h.model->setSelectedAutomationID(automation.id); });
        AutomationDetail *pane = w.view->detail();
        if (!pane) {
            fail(state, "selecting the automation showed no pane");
            return;
        }
        const double edit = millisecondsOf(*w.view, [&] { w.click(pane->editButton()); });
        QPlainTextEdit *editor = pane->templateEditor();
        if (!editor->isVisible() || editor->isReadOnly() == editable) {
            fail(state, "Edit did not open the instructions as expected");
            return;
        }
        editor->setFocus();
        editor->moveCursor(QTextCursor::Start);
        const double key = millisecondsOf(*w.view, [&] { QTest::keyClick(editor, Qt::Key_X); });
        if (pane->automation().promptTemplate.size() != instructions.size() + (editable ? 1 : 0)) {
            fail(state, "the keystroke did not do what it does to the instructions");
            return;
        }
        const double save = millisecondsOf(*w.view, [&] { w.click(pane->editButton()); });
        if (pane->message() != QStringLiteral("Saved.")) {
            fail(state, "Done did not save the instructions");
            return;
        }

        state.SetIterationTime(std::max({select, edit, key, save}) / 1000);
        selecting.push_back(select);
        editing.push_back(edit);
        keystrokes.push_back(key);
        done.push_back(save);
    }
    state.counters["select_ms"] = median(selecting);
    state.counters["edit_ms"] = median(editing);
    state.counters["keystroke_ms"] = median(keystrokes);
    state.counters["done_ms"] = median(done);
}

const std::string &instructionsOnOneLine()
{
    static const std::string text =
        filled("Write about {{topic}}. ", "lorem ipsum dolor sit amet ", kTenMegabytes);
    return text;
}

const std::string &instructionsOfLines()
{
    static const std::string text =
        filled("Write about {{topic}}.\n",
               "lorem ipsum dolor sit amet, consectetur adipiscing elit\n", kTenMegabytes);
    return text;
}

// As much as an editor takes, with room for the keystroke.
const std::string &editableInstructions()
{
    static const std::string text = filled(
        "Write about {{topic}}.\n", "lorem ipsum dolor sit amet, consectetur adipiscing elit\n",
        largetext::kMostEditableBytes - 1);
    return text;
}

BENCHMARK_CAPTURE(BM_InstructionsChange, TenMegabytesOnOneLine, instructionsOnOneLine())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_InstructionsChange, TenMegabytesOfLines, instructionsOfLines())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_InstructionsChange, JustUnderTheEditableLimit, editableInstructions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform can neither resize windows to their size hints nor raise them, and
    // says so every time; that is no news here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && !message.contains(QLatin1String("propagateSizeHints")) &&
            !message.contains(QLatin1String("raise()")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // The application as the window tests have it: offscreen unless QT_QPA_PLATFORM says
    // otherwise, the Fusion style and the DejaVu fonts, the environment changed under Qt's lock.
    qttest::QtTestEnvironment application;
    application.SetUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::size_t run = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    application.TearDown();
    return run > 0 && !failed ? 0 : 1;
}
