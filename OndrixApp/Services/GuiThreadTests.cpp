#include "OndrixApp/Services/GuiThread.h"
#include "tests/support/QtTestEnvironment.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <thread>

using namespace ondrix;

namespace {

// A worker thread that calls runOnGuiThread once and wakes the GUI thread when it has returned.
template <typename Result> class Worker final
{
public:
    template <typename Call>
    explicit Worker(Call call)
        : m_thread([this, call = std::move(call)](std::stop_token stop) mutable {
              m_result = call(stop);
              m_returned = true;
              QMetaObject::invokeMethod(
                  qApp, [] {}, Qt::QueuedConnection);
          })
    {}

    bool returned() const { return m_returned; }
    const std::optional<Result> &result() const { return m_result; }
    void stop() { m_thread.request_stop(); }

private:
    std::optional<Result> m_result;
    std::atomic<bool> m_returned = false;
    std::jthread m_thread; // last: joins before the fields it writes go
};

QCoro::Task<int> answerWhen(QPointer<QObject> trigger, int value)
{
    co_await qCoro(trigger.data(), &QObject::objectNameChanged);
    co_return value;
}

} // namespace

TEST(GuiThread, RunsPlainWorkOnTheGuiThreadAndHandsBackItsResult)
{
    QThread *guiThread = QThread::currentThread();
    Worker<bool> worker([&](std::stop_token stop) {
        return runOnGuiThread([&] { return QThread::currentThread() == guiThread; }, stop);
    });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return worker.returned(); }));
    EXPECT_EQ(worker.result(), std::optional<bool>(true));
}

TEST(GuiThread, AwaitsACoroutineUntilItFinishes)
{
    QObject trigger;
    QPointer<QObject> pointer(&trigger);
    std::latch started(1);
    Worker<int> worker([&](std::stop_token stop) {
        return runOnGuiThread(
            [&] {
                started.count_down();
                return answerWhen(pointer, 42);
            },
            stop);
    });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return started.try_wait(); }));
    EXPECT_FALSE(worker.returned());
    trigger.setObjectName(QStringLiteral("go"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return worker.returned(); }));
    EXPECT_EQ(worker.result(), std::optional<int>(42));
}

TEST(GuiThread, AStopReleasesTheWorkerWhileTheCoroutineWaits)
{
    QObject trigger;
    QPointer<QObject> pointer(&trigger);
    std::latch started(1);
    Worker<int> worker([&](std::stop_token stop) {
        return runOnGuiThread(
            [&] {
                started.count_down();
                return answerWhen(pointer, 7);
            },
            stop);
    });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return started.try_wait(); }));
    worker.stop();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return worker.returned(); }));
    EXPECT_EQ(worker.result(), std::nullopt);
    trigger.setObjectName(QStringLiteral("late")); // the coroutine ends; nobody waits for it
}

TEST(GuiThread, WorkStoppedBeforeItsTurnDoesNotRun)
{
    std::atomic<bool> ran = false;
    Worker<bool> worker(
        [&](std::stop_token stop) { return runOnGuiThread([&] { return ran = true; }, stop); });
    // The stop arrives while the work waits in the GUI thread's queue.
    qttest::BeforeNextPostedCall stopFirst([&] { worker.stop(); });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return worker.returned(); }));
    EXPECT_TRUE(stopFirst.fired());
    EXPECT_EQ(worker.result(), std::nullopt);
    EXPECT_FALSE(ran);
}
