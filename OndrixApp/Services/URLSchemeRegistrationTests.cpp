// The desktop entry and the handler of our links, with a stand-in for xdg-mime and with the real
// one in a home folder of the test's own.

#include "OndrixApp/Services/URLSchemeRegistration.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ondrix;
using test::readFile;

namespace {

// xdg-mime that answers a query with the contents of "handler" in its folder (none: no handler)
// and writes down the handler it is asked to set.
struct FakeMimeTool
{
    // A query exits 0 even when there is no handler file, so registerScheme gets an empty answer
    // and not a failed tool. The warning on standard error would pass for a handler if the two
    // outputs were mixed.
    explicit FakeMimeTool(const test::TempDir &dir)
        : program(dir.path(), "xdg-mime",
                  "if [ \"$1\" = query ]; then cat \"$FAKE_DIR/handler\" 2>/dev/null; "
                  "echo 'a warning' >&2; exit 0; fi\n"
                  "printf '%s ' \"$@\" >> \"$FAKE_DIR/set\"")
    {}

    void setHandler(const std::string &handler) const
    {
        // The script reads this file through $FAKE_DIR, so records() has to name the same folder.
        // runMimeTool trims the line break.
        test::writeFile(program.records() / "handler", handler + "\n");
    }
    // Each argument is followed by a space, the last one too. Expecting "" for no call relies on
    // readFile giving an empty string when the file was never made.
    std::string setCalls() const { return readFile(program.records() / "set"); }

    test::FakeProgram program;
};

const char *const kEntry = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Ondrix\n"
                           "Exec=/opt/ondrix/bin/ondrix %u\n"
                           "MimeType=x-scheme-handler/ondrix;\n"
                           "NoDisplay=true\n";

} // namespace

TEST(URLSchemeRegistration, WritesTheEntryAndTakesTheSchemeWhenNobodyHasIt)
{
    test::TempDir dir;
    FakeMimeTool mime(dir);
    const URLSchemeRegistration::Options options{"/opt/ondrix/bin/ondrix", dir / "share",
                                                 mime.program.path()};
    // Nothing here makes share/applications, so the write has to create the folders too.
    EXPECT_EQ(URLSchemeRegistration::registerScheme(options), std::nullopt);
    EXPECT_EQ(readFile(dir / "share/applications/ondrix.desktop"), kEntry);
    EXPECT_EQ(mime.setCalls(), "default ondrix.desktop x-scheme-handler/ondrix ");
}

TEST(URLSchemeRegistration, KeepsAnEntryThatRunsThisProgramAndAHandlerTheUserChose)
{
    test::TempDir dir;
    FakeMimeTool mime(dir);
    mime.setHandler("other.desktop");
    const auto entry = dir / "share/applications/ondrix.desktop";
    // The user's own edit of the entry stays while it runs this program.
    const std::string edited = std::string(kEntry) + "Comment=mine\n";
    test::writeFile(entry, edited);
    URLSchemeRegistration::Options options{"/opt/ondrix/bin/ondrix", dir / "share",
                                           mime.program.path()};
    EXPECT_EQ(URLSchemeRegistration::registerScheme(options), std::nullopt);
    // Only the Exec lines are compared. Both read "Exec=/opt/ondrix/bin/ondrix %u", so the file is
    // left alone although the added Comment line makes the texts differ.
    EXPECT_EQ(readFile(entry), edited);
    EXPECT_EQ(mime.setCalls(), "");

    // A moved program gets its entry back.
    options.executable = "/home/me/ondrix";
    // The Exec lines now differ, so the whole entry is replaced and the Comment line goes with it.
    // The handler is still other.desktop, so none is set.
    EXPECT_EQ(URLSchemeRegistration::registerScheme(options), std::nullopt);
    EXPECT_NE(readFile(entry).find("Exec=/home/me/ondrix %u\n"), std::string::npos);
    EXPECT_EQ(mime.setCalls(), "");
}

TEST(URLSchemeRegistration, APathWithReservedCharactersIsQuotedForTheExecKey)
{
    // In the path with $ and a quote, execArgument puts one backslash before each of the two and
    // wraps the whole in quotes; fileValue then doubles the backslashes, so the file holds two
    // before each. A "%" is doubled but does not by itself cause quoting.
    const struct
    {
        const char *path;
        std::optional<std::string> exec;
    } cases[] = {
        {"/usr/bin/ondrix", "Exec=/usr/bin/ondrix %u"},
        {"/home/me/my apps/ondrix", "Exec=\"/home/me/my apps/ondrix\" %u"},
        {"/opt/100%/ondrix", "Exec=/opt/100%%/ondrix %u"},
        // Inside quotes a backslash escapes ", `, $ and \; the file's own escaping doubles it.
        {"/opt/a$b/x\"y", "Exec=\"/opt/a\\\\$b/x\\\\\"y\" %u"},
        {"/opt/line\nbreak", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto entry = URLSchemeRegistration::desktopEntry(c.path);
        if (!c.exec) {
            EXPECT_EQ(entry, std::nullopt) << c.path;
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << c.path;
        // The line breaks on both sides make this match a whole line, not a part of a longer one.
        EXPECT_NE(entry->find("\n" + *c.exec + "\n"), std::string::npos) << *entry;
    }
}

TEST(URLSchemeRegistration, AFailingMimeToolIsReportedAndTheEntryStillWritten)
{
    test::TempDir dir;
    test::FakeProgram failing(dir.path(), "xdg-mime", "echo broken >&2; exit 4");
    // Exit status 4 on the query ends registerScheme before it tries to set a handler. The entry
    // exists all the same, because it is written before the tool is asked.
    const auto error = URLSchemeRegistration::registerScheme(
        {"/opt/ondrix/bin/ondrix", dir / "share", failing.path()});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("xdg-mime"), std::string::npos);
    EXPECT_EQ(readFile(dir / "share/applications/ondrix.desktop"), kEntry);

    // The entry already runs this program, so only the tool can fail here. It counts as failed
    // whether runChild throws or returns a non-zero status.
    const auto missing = URLSchemeRegistration::registerScheme(
        {"/opt/ondrix/bin/ondrix", dir / "share", (dir / "no-such-program").string()});
    EXPECT_TRUE(missing.has_value());
}

TEST(URLSchemeRegistration, TheDesktopsOwnMimeToolThenNamesOurEntryAsTheHandler)
{
    if (!std::filesystem::exists("/usr/bin/xdg-mime"))
        GTEST_SKIP() << "xdg-mime is not installed (scripts/setup installs xdg-utils)";
    test::TempDir dir;
    // xdg-mime finds the user's files through these variables, so what the test sets stays in its
    // own folder, away from the real user's handlers.
    test::ScopedEnv home("HOME", dir.path().c_str());
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "share").c_str());
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    // The generic desktop: no desktop environment's own tool is asked.
    test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
    test::ScopedEnv session("DESKTOP_SESSION", nullptr);
    test::ScopedEnv kde("KDE_FULL_SESSION", nullptr);
    test::ScopedEnv gnome("GNOME_DESKTOP_SESSION_ID", nullptr);

    EXPECT_EQ(URLSchemeRegistration::defaultDataHome(), dir / "share");
    EXPECT_EQ(URLSchemeRegistration::registerScheme(
                  {"/opt/ondrix/bin/ondrix", URLSchemeRegistration::defaultDataHome()}),
              std::nullopt);
    // Asks the tool directly, since registerScheme also returns nullopt when another program
    // already holds the scheme.
    const ProcessResult query = runProcess(
        "/usr/bin/xdg-mime", {"query", "default", "x-scheme-handler/ondrix"}, 20, std::nullopt);
    EXPECT_EQ(trimmingWhitespaceAndNewlines(query.output), "ondrix.desktop");
}
