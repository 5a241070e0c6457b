// The Discord controller against a real accessibility bus (run inside scripts/with-desktop with
// ONDRIX_DESKTOP_ATSPI=1): a Qt stand-in of class "discord" shows its interface over AT-SPI, and
// the controller reads, presses, fills and captures it as it would the app.

#include "OndrixSystem/Discord/DiscordConversationController.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "Platform/ATSPI/ATSPIAccessibility.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11WindowCapturer.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

namespace ondrix {
namespace {

// True once `condition` holds, checked every 50 ms for up to 20 s. For what only another
// process decides and announces nowhere we can wait on (the registry learning of an app).
bool eventually(const std::function<bool()> &condition)
{
    // A steady clock, so a change of the system time can neither shorten nor stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns without any
    // wait.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class DiscordDesktopTest : public ::testing::Test
{
protected:
    // A failed ASSERT in here returns early and gtest skips the test body, but TearDown still
    // runs, possibly with no probe started.
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run inside scripts/with-desktop";
        SpawnRequest request;
        request.path = ONDRIX_DISCORD_PROBE;
        // The caption makes Zed's conversation the open one at the start. The two paths are where
        // the probe reports that it is up and what was sent to it.
        request.arguments = {"--caption",           "Friends — @Zed", "--ready",
                             ready.path().string(), "--sent",         sent.path().string()};
        // The request gets a complete environment, so the current one is copied first; without it
        // the probe would lack DISPLAY and the session's bus settings.
        std::vector<std::string> environment;
        for (char **entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        // Qt otherwise exposes its accessibility tree only when the desktop reports an assistive
        // client.
        environment.emplace_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        // Forces an X11 window, since the capturer below can list no other kind.
        environment.emplace_back("QT_QPA_PLATFORM=xcb");
        request.environment = std::move(environment);
        probe = ChildProcess::spawn(request);
        ASSERT_EQ(ready.wait(), "up\n") << "the probe did not start";

        // The window manager lists the window, and the registry the app, a moment later.
        ASSERT_TRUE(eventually([&] {
            // Class and process id must both match, so another "discord" window on the desktop is
            // not mistaken for the probe.
            const auto windows = capturer->windowsTopFirst();
            return std::any_of(windows.begin(), windows.end(),
                               [&](const WindowInfo &window) {
                                   return window.windowClass == "discord" &&
                                          window.processID == probe.pid();
                               }) &&
                   accessibility->applicationElement(probe.pid()) != nullptr;
        })) << "the probe's interface never reached the accessibility bus";

        // `sleep` is not set, so the controller really waits. Only the clipboard is a fake; the
        // tree, windows, recogniser and input are real.
        DiscordConversationController::Dependencies dependencies;
        dependencies.accessibility = accessibility;
        dependencies.windows = capturer;
        dependencies.recognizer = TextRecognizer::english();
        dependencies.input = std::make_shared<X11Desktop>();
        dependencies.ownEvents = ownEvents;
        dependencies.clipboard = clipboard;
        // No script runner: Linux has none, and no step here may need one.
        dependencies.scriptRunner = (dir / "osascript").string();
        controller = std::make_unique<DiscordConversationController>(std::move(dependencies));
    }

    void TearDown() override
    {
        if (!probe.isValid())
            return;
        probe.signal(SIGTERM);
        // Waits up to 20 seconds for the exit before reaping. poll ignores a negative descriptor
        // and would sleep for the whole timeout, hence the check.
        pollfd exited{probe.exitFd(), POLLIN, 0};
        if (exited.fd >= 0)
            ::poll(&exited, 1, 20'000);
        probe.tryReap();
    }

    test::TempDir dir;
    test::Rendezvous ready{dir / "ready"};
    test::Rendezvous sent{dir / "sent"};
    ChildProcess probe;
    std::shared_ptr<Accessibility> accessibility = std::make_shared<ATSPIAccessibility>();
    std::shared_ptr<WindowCapturer> capturer = std::make_shared<X11WindowCapturer>();
    std::shared_ptr<SyntheticEventRecord> ownEvents = std::make_shared<SyntheticEventRecord>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::unique_ptr<DiscordConversationController> controller;
};

TEST_F(DiscordDesktopTest, FindsTheAppAndReadsItsWindow)
{
    EXPECT_TRUE(controller->canControl());
    EXPECT_EQ(controller->currentWindowTitle(), "Friends — @Zed");
    EXPECT_TRUE(controller->conversationIsOpen("zed"));
    // The tree does hold a link for Ann, but only a window title makes a conversation count as
    // open.
    EXPECT_FALSE(controller->conversationIsOpen("Ann"));

    const std::vector<std::string> lines = controller->inspectText();
    for (const char *expected :
         {"Friends — @Zed", "Ann (direct message)", "The probe says hello", "Message @Zed"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << expected << " is not among:\n"
            << ::testing::PrintToString(lines);
    }
}

TEST_F(DiscordDesktopTest, PressesTheLinkToOpenAConversation)
{
    // The title names Zed, so a press is needed. With no script runner the link alone has to do
    // it, and the probe answers by changing its title.
    controller->openDirectMessage("Ann");
    EXPECT_EQ(controller->currentWindowTitle(), "Ann — @Ann");
}

TEST_F(DiscordDesktopTest, SendsThroughTheMessageBox)
{
    controller->send("hello from the test", "Zed");
    // Blocks until the probe reports the text it received, which shows that Return arrived as well
    // as the filled text.
    EXPECT_EQ(sent.wait(), "hello from the test\n");
    EXPECT_TRUE(ownEvents->claim(36, true));
    EXPECT_TRUE(clipboard->history.empty());
}

TEST_F(DiscordDesktopTest, ReadsTheTextOfTheConversationWindow)
{
    // Only the message itself is expected, without the link and message box captions that
    // inspectText lists for the same window. The name matches in other capitals.
    EXPECT_EQ(controller->visibleTranscript("ZED"), "The probe says hello");
}

} // namespace
} // namespace ondrix
