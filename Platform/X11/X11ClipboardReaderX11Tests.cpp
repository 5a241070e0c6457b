// The clipboard read from a real X server (xvfb-run), owned by xclip: what is offered is read
// within the size cap, and an owner that was stopped costs no more than the deadline.

#include "Platform/X11/X11ClipboardReader.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include "tests/support/TempDir.h"
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace ondrix;
using namespace std::chrono_literals;

namespace {

// xclip owning the clipboard with `bytes` as `target`, in the foreground, until it is ended.
class ClipboardOwner final
{
public:
    ClipboardOwner(Display *display, const test::TempDir &dir, const std::string &target,
                   const std::string &bytes)
    {
        const std::string path = (dir.path() / "held").string();
        std::ofstream(path, std::ios::binary) << bytes;
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(display, clipboard);
        std::vector<std::string> args{"xclip", "-quiet", "-selection", "clipboard",
                                      "-t",    target,   "-i",         path};
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Quiet: xclip in the foreground tells of every request it serves.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "xclip", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int tries = 0; m_pid && tries < 500; ++tries) {
            const Window now = XGetSelectionOwner(display, clipboard);
            if (now != 0 && now != before)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "xclip did not take the clipboard";
    }
    ~ClipboardOwner()
    {
        if (!m_pid)
            return;
        ::kill(m_pid, SIGKILL);
        ::kill(m_pid, SIGCONT);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    void stop() const { ::kill(m_pid, SIGSTOP); }

private:
    pid_t m_pid = 0;
};

// Leaves the clipboard without an owner: a window of ours takes it and goes.
void emptyClipboard(Display *display)
{
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    XDestroyWindow(display, window);
    XSync(display, False);
}

} // namespace

TEST(X11ClipboardReader, ReadsWhatIsOfferedWithinTheCap)
{
    test::OwnDisplay display;
    ASSERT_TRUE(display.get());
    test::TempDir dir;
    const std::string png(5000, '\x89');
    const struct
    {
        const char *name;
        const char *target; // null: nothing on the clipboard
        std::string bytes;
        size_t cap;
        ClipboardRead expected;
    } cases[] = {
        {"nothing", nullptr, "", 1000, {{}, true}},
        {"text",
         "UTF8_STRING",
         "h\xc3\xa9llo",
         1000,
         {ClipboardContents::plainText("h\xc3\xa9llo"), true}},
        {"Latin-1 text",
         "STRING",
         "h\xe9llo",
         1000,
         {ClipboardContents::plainText("h\xc3\xa9llo"), true}},
        {"a picture", "image/png", png, 10000, {{{{"image/png", png}}}, true}},
        {"a picture over the cap", "image/png", png, 4000, {{}, false}},
        {"a format no paste takes", "application/x-private", "secret", 1000, {{}, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyClipboard(display.get());
        std::optional<ClipboardOwner> owner;
        if (c.target)
            owner.emplace(display.get(), dir, c.target, c.bytes);
        ClipboardReadLimits limits;
        limits.maxBytes = c.cap;
        const ClipboardRead read = X11ClipboardReader().read(limits, {});
        EXPECT_EQ(read.contents, c.expected.contents);
        EXPECT_EQ(read.complete, c.expected.complete);
    }
}

TEST(X11ClipboardReader, AStoppedOwnerOrAStopEndsTheReadIncomplete)
{
    test::OwnDisplay display;
    ASSERT_TRUE(display.get());
    test::TempDir dir;
    ClipboardOwner owner(display.get(), dir, "UTF8_STRING", "never served");
    owner.stop();
    const struct
    {
        const char *name;
        std::chrono::milliseconds deadline;
        bool stopped;
    } cases[] = {{"the deadline", 300ms, false}, {"a stop", 60s, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardReadLimits limits;
        limits.deadline = c.deadline;
        std::stop_source stop;
        if (c.stopped)
            stop.request_stop();
        const auto started = std::chrono::steady_clock::now();
        const ClipboardRead read = X11ClipboardReader().read(limits, stop.get_token());
        EXPECT_FALSE(read.complete);
        EXPECT_TRUE(read.contents.empty());
        // Generous: the bound is the deadline, not the owner.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}
