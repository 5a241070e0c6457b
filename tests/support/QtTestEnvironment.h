#pragma once
// Test-only: one QApplication for a whole test executable of the application, made before the
// first test and destroyed after the last, with the Fusion style and the DejaVu fonts so that
// widgets look the same on every machine. Messages on the "ondrix.symbol" category (an unknown
// symbol name) fail the test that caused them. Include this header in every test file that needs
// Qt; the executable must be built with ONDRIX_TEST_QPA_PLATFORM and ONDRIX_TEST_OUTPUT_DIR
// (OndrixApp/CMakeLists.txt sets them). GUI thread (the test's main thread) only.

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#if !defined(ONDRIX_TEST_QPA_PLATFORM) || !defined(ONDRIX_TEST_OUTPUT_DIR)
#error "Qt tests need ONDRIX_TEST_QPA_PLATFORM and ONDRIX_TEST_OUTPUT_DIR"
#endif

namespace ondrix::qttest {

class QtTestEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Every variable a test sets goes through Qt's lock, which Qt's own reads take.
        test::setEnvironmentAccess({
            [](const char *name) -> std::optional<std::string> {
                if (!qEnvironmentVariableIsSet(name))
                    return std::nullopt;
                return qgetenv(name).toStdString();
            },
            [](const char *name, const char *value) {
                if (value)
                    qputenv(name, QByteArray(value));
                else
                    qunsetenv(name);
            },
        });
        // The platform is the executable's own unless the caller picked one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", ONDRIX_TEST_QPA_PLATFORM);
        static int argc = 1;
        static char name[] = "ondrix-tests";
        static char *argv[] = {name, nullptr};
        m_application = std::make_unique<QApplication>(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        s_previousHandler = qInstallMessageHandler(&QtTestEnvironment::handleMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(s_previousHandler);
        m_application.reset();
    }

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
    {
        if (context.category && QLatin1String(context.category) == QLatin1String("ondrix.symbol"))
            ADD_FAILURE() << message.toStdString();
        if (s_previousHandler)
            s_previousHandler(type, context, message);
    }

    static inline QtMessageHandler s_previousHandler = nullptr;
    std::unique_ptr<QApplication> m_application;
};

inline const bool kQtTestEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new QtTestEnvironment), true);

// Runs the GUI thread's event loop until `done` holds or `timeout` passes; returns `done()`.
// Whatever makes `done` true must arrive as an event (a posted call, a timer, a window-system
// event), so waiting never spins.
inline bool processEventsUntil(const std::function<bool()> &done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { timedOut = true; });
    deadline.start(timeout);
    while (!done() && !timedOut)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs the GUI thread's event loop until `task` has finished and returns its value, or rethrows
// what it threw. (QCoro's own waitFor does not come back from a task that throws.)
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    [](QCoro::Task<T> awaited, std::optional<T> *value, std::exception_ptr *error,
       bool *done) -> QCoro::Task<> {
        try {
            value->emplace(co_await std::move(awaited));
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }(std::move(task), &value, &error, &done);
    EXPECT_TRUE(processEventsUntil([&] { return done; }));
    if (error)
        std::rethrow_exception(error);
    if (!value)
        throw std::runtime_error("the task did not finish");
    return std::move(*value);
}

// Runs the event loop for `duration`, serving whatever arrives meanwhile. For contracts that
// are themselves about time (something happens 0.6 s later, or never).
inline void processEventsFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether the GUI thread, once done with what the last step queued, takes the next event posted
// to `window` within `timeout`: a step that left the thread busy (a layout that asks for itself
// again and again, a text still being laid out) keeps it from answering.
inline bool answersNextEvent(QWidget &window,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    class Marker final : public QObject
    {
    public:
        explicit Marker(QObject *parent) : QObject(parent) {}
        bool answered = false;

    protected:
        void customEvent(QEvent *) override { answered = true; }
    };
    auto *marker = new Marker(&window);
    QCoreApplication::postEvent(marker, new QEvent(QEvent::User));
    const bool answered = processEventsUntil([&] { return marker->answered; }, timeout);
    delete marker;
    return answered;
}

// Runs `action` once, just before the GUI thread handles the next call posted to the application
// object, so that a test can act after work was queued for the GUI thread and before it runs.
class BeforeNextPostedCall final : public QObject
{
public:
    explicit BeforeNextPostedCall(std::function<void()> action) : m_action(std::move(action))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool fired() const { return !m_action; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_action && watched == QCoreApplication::instance() &&
            event->type() == QEvent::MetaCall)
            std::exchange(m_action, {})();
        return false;
    }

private:
    std::function<void()> m_action;
};

// The path of `fileName` in the folder where tests leave pictures for a person to look at.
inline QString outputPath(const QString &fileName)
{
    QDir directory(QStringLiteral(ONDRIX_TEST_OUTPUT_DIR));
    directory.mkpath(QStringLiteral("."));
    return directory.filePath(fileName);
}

} // namespace ondrix::qttest
