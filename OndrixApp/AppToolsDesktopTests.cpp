// The app-side tools on a real desktop (scripts/with-desktop: Xvfb 1920x1080, openbox): the
// screenshot the model gets, and the application the context block names while one of our own
// windows is in front.

#include "OndrixApp/AppTools.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixCore/Foundation/Base64.h"
#include "Platform/X11/X11ActiveApplicationMonitor.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutputPrinting.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace ondrix;

namespace {

// Runs `work` on a worker, as the agent session runs tools and asks for the context, while the
// GUI thread serves it.
template <typename Work> auto onWorker(Work work)
{
    std::optional<decltype(work())> result;
    std::atomic<bool> done = false;
    std::jthread worker([&] {
        result = work();
        done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    EXPECT_TRUE(qttest::processEventsUntil([&] { return done.load(); }));
    worker.join();
    return std::move(*result);
}

// Another application: the window probe with a window of `windowClass`, ended with the object.
class Probe final
{
public:
    Probe(const test::TempDir &folder, const std::string &windowClass)
    {
        test::Rendezvous ready(folder / "probe-ready");
        const std::string record = (folder / "probe-record").string();
        std::vector<std::string> args = {ONDRIX_WINDOW_PROBE,  "--class", windowClass,
                                         "--record",           record,    "--ready",
                                         ready.path().string()};
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            return;
        }
        EXPECT_EQ(ready.wait(), "up\n");
        std::istringstream lines(test::readFile(record));
        std::string line;
        while (std::getline(lines, line))
            if (line.starts_with("pid "))
                processID = std::stoll(line.substr(4));
    }
    ~Probe()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    int64_t processID = 0;

private:
    pid_t m_pid = -1;
};

} // namespace

TEST(AppToolsDesktop, CaptureScreenGivesTheModelTheSizeAndTheJPEG)
{
    const auto tools = AppTools::make(nullptr);
    const ToolOutput output =
        onWorker([&] { return tools.front()->run(JSONValue::object({}), ToolContext{}); });
    ASSERT_FALSE(output.isError) << ::testing::PrintToString(output);
    ASSERT_EQ(output.content.size(), 2u);
    EXPECT_EQ(output.content[0].text, "Screenshot 1568\u00d7882 px (origin top-left).");
    EXPECT_EQ(output.content[1].kind, ToolResultContent::Kind::image);
    EXPECT_EQ(output.content[1].mediaType, "image/jpeg");
    const std::string jpeg = base64Decode(output.content[1].base64).value_or("");
    const QImage picture = QImage::fromData(QByteArray::fromStdString(jpeg), "JPEG");
    EXPECT_EQ(picture.size(), QSize(1568, 882));
    // The pointing tools now speak in this picture's pixels.
    ASSERT_TRUE(ScreenCapture::shared()->lastSnapshot());
    EXPECT_EQ(ScreenCapture::shared()->lastSnapshot()->jpegBase64, output.content[1].base64);
}

TEST(AppToolsDesktop, WhileOurWindowIsInFrontTheContextNamesTheApplicationBefore)
{
    test::TempDir folder;
    // The probe's desktop entry gives it the name the user knows.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    test::writeFile(std::filesystem::path(dataHome) / "applications" / "probe-notes.desktop",
                    "[Desktop Entry]\nType=Application\nName=Probe Notes\nExec=true\n"
                    "StartupWMClass=ProbeNotes\n");

    FrontmostTracker tracker(std::make_unique<X11ActiveApplicationMonitor>(), ::getpid(),
                             QString::fromLatin1(AppIdentity::kID));
    ASSERT_TRUE(tracker.start());
    // Each step waits for its own effect, which differs from the state before it, so no report
    // of an earlier step can pass for it.
    const auto inFront = [&](int64_t pid) {
        return qttest::processEventsUntil(
            [&] { return tracker.frontmost() && tracker.frontmost()->processID == pid; });
    };
    // The window manager puts every new window in front.
    QWidget ours;
    ours.setWindowTitle(QStringLiteral("Ondrix test window"));
    ours.resize(400, 300);
    ours.show();
    ASSERT_TRUE(inFront(::getpid()));
    Probe probe(folder, "ProbeNotes");
    ASSERT_GT(probe.processID, 0);
    ASSERT_TRUE(inFront(probe.processID));
    ASSERT_TRUE(tracker.activate(::getpid()));
    ASSERT_TRUE(inFront(::getpid()));
    ASSERT_TRUE(tracker.activate(probe.processID));
    ASSERT_TRUE(inFront(probe.processID));
    EXPECT_EQ(tracker.lastExternalApp(), "Probe Notes");
    EXPECT_EQ(tracker.lastExternalPID(), probe.processID);

    ASSERT_TRUE(tracker.activate(::getpid()));
    ASSERT_TRUE(inFront(::getpid()));
    const QPointer<FrontmostTracker> asked(&tracker);
    const std::string preamble = onWorker([&] { return AppTools::contextPreamble(asked, {}); });
    EXPECT_NE(preamble.find("\nFrontmost app: Probe Notes\n"), std::string::npos) << preamble;
}
