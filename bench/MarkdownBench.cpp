// What showing an answer costs: the block parser over a 100 KB answer (goal: 5 ms or less), and
// a 20 KB answer streamed as 2,000 deltas into the answer view, each delta followed by the layout
// and painting it causes, offscreen (goal: 2 ms or less a delta, the same at the end of the
// answer as at its start).

#include "OndrixApp/Views/Chat/MarkdownView.h"

#include <QApplication>
#include <QFont>
#include <QScrollArea>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

// One section of a typical long answer: every kind of block, inline formatting, a table and code.
const std::string kSection = R"md(## Step %

Here is a **short** explanation with `inline code`, a [link](https://example.org) and some
*emphasis* that runs over two lines, as answers often do when they explain something.

1. Install the tools with your package manager
2. Configure the build in a fresh folder
   - Debug builds keep the assertions
   - Release builds are ~~slow~~ fast

| Option | Meaning | Default |
| --- | --- | --- |
| -j | parallel jobs | the number of cores |
| -k | keep going after a failure | off |

```bash
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
	ninja -C build
```

> Keep the build folder out of version control.

---

)md";

std::string answerOf(std::size_t bytes)
{
    std::string answer;
    for (int section = 1; answer.size() < bytes; ++section) {
        std::string text = kSection;
        text.replace(text.find('%'), 1, std::to_string(section));
        answer += text;
    }
    answer.resize(bytes);
    return answer;
}

void BM_Parse100KB(benchmark::State &state)
{
    const std::string answer = answerOf(100 * 1024);
    for (auto _ : state) {
        std::vector<MarkdownView::Block> blocks = MarkdownView::parse(answer);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_Parse100KB)->Unit(benchmark::kMillisecond);

double mean(const std::vector<double> &values, std::size_t from, std::size_t to)
{
    return std::accumulate(values.begin() + from, values.begin() + to, 0.0) /
           static_cast<double>(to - from);
}

// The time of each delta, in milliseconds, from setText() to the layout and paint done.
void BM_Stream20KBIn2000Deltas(benchmark::State &state)
{
    constexpr std::size_t kDeltas = 2000;
    const std::string answer = answerOf(20 * 1024);
    const std::size_t step = answer.size() / kDeltas;
    std::vector<double> perDelta;
    for (auto _ : state) {
        // As in the ask panel: the answer inside a scrolling transcript of a fixed size.
        QScrollArea transcript;
        transcript.setWidgetResizable(true);
        auto *view = new MarkdownView;
        transcript.setWidget(view);
        transcript.resize(560, 800);
        transcript.show();
        QCoreApplication::processEvents();
        perDelta.clear();
        for (std::size_t delta = 0; delta < kDeltas; ++delta) {
            const std::size_t end = delta + 1 == kDeltas ? answer.size() : (delta + 1) * step;
            const auto start = std::chrono::steady_clock::now();
            view->setText(answer.substr(0, end));
            QCoreApplication::processEvents();
            perDelta.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        state.SetIterationTime(std::accumulate(perDelta.begin(), perDelta.end(), 0.0) / 1000);
    }
    state.counters["ms_per_delta"] = mean(perDelta, 0, perDelta.size());
    state.counters["first_tenth_ms"] = mean(perDelta, 0, kDeltas / 10);
    state.counters["last_tenth_ms"] = mean(perDelta, kDeltas - kDeltas / 10, kDeltas);
    state.counters["slowest_ms"] = *std::max_element(perDelta.begin(), perDelta.end());
}
BENCHMARK(BM_Stream20KBIn2000Deltas)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // The offscreen platform cannot resize windows to their size hints and says so at every
    // layout change; that is no news here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && !message.contains(QLatin1String("propagateSizeHints")))
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
