// The frontmost tracker fed by a scripted monitor from another thread, as the X11 one reports,
// and the application the context block names from it.

#include "OndrixApp/AppTools.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "tests/support/QtTestEnvironment.h"

#include <QPointer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace ondrix;

namespace {

// Differs from the process ids 100, 200 and 300 that the outside applications below use.
constexpr int64_t kOwnProcess = 4242;

// Keeps the handler that start() receives, so a test decides when a report is made and what it
// holds.
class ScriptedMonitor final : public ActiveApplicationMonitor
{
public:
    bool start(Handler handler) override
    {
        m_handler = std::move(handler);
        return true;
    }
    bool activate(int64_t processID) override
    {
        activated.push_back(processID);
        return true;
    }

    // Reports from a thread of its own, like the real monitor.
    void report(const std::optional<ActiveApplication> &application)
    {
        // The join means the handler has returned when report() does, but the tracker has only
        // queued its record by then: a test must process events before it looks at the result.
        std::thread([&] { m_handler(application); }).join();
    }

    std::vector<int64_t> activated;

private:
    Handler m_handler;
};

// A `pid` of nullopt stands for a window that names no process.
ActiveApplication app(std::string name, std::optional<int64_t> pid, std::string windowClass)
{
    return ActiveApplication{std::move(name), pid, std::move(windowClass), 0x400001};
}

} // namespace

TEST(FrontmostTracker, RemembersTheLastApplicationThatIsNotOurs)
{
    struct Case
    {
        const char *name;
        std::vector<std::optional<ActiveApplication>> reports;
        std::optional<std::string> lastApp;
        std::optional<int64_t> lastPID;
        std::optional<std::string> working; // what the context block names
    };
    const auto editor = app("Text Editor", 100, "gnome-text-editor");
    const auto files = app("Files", 200, "Nautilus");
    // The two windows of ours match by one trait each: the first by process 4242 with an empty
    // class, the second by class alone, "Ondrix" against "ondrix", with no process. With no window
    // at all, the last application stays "Text Editor" while the working one is empty.
    const Case cases[] = {
        {"nothing seen yet", {}, std::nullopt, std::nullopt, std::nullopt},
        {"another application", {editor}, "Text Editor", 100, "Text Editor"},
        {"the newest one", {editor, files}, "Files", 200, "Files"},
        {"then a window of our process",
         {editor, app("", kOwnProcess, "")},
         "Text Editor",
         100,
         "Text Editor"},
        {"then a window of our class",
         {editor, app("Ondrix", std::nullopt, "Ondrix")},
         "Text Editor",
         100,
         "Text Editor"},
        {"then no window at all", {editor, std::nullopt}, "Text Editor", 100, std::nullopt},
        {"one without a name", {editor, app("", 300, "")}, std::nullopt, 300, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto monitor = std::make_unique<ScriptedMonitor>();
        // Taken before the move: the tracker owns the monitor from then on, and this pointer is
        // good only as long as the tracker lives.
        ScriptedMonitor *scripted = monitor.get();
        FrontmostTracker tracker(std::move(monitor), kOwnProcess, QStringLiteral("ondrix"));
        ASSERT_TRUE(tracker.start());
        for (const auto &report : c.reports) {
            bool changed = false;
            const auto connection = QObject::connect(&tracker, &FrontmostTracker::frontmostChanged,
                                                     [&] { changed = true; });
            scripted->report(report);
            EXPECT_TRUE(qttest::processEventsUntil([&] { return changed; }));
            // The slot refers to this round's `changed`, so it must be gone before the next report
            // emits the signal again.
            QObject::disconnect(connection);
        }
        EXPECT_EQ(tracker.lastExternalApp(), c.lastApp);
        EXPECT_EQ(tracker.lastExternalPID(), c.lastPID);
        EXPECT_EQ(AppTools::workingApplication(tracker), c.working);
    }
}

TEST(FrontmostTracker, TheContextBlockNamesTheApplicationTheUserWorksIn)
{
    auto monitor = std::make_unique<ScriptedMonitor>();
    ScriptedMonitor *scripted = monitor.get();
    FrontmostTracker tracker(std::move(monitor), kOwnProcess, QStringLiteral("ondrix"));
    tracker.start();
    bool changed = false;
    QObject::connect(&tracker, &FrontmostTracker::frontmostChanged, [&] { changed = true; });
    scripted->report(app("Text Editor", 100, "gnome-text-editor"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return changed; }));
    // Without this reset the next wait would end at once on the first report's signal, before our
    // own window was recorded.
    changed = false;
    scripted->report(app("", kOwnProcess, "ondrix"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return changed; }));

    // Asked from a worker, as the agent session asks.
    std::string preamble;
    // Set after `preamble` is written, so the GUI thread may read the string once it sees true.
    std::atomic<bool> done = false;
    const QPointer<FrontmostTracker> asked(&tracker);
    // Declared after everything it captures, so it joins before any of that is destroyed.
    std::jthread worker([&] {
        preamble = AppTools::contextPreamble(asked, {});
        done = true;
        // An empty queued call wakes the GUI thread's event loop, so that the wait below looks at
        // `done` again.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    ASSERT_TRUE(qttest::processEventsUntil([&] { return done.load(); }));
    // Our own window was reported last, yet the editor is named; the line feeds on both sides make
    // the whole line match.
    EXPECT_NE(preamble.find("\nFrontmost app: Text Editor\n"), std::string::npos) << preamble;
}
