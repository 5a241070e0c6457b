// The autostart entry in folders of the test's own, and read back by GLib's desktop-entry
// launcher, which starts what a session starts at login.

#include "OndrixCore/Foundation/Error.h"
#include "Platform/AutostartLoginItem.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ondrix;

namespace {

// The reading end of the FIFO at `path`, opened before any writer so that a writer's open does
// not wait.
class FifoReader final
{
public:
    explicit FifoReader(const std::filesystem::path &path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK))
    {}
    ~FifoReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // What a writer wrote, once it has closed the FIFO; empty when none came within 20 s.
    std::string read()
    {
        std::string text;
        // Until a writer has opened it, a FIFO reports nothing at all.
        pollfd descriptor{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&descriptor, 1, 20000) <= 0)
            return text;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(m_fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

private:
    int m_fd;
};

} // namespace

TEST(AutostartLoginItem, TheEntryIsWrittenWhereTheSessionLooksAndRemovedAgain)
{
    test::TempDir dir;
    test::ScopedEnv home("HOME", (dir / "home").c_str());
    struct Case
    {
        std::optional<std::string> configHome;
        std::filesystem::path folder;
    };
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    const Case table[] = {{(dir / "config").string(), dir / "config" / "autostart"},
                          {"relative/config", dir / "home" / ".config" / "autostart"},
                          {std::nullopt, dir / "home" / ".config" / "autostart"}};
    for (const Case &c : table) {
        SCOPED_TRACE(c.configHome.value_or("(unset)"));
        test::ScopedEnv configHome("XDG_CONFIG_HOME",
                                   c.configHome ? c.configHome->c_str() : nullptr);
        AutostartLoginItem item("ondrix", "Ondrix", "/usr/bin/ondrix");
        EXPECT_EQ(item.entryPath(), c.folder / "ondrix.desktop");

        item.setEnabled(true);
        item.setEnabled(true);
        EXPECT_EQ(test::readFile(c.folder / "ondrix.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Ondrix\nExec=\"/usr/bin/ondrix\"\n"
                  "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
        EXPECT_EQ(std::filesystem::status(c.folder / "ondrix.desktop").permissions(),
                  std::filesystem::perms(0644));
        item.setEnabled(false);
        EXPECT_FALSE(std::filesystem::exists(c.folder / "ondrix.desktop"));
        item.setEnabled(false);
    }
}

TEST(AutostartLoginItem, TheSessionStartsExactlyTheProgramWhateverItsPathHolds)
{
    test::TempDir dir;
    const std::filesystem::path fifo = dir / "started";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Every character the entry's quoting treats specially, and a would-be second command.
    const std::filesystem::path program =
        dir / "a b $HOME `touch x` \"q\" 'p' back\\slash; x" / "program";
    test::writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + fifo.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms(0755));

    AutostartLoginItem item("probe", "Probe", program, dir / "autostart");
    item.setEnabled(true);
    FifoReader started(fifo);
    ASSERT_EQ(test::runProgram({"gio", "launch", item.entryPath().string()}).status, 0);
    EXPECT_EQ(started.read(), program.string());
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(AutostartLoginItem, APathOrNameThatWouldBreakTheEntryIsRefused)
{
    test::TempDir dir;
    AutostartLoginItem lineBreak("ondrix", "Ondrix", "/opt/ondrix\nExec=/bin/evil", dir.path());
    EXPECT_THROW(lineBreak.setEnabled(true), Error);
    AutostartLoginItem name("ondrix", "Ondrix\nExec=/bin/evil", "/opt/ondrix", dir.path());
    EXPECT_THROW(name.setEnabled(true), Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "ondrix.desktop"));

    // A file where the folder would go: the error names the place.
    test::writeFile(dir / "file", "");
    AutostartLoginItem blocked("ondrix", "Ondrix", "/opt/ondrix", dir / "file" / "autostart");
    try {
        blocked.setEnabled(true);
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        EXPECT_NE(error.description().find((dir / "file").string()), std::string::npos)
            << error.description();
    }
}
