// What a stored text of megabytes costs the windows that show it, offscreen, over a started
// application model (the tests' harnesses): a task's result of 10 MB, on one line and on many
// lines, from the click on its row until its pane is laid out and drawn; an automation's
// instructions of 10 MB (on one line, on many lines) and of just under the most an editor holds,
// at each step of changing them: selecting it, Edit, a keystroke into the editor, Done; an
// automation whose run form has an input with a default (and for a single-line one a placeholder
// and a label) of 2.5, 5 and 10 MB, at each step of using it: selecting it, a keystroke into
// another input, Edit, Done; a task whose activity log holds one summary of 2.5, 5 and 10 MB, or
// 750, 1,500 and 3,000 calls: the click on its row, then expanding the log; each until the window
// is laid out and drawn (goal: 2 s or less for every step, growing linearly with the size). And a
// task whose answer of 10,000, 20,000 and 40,000 pieces arrives at once, shown as it streams: the
// time until it shows finished, the GUI thread's CPU time and its longest silence (goal: linear
// in the pieces, silences under 2 s). The time reported is the slowest step of a run (the whole
// stream for the last); the counters are each step's median over the runs, in milliseconds.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationRunForm.h"
#include "OndrixApp/Windows/Automations/AutomationsView.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Tasks/TaskDetail.h"
#include "OndrixApp/Windows/Tasks/TasksView.h"
#include "tests/support/AutomationsWindowTest.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TasksWindowHarness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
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

// Each step's milliseconds over the runs, reported as their medians under the step's counter.
class StepTimes final
{
public:
    // One run's steps, by counter name; the run's time is its slowest step.
    void add(benchmark::State &state, std::initializer_list<std::pair<const char *, double>> steps)
    {
        double slowest = 0;
        for (const auto &[counter, milliseconds] : steps) {
            m_times[counter].push_back(milliseconds);
            slowest = std::max(slowest, milliseconds);
        }
        state.SetIterationTime(slowest / 1000);
    }

    void report(benchmark::State &state) const
    {
        for (const auto &[counter, times] : m_times)
            state.counters[counter] = median(times);
    }

    const std::vector<double> &of(const std::string &counter) const { return m_times.at(counter); }

private:
    std::map<std::string, std::vector<double>> m_times;
};

// Every step is timed by hand, in milliseconds, over five runs.
void timedByHand(benchmark::internal::Benchmark *bench)
{
    bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

// The sizes for the growth of a step: a quarter, a half and all of ten megabytes.
void quarterHalfAndAllOfTenMegabytes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(2500000)->Arg(5000000)->Arg(10000000);
}

// Whether the tasks window opened as the program opens it; when not, the bench fails.
bool opened(benchmark::State &state, const test::TasksWindow &w)
{
    if (w.view && w.view->hasAnthropicKey())
        return true;
    fail(state, "the tasks window did not open");
    return false;
}

TaskRecord finishedRecord(const std::string &title, const std::string &prompt, std::string result)
{
    TaskRecord task(UUID::random(), title, prompt, TaskOrigin::user(), Date{1000});
    task.status = TaskStatus::succeeded;
    task.startedAt = Date{1001};
    task.finishedAt = Date{1060};
    task.resultText = std::move(result);
    return task;
}

TaskSnapshot finishedTask(const std::string &title, std::string result)
{
    return std::make_shared<const TaskRecord>(
        finishedRecord(title, "Write it all", std::move(result)));
}

// A click on the row of a finished task whose result is `result`, in the tasks window as the
// program opens it, until its pane is laid out and drawn. Another task's row is clicked between
// runs (not measured), so that each run's click makes the pane afresh, as a new selection does.
void BM_TaskResultOpens(benchmark::State &state, const std::string &result)
{
    test::TasksWindow w;
    if (!opened(state, w))
        return;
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

    StepTimes steps;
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
        steps.add(state, {{"click_ms", click}});
    }
    steps.report(state);
    const std::vector<double> &clicks = steps.of("click_ms");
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

BENCHMARK_CAPTURE(BM_TaskResultOpens, TenMegabytesOnOneLine, resultOnOneLine())->Apply(timedByHand);
BENCHMARK_CAPTURE(BM_TaskResultOpens, TenMegabytesOfLines, resultOfLines())->Apply(timedByHand);

// A new automation named `name` (its summary too), with the bolt icon.
Automation automationNamed(const std::string &name)
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = name;
    automation.summary = name;
    automation.icon = "bolt";
    return automation;
}

// The automations window over the tests' started model (its five automations of a fresh data
// folder), as the window's tests have it.
class AutomationsWindow final : public test::AutomationsWindowTest
{
public:
    // False, and the bench fails, when the model never published its automations.
    bool open(benchmark::State &state)
    {
        SetUp();
        if (h.model->automations().empty()) {
            fail(state, "the model published no automations");
            return false;
        }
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

    // Stores `automation` and selects it from the gallery, so that its pane is made afresh: the
    // pane, with in `milliseconds` how long the selection took until the window was laid out and
    // drawn; null, and the bench fails, when it was not stored or showed no pane.
    AutomationDetail *selectAfresh(benchmark::State &state, const Automation &automation,
                                   double &milliseconds)
    {
        if (!store(automation)) {
            fail(state, "the automation was not stored");
            return nullptr;
        }
        h.model->setSelectedAutomationID(std::nullopt);
        settle(*view);
        milliseconds =
            millisecondsOf(*view, [&] { h.model->setSelectedAutomationID(automation.id); });
        AutomationDetail *pane = view->detail();
        if (!pane)
            fail(state, "selecting the automation showed no pane");
        return pane;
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
    if (!w.open(state))
        return;
    Automation automation = automationNamed("Long instructions");
    automation.promptTemplate = instructions;

    StepTimes steps;
    for (auto _ : state) {
        double select = 0;
        AutomationDetail *pane = w.selectAfresh(state, automation, select);
        if (!pane)
            return;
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

        steps.add(
            state,
            {{"select_ms", select}, {"edit_ms", edit}, {"keystroke_ms", key}, {"done_ms", save}});
    }
    steps.report(state);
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
    ->Apply(timedByHand);
BENCHMARK_CAPTURE(BM_InstructionsChange, TenMegabytesOfLines, instructionsOfLines())
    ->Apply(timedByHand);
BENCHMARK_CAPTURE(BM_InstructionsChange, JustUnderTheEditableLimit, editableInstructions())
    ->Apply(timedByHand);

// Sizes of the stored values for the growth of each step: a quarter, a half and all of ten
// megabytes.
const std::string &valueOf(std::size_t bytes)
{
    static std::map<std::size_t, std::string> values;
    std::string &value = values[bytes];
    if (value.empty())
        value = filled({}, "lorem ipsum dolor sit amet ", bytes);
    return value;
}

// An automation whose run form holds a stored value of `bytes` as its first input's default:
// a multi-line one, or a single-line one whose placeholder and label are that long too; a short
// second input takes the keystroke.
Automation longInputs(bool multiline, std::size_t bytes)
{
    const std::string &value = valueOf(bytes);
    Automation automation = automationNamed("Long inputs");
    automation.promptTemplate = "Write about {{notes}} for {{topic}}.";
    automation.inputs = {
        AutomationInput{.name = "notes",
                        .label = multiline ? std::string("Notes") : value,
                        .placeholder = multiline ? std::string() : value,
                        .required = false,
                        .multiline = multiline,
                        .defaultValue = value},
        AutomationInput{.name = "topic",
                        .label = "Topic",
                        .placeholder = {},
                        .required = false,
                        .multiline = false,
                        .defaultValue = {}},
    };
    return automation;
}

// An automation with long stored inputs, used as a person does: selecting it (its pane made
// afresh from the gallery), a keystroke into its short input, Edit, Done; each until the window
// is laid out and drawn.
void BM_RunFormInputs(benchmark::State &state, bool multiline)
{
    const std::size_t bytes = std::size_t(state.range(0));
    AutomationsWindow w;
    if (!w.open(state))
        return;
    const Automation automation = longInputs(multiline, bytes);
    StepTimes steps;
    for (auto _ : state) {
        double select = 0;
        AutomationDetail *pane = w.selectAfresh(state, automation, select);
        if (!pane)
            return;
        const auto entry = pane->values().find("notes");
        if (entry == pane->values().end() ||
            entry->second.size() != automation.inputs.front().defaultValue.size()) {
            fail(state, "selecting the automation showed no pane with the default");
            return;
        }
        auto *topic = qobject_cast<QLineEdit *>(pane->runForm()->field("topic"));
        if (!topic) {
            fail(state, "the short input has no field");
            return;
        }
        topic->setFocus();
        const double key = millisecondsOf(*w.view, [&] { QTest::keyClick(topic, Qt::Key_X); });
        if (pane->values().at("topic") != "x") {
            fail(state, "the keystroke did not reach the entry");
            return;
        }
        const double edit = millisecondsOf(*w.view, [&] { w.click(pane->editButton()); });
        const double save = millisecondsOf(*w.view, [&] { w.click(pane->editButton()); });
        if (pane->message() != QStringLiteral("Saved.")) {
            fail(state, "Done did not save");
            return;
        }
        steps.add(
            state,
            {{"select_ms", select}, {"keystroke_ms", key}, {"edit_ms", edit}, {"done_ms", save}});
    }
    steps.report(state);
}

BENCHMARK_CAPTURE(BM_RunFormInputs, MultiLineDefault, true)
    ->Apply(quarterHalfAndAllOfTenMegabytes)
    ->Apply(timedByHand);
BENCHMARK_CAPTURE(BM_RunFormInputs, SingleLineDefaultPlaceholderAndLabel, false)
    ->Apply(quarterHalfAndAllOfTenMegabytes)
    ->Apply(timedByHand);

// A finished task whose activity log is `entries` calls, each with a summary of `summaryBytes`:
// the click on its row (the log collapsed, as a pane starts), then the click that expands the
// log; each until the window is laid out and drawn.
void BM_TaskLog(benchmark::State &state, std::size_t entries, std::size_t summaryBytes)
{
    test::TasksWindow w;
    if (!opened(state, w))
        return;
    TaskRecord task = finishedRecord("Searched a lot", "Search it all", "Done.");
    const std::string &summary = valueOf(summaryBytes);
    for (std::size_t i = 0; i < entries; ++i)
        task.toolLog.push_back(ToolLogEntry{"call-" + std::to_string(i), "web_search", summary,
                                            false, summary, Date{1002}});
    const TaskSnapshot logged = std::make_shared<const TaskRecord>(std::move(task));
    const TaskSnapshot other = finishedTask("Short note", "Done.");
    test::ModelAccess::setTasks(*w.h.model, {logged, other});
    w.window->resize(900, 600);
    settle(*w.window);

    StepTimes steps;
    for (auto _ : state) {
        w.clickRow(other->id);
        settle(*w.window);
        const double click = millisecondsOf(*w.window, [&] { w.clickRow(logged->id); });
        TaskDetail *detail = w.view->detail();
        if (!detail || detail->task() != logged || detail->showLog()) {
            fail(state, "the click did not show the task with its log collapsed");
            return;
        }
        const double expand = millisecondsOf(*w.window, [&] { detail->logToggle()->click(); });
        if (std::size_t(detail->logRows().size()) != entries) {
            fail(state, "expanding the log did not show its rows");
            return;
        }
        steps.add(state, {{"click_ms", click}, {"expand_ms", expand}});
    }
    steps.report(state);
}

void BM_TaskLogOfOneLongSummary(benchmark::State &state)
{
    BM_TaskLog(state, 1, std::size_t(state.range(0)));
}
void BM_TaskLogOfManyEntries(benchmark::State &state)
{
    BM_TaskLog(state, std::size_t(state.range(0)), 40);
}

BENCHMARK(BM_TaskLogOfOneLongSummary)->Apply(quarterHalfAndAllOfTenMegabytes)->Apply(timedByHand);
BENCHMARK(BM_TaskLogOfManyEntries)->Arg(750)->Arg(1500)->Arg(3000)->Apply(timedByHand);

// The CPU time the calling thread has used, in milliseconds.
double threadCPUMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// A task whose answer of `pieces` pieces (50 bytes each) all arrive at once from the model
// service, shown in the tasks window as it streams: from the start of the task until its pane
// shows it finished, how long it took, the GUI thread's CPU time over it, and the longest time
// the GUI thread answered nothing (a 5 ms timer's longest gap). Goal: linear in the pieces, and
// no silence over 2 s.
void BM_TaskStreams(benchmark::State &state)
{
    const std::size_t pieces = std::size_t(state.range(0));
    std::vector<std::string> answer;
    std::size_t answerBytes = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        std::string piece = "piece " + std::to_string(i) + " ";
        piece.resize(50, 'x');
        answerBytes += piece.size();
        answer.push_back(std::move(piece));
    }
    const std::string reply = test::ReplyStream().text(answer).stop("end_turn").sse();

    std::vector<double> totals, cpus, silences;
    for (auto _ : state) {
        test::TasksWindow w;
        if (!opened(state, w))
            return;
        w.window->resize(900, 600);
        settle(*w.window);
        w.h.modelServer.enqueueStream(reply);

        QElapsedTimer sinceTick;
        double longestSilence = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestSilence = std::max(longestSilence, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCPUMilliseconds();
        sinceTick.start();
        probe.start(5);
        w.typePrompt(QStringLiteral("Write a long answer"));
        w.view->startButton()->click();
        const bool shown = qttest::processEventsUntil(
            [&] {
                const TaskDetail *detail = w.view->detail();
                return detail && isFinished(detail->task()->status) &&
                       detail->task()->resultText.size() == answerBytes;
            },
            std::chrono::minutes(10));
        probe.stop();
        const double cpu = threadCPUMilliseconds() - cpuStart;
        const double total =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (!shown) {
            fail(state, "the streamed answer was not shown finished");
            return;
        }
        state.SetIterationTime(total / 1000);
        totals.push_back(total);
        cpus.push_back(cpu);
        silences.push_back(longestSilence);
    }
    state.counters["total_ms"] = median(totals);
    state.counters["gui_cpu_ms"] = median(cpus);
    state.counters["longest_silence_ms"] = median(silences);
}

BENCHMARK(BM_TaskStreams)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
