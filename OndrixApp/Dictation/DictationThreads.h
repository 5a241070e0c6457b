#pragma once
// The two hops the dictation engines make: blocking work (loading a model, opening the
// microphone, reading a file) awaited from the GUI thread on a worker, and callbacks from the
// capture and recognizer threads queued to the GUI thread.

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace ondrix::dictation {

// Runs `work` on Qt's thread pool and resumes the awaiting GUI coroutine with its result, or
// rethrows there what it threw.
template <typename Work> auto onWorkerThread(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using T = std::invoke_result_t<Work &>;
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Outcome = std::variant<Value, std::exception_ptr>;
    // The future is made in a statement of its own: a temporary that lives across a suspension
    // is destroyed twice by this compiler.
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                return Outcome(std::in_place_index<0>);
            } else {
                return Outcome(std::in_place_index<0>, work());
            }
        } catch (...) {
            return Outcome(std::in_place_index<1>, std::current_exception());
        }
    });
    Outcome outcome = co_await future;
    if (outcome.index() == 1)
        std::rethrow_exception(std::get<1>(outcome));
    if constexpr (!std::is_void_v<T>)
        co_return std::get<0>(std::move(outcome));
}

// Queues `call` to the GUI thread; dropped when there is no application any more.
template <typename Call> void postToGuiThread(Call call)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

} // namespace ondrix::dictation
