// The clipboard read from a real X server (xvfb-run), owned by xclip or by owners of the test's:
// one that hands its text over in pieces, one that offers formats of its choosing (the tests'
// SelectionOwner). What is offered is read within the size cap, counted as kept, whole; a
// clipboard of formats no paste takes is read as not kept; an owner that was stopped costs no
// more than the deadline.

#include "Platform/X11/X11ClipboardReader.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include "tests/support/SelectionOwner.h"
#include "tests/support/TempDir.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <optional>
#include <poll.h>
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

// Owns the clipboard's text on a thread and connection of its own and hands it over in pieces of
// `pieceBytes` (as owners do with values too large for one request), each written the moment the
// reader took the last, then an empty piece; small pieces make many of them, so a reader that
// asks for a piece while the next is being written meets that moment in every read.
class PieceByPieceOwner final
{
public:
    PieceByPieceOwner(std::string text, size_t pieceBytes)
        : m_text(std::move(text)), m_pieceBytes(pieceBytes)
    {
        std::promise<bool> owning;
        std::future<bool> owned = owning.get_future();
        m_thread = std::thread([this, owning = std::move(owning)]() mutable { serve(owning); });
        if (!owned.get())
            ADD_FAILURE() << "the owner could not take the clipboard";
    }
    ~PieceByPieceOwner()
    {
        m_end = true;
        m_thread.join();
    }
    PieceByPieceOwner(const PieceByPieceOwner &) = delete;
    PieceByPieceOwner &operator=(const PieceByPieceOwner &) = delete;

private:
    void serve(std::promise<bool> &owning)
    {
        test::OwnDisplay display;
        Display *d = display.get();
        const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom incr = XInternAtom(d, "INCR", False);
        XSetSelectionOwner(d, clipboard, window, CurrentTime);
        owning.set_value(XGetSelectionOwner(d, clipboard) == window);

        Window requestor = 0;
        Atom property = 0;
        std::optional<size_t> at; // how far the transfer came; none when there is none
        while (!m_end) {
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent &request = event.xselectionrequest;
                    XSelectionEvent reply = test::refusalOf(request);
                    if (request.target == targets) {
                        const Atom offered[] = {targets, utf8};
                        XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32,
                                        PropModeReplace,
                                        reinterpret_cast<const unsigned char *>(offered), 2);
                        reply.property = request.property;
                    } else if (request.target == utf8 && !at) {
                        XSelectInput(d, request.requestor, PropertyChangeMask);
                        const long size = long(m_text.size());
                        XChangeProperty(d, request.requestor, request.property, incr, 32,
                                        PropModeReplace,
                                        reinterpret_cast<const unsigned char *>(&size), 1);
                        requestor = request.requestor;
                        property = request.property;
                        at = 0;
                        reply.property = request.property;
                    }
                    XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
                } else if (event.type == PropertyNotify && at &&
                           event.xproperty.window == requestor &&
                           event.xproperty.atom == property &&
                           event.xproperty.state == PropertyDelete) {
                    const size_t bytes = std::min(m_pieceBytes, m_text.size() - *at);
                    XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char *>(m_text.data() + *at),
                                    int(bytes));
                    *at += bytes;
                    if (bytes == 0)
                        at.reset();
                }
                XFlush(d);
            }
            pollfd wait{ConnectionNumber(d), POLLIN, 0};
            poll(&wait, 1, 10);
        }
        XDestroyWindow(d, window);
        XSync(d, False);
    }

    const std::string m_text;
    const size_t m_pieceBytes;
    std::atomic<bool> m_end = false;
    std::thread m_thread;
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
        // Nothing of it kept: pasting over it would lose it.
        {"a format no paste takes",
         "application/x-private",
         "secret",
         1000,
         {{}, false, {"application/x-private"}}},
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
        EXPECT_EQ(read.leftOut, c.expected.leftOut);
    }
}

TEST(X11ClipboardReader, TheCapCountsWhatIsKeptAndFormatsNoPasteTakesAreNotKept)
{
    test::OwnDisplay display;
    ASSERT_TRUE(display.get());
    // Latin-1 é is one byte on the wire and two as the UTF-8 that is kept.
    const std::string latin1(1500, '\xe9');
    std::string utf8;
    for (size_t i = 0; i < latin1.size(); ++i)
        utf8 += "\xc3\xa9";
    const std::string png(1000, '\x89');
    const std::string jpeg("\xff\xd8\xff\xe0 a photo", 12);
    const struct
    {
        const char *name;
        test::SelectionOwner::Targets offered;
        size_t cap;
        ClipboardRead expected;
    } cases[] = {
        {"Latin-1 text within the cap as kept",
         {{"STRING", latin1}},
         3000,
         {ClipboardContents::plainText(utf8), true}},
        // 1,500 bytes come, 3,000 would be kept.
        {"Latin-1 text within the cap as it comes, over it as kept",
         {{"STRING", latin1}},
         2999,
         {{}, false}},
        // The text leaves 999 bytes of the cap: the picture's 1,000 go past it.
        {"a picture after Latin-1 text that used the cap as kept",
         {{"STRING", latin1}, {"image/png", png}},
         3999,
         {ClipboardContents::plainText(utf8), false}},
        {"a picture after Latin-1 text, both within the cap",
         {{"STRING", latin1}, {"image/png", png}},
         4000,
         {{{{"text/plain", utf8}, {"image/png", png}}}, true}},
        {"a JPEG alone", {{"image/jpeg", jpeg}}, 1u << 20, {{}, false, {"image/jpeg"}}},
        {"a JPEG and a BMP",
         {{"image/jpeg", jpeg}, {"image/bmp", "BM"}},
         1u << 20,
         {{}, false, {"image/jpeg", "image/bmp"}}},
        // Whatever else it held, the text is kept: a paste takes it.
        {"a JPEG beside text",
         {{"image/jpeg", jpeg}, {"UTF8_STRING", "caption"}},
         1u << 20,
         {ClipboardContents::plainText("caption"), true}},
        // An owner that holds nothing but says what it is loses nothing.
        {"nothing but the clipboard's own targets", {}, 1u << 20, {{}, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Beside them it lists the targets that describe the clipboard, as a program that
        // copied them does.
        const test::SelectionOwner owner("CLIPBOARD", c.offered,
                                         test::SelectionOwner::Listing::itsTargets);
        EXPECT_TRUE(owner.owns());
        ClipboardReadLimits limits;
        limits.maxBytes = c.cap;
        // Generous: a loaded machine must not cut the read short.
        limits.deadline = 60s;
        const ClipboardRead read = X11ClipboardReader().read(limits, {});
        EXPECT_EQ(read.contents == c.expected.contents, true)
            << read.contents.formats.size() << " formats read";
        EXPECT_EQ(read.complete, c.expected.complete);
        EXPECT_EQ(read.leftOut, c.expected.leftOut);
    }
}

TEST(X11ClipboardReader, TextHandedOverInPiecesIsReadWholeOrNotAtAll)
{
    test::OwnDisplay display;
    ASSERT_TRUE(display.get());
    std::string text;
    for (int line = 0; text.size() < 200 * 1000; ++line)
        text += "line " + std::to_string(line) + " of a long log\n";
    const struct
    {
        const char *name;
        size_t cap;
        ClipboardRead expected;
    } cases[] = {
        {"within the cap", 1u << 20, {ClipboardContents::plainText(text), true}},
        {"over the cap", 100 * 1000, {{}, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PieceByPieceOwner owner(text, 64);
        ClipboardReadLimits limits;
        limits.maxBytes = c.cap;
        // Generous: a loaded machine must not cut the transfer short.
        limits.deadline = 60s;
        const ClipboardRead read = X11ClipboardReader().read(limits, {});
        EXPECT_EQ(read.complete, c.expected.complete);
        EXPECT_EQ(read.contents == c.expected.contents, true)
            << "read " << (read.contents.empty() ? 0 : read.contents.formats.front().second.size())
            << " bytes of " << text.size();
    }
}

TEST(X11ClipboardReader, AStoppedOwnerOrAStopEndsTheReadIncomplete)
{
    test::OwnDisplay display;
    ASSERT_TRUE(display.get());
    test::TempDir dir;
    ClipboardOwner owner(display.get(), dir, "UTF8_STRING", "never served");
    owner.stop();
    enum class Stop { never, before, whileWaiting };
    const struct
    {
        const char *name;
        std::chrono::milliseconds deadline;
        Stop stopped;
    } cases[] = {{"the deadline", 300ms, Stop::never},
                 {"a stop", 60s, Stop::before},
                 {"a stop while it waits for the owner", 60s, Stop::whileWaiting}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardReadLimits limits;
        limits.deadline = c.deadline;
        std::stop_source stop;
        if (c.stopped == Stop::before)
            stop.request_stop();
        std::jthread stopping;
        if (c.stopped == Stop::whileWaiting)
            stopping = std::jthread([&stop] {
                std::this_thread::sleep_for(200ms);
                stop.request_stop();
            });
        const auto started = std::chrono::steady_clock::now();
        const ClipboardRead read = X11ClipboardReader().read(limits, stop.get_token());
        EXPECT_FALSE(read.complete);
        EXPECT_TRUE(read.contents.empty());
        // Generous: the bound is the deadline, not the owner.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}
