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

// Sends its one signal when the test says so.
class Trigger final : public QObject
{
    Q_OBJECT

signals:
    void fired();
};

// Answers `value` once the trigger fires, and says that it has ended.
QCoro::Task<int> answerWhen(QPointer<Trigger> trigger, int value, bool &ended)
{
    co_await qCoro(trigger.data(), &Trigger::fired);
    ended = true;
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
    Trigger trigger;
    QPointer<Trigger> pointer(&trigger);
    bool ended = false;
    std::latch started(1);
    Worker<int> worker([&](std::stop_token stop) {
        return runOnGuiThread(
            [&] {
                started.count_down();
                return answerWhen(pointer, 42, ended);
            },
            stop);
    });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return started.try_wait(); }));
    EXPECT_FALSE(worker.returned());
    emit trigger.fired();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return worker.returned(); }));
    EXPECT_EQ(worker.result(), std::optional<int>(42));
}

TEST(GuiThread, AStopReleasesTheWorkerWhileTheCoroutineWaits)
{
    Trigger trigger;
    QPointer<Trigger> pointer(&trigger);
    bool ended = false;
    std::latch started(1);
    Worker<int> worker([&](std::stop_token stop) {
        return runOnGuiThread(
            [&] {
                started.count_down();
                return answerWhen(pointer, 7, ended);
            },
            stop);
    });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return started.try_wait(); }));
    worker.stop();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return worker.returned(); }));
    EXPECT_EQ(worker.result(), std::nullopt);
    // The coroutine runs on by itself and ends; nobody waits for its answer.
    emit trigger.fired();
    EXPECT_TRUE(qttest::processEventsUntil([&] { return ended; }));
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

#include "GuiThreadTests.moc"
