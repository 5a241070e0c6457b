#pragma once
// The application's one way between the GUI thread and workers: a coroutine on the GUI thread
// hands blocking work (the network, the keyring, a child process, a model) to the hop's own
// threads and resumes with its result, and a worker queues a call to the GUI thread. Both are tied
// to an owner (a QObject, or an object shared through std::shared_ptr): nothing resumes or runs
// for an owner that is gone. Also the check of the thread rule itself, for members that only the
// GUI thread may call.
//
// The work never runs on Qt's global thread pool: Qt paints translucent and large fills on that
// pool, so work blocked there (a check that hangs, a locked keyring) would stop every window from
// painting.

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

namespace ondrix {

// Thrown into a coroutine whose owner went away while its worker ran. It unwinds that coroutine,
// and every coroutine awaiting it, without touching the gone owner: the early return a caller
// cannot forget. It is no std::exception, so handlers of errors let it pass; a `catch (...)`
// around a hop of the same owner must rethrow it.
struct OwnerGone final
{
};

// Whether the caller is on the GUI thread (the application's thread); true without an
// application, which has no thread rule to keep.
inline bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// At the top of a member only the GUI thread may call: stops a Debug build that breaks the rule.
#define ONDRIX_ASSERT_GUI_THREAD()                                                                 \
    Q_ASSERT_X(::ondrix::onGuiThread(), Q_FUNC_INFO, "called off the GUI thread")

// The threads the hop's work runs on, owned by the application (made on first use, waited for and
// ended with it). Tests wait on them to let work started through the hop finish. GUI thread only.
QThreadPool &hopThreads();

namespace detail {

// The work is given a stop token when it takes one.
template <typename Work>
using HopResult = std::conditional_t<std::is_invocable_v<Work &, std::stop_token>,
                                     std::invoke_result<Work &, std::stop_token>,
                                     std::invoke_result<Work &>>::type;

template <typename T>
using HopOutcome =
    std::variant<std::conditional_t<std::is_void_v<T>, std::monostate, T>, std::exception_ptr>;

// Runs `work` on the hop's threads; what it throws is carried back in the outcome.
template <typename Work>
QFuture<HopOutcome<HopResult<Work>>> startOnWorker(Work work, std::stop_token stop)
{
    using T = HopResult<Work>;
    using Outcome = HopOutcome<T>;
    return QtConcurrent::run(
        &hopThreads(), [work = std::move(work), stop = std::move(stop)]() mutable -> Outcome {
            try {
                if constexpr (std::is_void_v<T>) {
                    if constexpr (std::is_invocable_v<Work &, std::stop_token>)
                        work(stop);
                    else
                        work();
                    return Outcome(std::in_place_index<0>);
                } else if constexpr (std::is_invocable_v<Work &, std::stop_token>) {
                    return Outcome(std::in_place_index<0>, work(stop));
                } else {
                    return Outcome(std::in_place_index<0>, work());
                }
            } catch (...) {
                return Outcome(std::in_place_index<1>, std::current_exception());
            }
        });
}

// How often the hop looks whether a shared owner is still there, in milliseconds: such an owner
// says nothing as it goes, so its end reaches the work's stop token within this time.
inline constexpr int kSharedOwnerCheckMilliseconds = 50;

// The hop itself, for an owner that `alive` reports on. A QObject owner (`watched`) asks the
// work to stop as it is destroyed; any other owner, when the work takes a stop token, is looked
// at on the GUI thread every kSharedOwnerCheckMilliseconds while the work runs, and the work is
// asked to stop once it went. Work without a token cannot be stopped, so nothing looks then: the
// owner's end is noticed as the work returns.
template <typename Work>
auto hop(std::function<bool()> alive, QObject *watched, Work work, std::stop_token stop)
    -> QCoro::Task<HopResult<Work>>
{
    using T = HopResult<Work>;
    // The result comes back through the event loop of the thread that awaits it.
    ONDRIX_ASSERT_GUI_THREAD();
    const auto stopping = std::make_shared<std::stop_source>();
    const std::stop_callback forwarding(stop, [stopping] { stopping->request_stop(); });
    QMetaObject::Connection watching;
    std::unique_ptr<QTimer> looking;
    if (watched) {
        watching = QObject::connect(watched, &QObject::destroyed,
                                    [stopping] { stopping->request_stop(); });
    } else if constexpr (std::is_invocable_v<Work &, std::stop_token>) {
        looking = std::make_unique<QTimer>();
        looking->setInterval(kSharedOwnerCheckMilliseconds);
        QTimer *const timer = looking.get();
        QObject::connect(timer, &QTimer::timeout, timer, [alive, stopping, timer] {
            if (alive())
                return;
            stopping->request_stop();
            timer->stop();
        });
        timer->start();
    }
    // Named, not awaited as a temporary: GCC destroys the temporaries of a co_await expression
    // twice.
    QFuture<HopOutcome<T>> future = startOnWorker(std::move(work), stopping->get_token());
    HopOutcome<T> outcome = co_await future;
    looking.reset();
    if (!alive())
        throw OwnerGone();
    QObject::disconnect(watching);
    if (outcome.index() == 1)
        std::rethrow_exception(std::get<1>(outcome));
    if constexpr (!std::is_void_v<T>)
        co_return std::get<0>(std::move(outcome));
}

} // namespace detail

// Runs `work` on the hop's threads and resumes the awaiting GUI coroutine with its result, or
// rethrows there what it threw. When `owner` is destroyed meanwhile, the coroutine resumes only to
// unwind with OwnerGone. `work` may take a std::stop_token: it is stopped when `stop` is requested
// or `owner` is destroyed, so work that waits can give up early.
template <typename Work>
auto onWorkerThread(QObject *owner, Work work, std::stop_token stop = {})
    -> QCoro::Task<detail::HopResult<Work>>
{
    const QPointer<QObject> guard(owner);
    return detail::hop([guard] { return !guard.isNull(); }, owner, std::move(work),
                       std::move(stop));
}

// The same for an owner shared through std::shared_ptr, held weakly while the work runs; work
// that takes a stop token is asked to stop within kSharedOwnerCheckMilliseconds of the owner's end.
template <typename Owner, typename Work>
auto onWorkerThread(std::weak_ptr<Owner> owner, Work work, std::stop_token stop = {})
    -> QCoro::Task<detail::HopResult<Work>>
{
    return detail::hop([owner = std::move(owner)] { return !owner.expired(); }, nullptr,
                       std::move(work), std::move(stop));
}

// Queues `call` to the GUI thread; it is dropped when `owner` is destroyed before it runs, or
// there is no application any more. From a worker, `owner` must still exist at the time of the
// call (a thread the owner joins before it goes, or a pointer held alive). From the GUI thread
// itself the call runs in a later turn of its event loop, after the event being handled.
template <typename Call> void postToGuiThread(QObject *owner, Call call)
{
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
}

// The same for an owner shared through std::shared_ptr: the call runs only while it is alive, and
// keeps it alive while it runs; a call that takes the owner is given it.
template <typename Owner, typename Call> void postToGuiThread(std::weak_ptr<Owner> owner, Call call)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application,
            [owner = std::move(owner), call = std::move(call)]() mutable {
                const std::shared_ptr<Owner> alive = owner.lock();
                if (!alive)
                    return;
                if constexpr (std::is_invocable_v<Call &, const std::shared_ptr<Owner> &>)
                    call(alive);
                else
                    call();
            },
            Qt::QueuedConnection);
}

} // namespace ondrix
