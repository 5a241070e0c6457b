// What the companion costs the GUI thread on a real X server (run under xvfb-run): the GUI
// thread's CPU time per wall second over 10 seconds, hidden, idle at rest, and following a
// pointer that circles 60 times a second. A program of its own rather than a Google Benchmark:
// the figure is a rate over wall time with the event loop running, not a time per call.

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/X11/X11Desktop.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace ondrix;

namespace {

constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(1);

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU milliseconds per wall second while the event loop runs: of the GUI thread, or of every
// thread of the process (Qt's X event thread takes the other half of each round trip).
double measure(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    runEventLoopFor(kSettle);
    const double cpuBefore = cpuSeconds(clock);
    const auto wallBefore = std::chrono::steady_clock::now();
    runEventLoopFor(kMeasured);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return (cpuSeconds(clock) - cpuBefore) * 1000 / wall;
}

void report(const char *name, double figure, double goal)
{
    std::printf("CompanionCostBench %-34s %6.2f ms/s (goal <= %2.0f ms/s) %s\n", name, figure, goal,
                figure <= goal ? "ok" : "OVER");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);

    X11Desktop pointer;
    if (!pointer.canControl()) {
        std::fprintf(stderr, "CompanionCostBench: needs an X server with XTEST (xvfb-run)\n");
        return 1;
    }
    auto moveTo = [&pointer](double x, double y) {
        InputEvent event;
        event.type = InputEvent::Type::mouseMoved;
        event.location = {x, y};
        pointer.post(event);
    };
    moveTo(960, 540);

    {
        // What any 60 Hz timer costs on this machine, for scale: the floor under every figure.
        QTimer empty;
        empty.setTimerType(Qt::PreciseTimer);
        empty.start(16);
        QObject::connect(&empty, &QTimer::timeout, [] {});
        std::printf("CompanionCostBench %-34s %6.2f ms/s (for scale)\n", "an empty 16 ms timer",
                    measure());
        std::printf("CompanionCostBench %-34s %6.2f ms/s (for scale)\n", "  the same, every thread",
                    measure(CLOCK_PROCESS_CPUTIME_ID));
        // What asking the X server for the pointer on every tick adds (a round trip): raw motion
        // carries no position, so a companion that follows the pointer asks this.
        QObject::connect(&empty, &QTimer::timeout, [] { (void)QCursor::pos(); });
        std::printf("CompanionCostBench %-34s %6.2f ms/s (for scale)\n",
                    "  asking for the pointer each time", measure());
        std::printf("CompanionCostBench %-34s %6.2f ms/s (for scale)\n", "  the same, every thread",
                    measure(CLOCK_PROCESS_CPUTIME_ID));
    }

    QtGuiTime time;
    CompanionState state(time);
    PointerController controller(state, time);
    controller.start();

    state.setVisible(false);
    report("hidden", measure(), 5);

    state.setVisible(true);
    report("idle at rest", measure(), 20);

    {
        // The pointer circles on a thread of its own, whose CPU time is not counted.
        std::jthread circling([&](std::stop_token stop) {
            const auto start = std::chrono::steady_clock::now();
            auto next = start;
            while (!stop.stop_requested()) {
                const double t = std::chrono::duration<double>(next - start).count();
                moveTo(960 + 300 * std::cos(2 * M_PI * t / 2),
                       540 + 300 * std::sin(2 * M_PI * t / 2));
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
        });
        report("following a pointer circling at 60 Hz", measure(), 50);
    }
    return 0;
}
