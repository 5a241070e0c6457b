// The accessibility layer against a real AT-SPI application (Mousepad) on the private desktop of
// scripts/with-desktop with its accessibility bus (ctest sets ONDRIX_DESKTOP_ATSPI=1).

#include "Platform/ATSPI/ATSPIAccessibility.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace ondrix;

namespace {

bool withAccessibility()
{
    const char *value = std::getenv("ONDRIX_DESKTOP_ATSPI");
    return value && std::string(value) == "1";
}

// Iterates GLib's default main context on a thread of its own, as the application's GUI thread
// does (Qt's event loop runs on it), and counts what it dispatched.
class DefaultContextLoop final
{
public:
    DefaultContextLoop()
        : m_thread([this] {
              while (!m_stop) {
                  if (g_main_context_iteration(nullptr, TRUE))
                      ++m_dispatched;
              }
          })
    {}
    ~DefaultContextLoop()
    {
        m_stop = true;
        g_main_context_wakeup(nullptr);
        m_thread.join();
    }
    DefaultContextLoop(const DefaultContextLoop &) = delete;
    DefaultContextLoop &operator=(const DefaultContextLoop &) = delete;

    int dispatched() const { return m_dispatched; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_dispatched = 0;
    std::thread m_thread;
};

// A Mousepad process of its own with one file open, ended when the object goes.
class Editor final
{
public:
    explicit Editor(const std::filesystem::path &file)
    {
        std::string program = "mousepad", path = file.string();
        char *argv[] = {program.data(), path.data(), nullptr};
        if (posix_spawnp(&m_process, "mousepad", nullptr, nullptr, argv, environ) != 0)
            m_process = 0;
    }
    ~Editor()
    {
        if (m_process <= 0)
            return;
        ::kill(m_process, SIGTERM);
        int status = 0;
        ::waitpid(m_process, &status, 0);
    }
    Editor(const Editor &) = delete;
    Editor &operator=(const Editor &) = delete;

    pid_t process() const { return m_process; }

private:
    pid_t m_process = 0;
};

// The application of `process` once the registry lists it; null after 20 s.
AccessibleElementPtr waitForApplication(ATSPIAccessibility &accessibility, pid_t process)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (AccessibleElementPtr application = accessibility.applicationElement(process))
            return application;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

} // namespace

// libatspi opens a connection of its own to each application it meets and hands it to GLib's
// default main context, which the GUI thread iterates while the layer reads on a worker: the two
// then dispatched one connection at once, and libdbus aborted the process when the layer moved
// the connection away while the GUI thread was handling it. Every application met here is new,
// as each Mousepad process is.
TEST(ATSPIAccessibilityOnTheDesktop, NewApplicationsTrafficNeverRunsOnTheDefaultMainContext)
{
    if (!withAccessibility())
        GTEST_SKIP() << "needs the accessibility bus (ONDRIX_DESKTOP_ATSPI=1)";
    const test::TempDir folder;
    DefaultContextLoop loop;
    ATSPIAccessibility accessibility;
    ASSERT_TRUE(accessibility.isTrusted());
    for (int round = 0; round < 3; ++round) {
        test::writeFile(folder / ("note" + std::to_string(round) + ".txt"), "Round\n");
        const Editor editor(folder / ("note" + std::to_string(round) + ".txt"));
        ASSERT_GT(editor.process(), 0) << "mousepad could not be started";
        const AccessibleElementPtr application =
            waitForApplication(accessibility, editor.process());
        ASSERT_NE(application, nullptr) << "round " << round;
        // Reads that take the new application's own connection back and forth.
        for (int read = 0; read < 20; ++read) {
            const AccessibleValue windows = application->attribute("AXWindows");
            const auto *list = std::get_if<std::vector<AccessibleElementPtr>>(&windows);
            if (!list)
                continue;
            for (const AccessibleElementPtr &window : *list)
                window->attribute("AXChildren");
        }
    }
    EXPECT_EQ(loop.dispatched(), 0);
}
