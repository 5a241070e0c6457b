// The application's windows offscreen: made once and reused, their sizes and frames, the
// activation policy that follows them, and the privacy of the file the frames are kept in.

#include "OndrixApp/Windows/AppWindows.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QLabel>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ondrix;
using ondrix::qttest::processEventsUntil;

namespace {

// Fixture that gives each test its own temporary folder, so a frame saved by one test cannot place
// a window in another. No AppWindows is built here. Each test makes its own, and can end its scope
// and make a second one over the same file to stand for a later run.
class AppWindowsTest : public ::testing::Test
{
protected:
    QString settingsFile() const { return QString::fromStdString((m_folder / "windows.conf")); }

    // Runs what a close scheduled for the next turn of the event loop.
    static void settle()
    {
        // Events already posted are delivered first, then the loop runs once so that the
        // zero-delay timer started by a close can fire. A test that checks the policy without this
        // step sees the state from before that decision.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    test::TempDir m_folder;
};

} // namespace

TEST_F(AppWindowsTest, MakesAWindowOnceAndShowsTheSameOneAgain)
{
    AppWindows windows(settingsFile());
    // Counts how often the factory runs. The count staying at 1 to the end of the test is what
    // proves that the second present() did not build a new view.
    int built = 0;
    const auto content = [&] {
        ++built;
        return new QLabel(QStringLiteral("home"));
    };

    QWidget *home = windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, content);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->windowTitle(), QStringLiteral("Ondrix"));
    EXPECT_EQ(home->size(), QSize(760, 640));
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);

    // Moves the window away from its centred first position, so that the position check after
    // reopening can tell a kept frame from a freshly centred one.
    home->move(40, 30);
    windows.close("home");
    settle();
    EXPECT_FALSE(home->isVisible());
    // The pointer is still registered after the close, which shows that closing hides the window
    // rather than deleting it. The checks on `home` further down depend on that.
    EXPECT_EQ(windows.window("home"), home);

    // The next call shows the same window, content and frame, and builds nothing.
    EXPECT_EQ(windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, content), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->pos(), QPoint(40, 30));
    EXPECT_EQ(built, 1);
    EXPECT_NE(home->findChild<QLabel *>(), nullptr);
}

TEST_F(AppWindowsTest, StaysRegularUntilTheLastVisibleWindowHasClosed)
{
    AppWindows windows(settingsFile());
    // Attached before the first present(), so the change from accessory to regular is recorded
    // too.
    QSignalSpy changes(&windows, &AppWindows::activationPolicyChanged);
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);

    windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, {});
    windows.present("settings", QStringLiteral("Ondrix Settings"), {720, 540}, true, {});
    // Settings is still visible, so even after the event loop has run the policy has to stay
    // regular.
    windows.close("home");
    settle();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);

    windows.close("settings");
    // Decided after the close has run its course, not inside it.
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
    EXPECT_TRUE(processEventsUntil(
        [&] { return windows.activationPolicy() == ActivationPolicy::accessory; }));
    // Two changes for two windows shown and two closed: the second present() finds the policy
    // already regular, and closing home leaves settings visible, so neither emits a signal.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<ActivationPolicy>(), ActivationPolicy::regular);
    EXPECT_EQ(changes.at(1).at(0).value<ActivationPolicy>(), ActivationPolicy::accessory);

    // Closing the user's way, from the window itself, does the same.
    QWidget *home = windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, {});
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
    // Goes through QWidget::close() and not AppWindows::close(), so the object has to notice the
    // close by watching the window itself.
    home->close();
    EXPECT_TRUE(processEventsUntil(
        [&] { return windows.activationPolicy() == ActivationPolicy::accessory; }));
}

TEST_F(AppWindowsTest, HoldsContentToFourFifthsOfTheSizeAndFixesAWindowThatIsNotResizable)
{
    AppWindows windows(settingsFile());
    QWidget *onboarding =
        windows.present("onboarding", QStringLiteral("Welcome to Ondrix"), {620, 560}, false, {});
    EXPECT_EQ(onboarding->size(), QSize(620, 560));
    // Equal minimum and maximum sizes are what fix the window. The resize to 900 by 700 below is
    // clamped back to 620 by 560 by Qt.
    EXPECT_EQ(onboarding->minimumSize(), QSize(620, 560));
    EXPECT_EQ(onboarding->maximumSize(), QSize(620, 560));
    onboarding->resize(900, 700);
    EXPECT_EQ(onboarding->size(), QSize(620, 560));
    // present() was given an empty factory here, and a child widget is expected all the same,
    // because the minimum size has to be held by some content view.
    const auto *content = onboarding->findChild<QWidget *>();
    ASSERT_NE(content, nullptr);
    // Four fifths of the requested size: 620 * 0.8 = 496 and 560 * 0.8 = 448.
    EXPECT_EQ(content->minimumSize(), QSize(496, 448));

    // A resizable window can be made larger and no smaller than its content allows.
    QWidget *home = windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, {});
    home->resize(1000, 800);
    EXPECT_EQ(home->size(), QSize(1000, 800));
    home->resize(100, 100);
    // The request for 100 by 100 stops at the content's minimum, 760 * 0.8 = 608 by 640 * 0.8 =
    // 512, so the window adds no margin of its own around the content.
    EXPECT_EQ(home->size(), QSize(608, 512));
}

TEST_F(AppWindowsTest, ClosingAWindowThatWasNeverShownDoesNothing)
{
    AppWindows windows(settingsFile());
    windows.close("tasks");
    settle();
    // Asking to close an unknown id must not register it: the lookup still gives null.
    EXPECT_EQ(windows.window("tasks"), nullptr);
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);

    windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, {});
    // With another window open, closing an unknown id must neither hide that window nor start a
    // change of policy.
    windows.close("tasks");
    settle();
    EXPECT_TRUE(windows.window("home")->isVisible());
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
}

TEST_F(AppWindowsTest, OpensAWindowWhereItWasLeftInAnEarlierRun)
{
    {
        AppWindows windows(settingsFile());
        QWidget *tasks =
            windows.present("tasks", QStringLiteral("Background Tasks"), {860, 560}, true, {});
        // Differs from the requested 860 by 560 in both position and size, so the check below
        // cannot pass on defaults. The end of this block destroys the object, which writes the
        // frame to the file.
        tasks->setGeometry(70, 90, 900, 600);
    }
    AppWindows windows(settingsFile());
    QWidget *tasks =
        windows.present("tasks", QStringLiteral("Background Tasks"), {860, 560}, true, {});
    EXPECT_EQ(tasks->geometry(), QRect(70, 90, 900, 600));
    // Under its own key: another window still opens centred at its own size.
    QWidget *automations =
        windows.present("automations", QStringLiteral("Automations"), {900, 620}, true, {});
    EXPECT_EQ(automations->size(), QSize(900, 620));
    EXPECT_NE(automations->pos(), QPoint(70, 90));

    QSettings saved(settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(saved.contains(QStringLiteral("Ondrix.tasks")));
}

TEST_F(AppWindowsTest, BuildsTheInstalledContentOrAnEmptyView)
{
    AppWindows windows(settingsFile());
    windows.setContentFactory("settings", [] { return new QLabel(QStringLiteral("panes")); });

    // The factory is looked up by the caller and handed to present(), so it has to be installed
    // before this call.
    QWidget *settings = windows.present("settings", QStringLiteral("Ondrix Settings"), {720, 540},
                                        true, windows.contentFactory("settings"));
    const auto *label = settings->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("panes"));

    QWidget *home = windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true,
                                    windows.contentFactory("home"));
    // No factory was installed for home, so its content is a plain widget: no label is found, but
    // a child widget is.
    EXPECT_EQ(home->findChild<QLabel *>(), nullptr);
    EXPECT_NE(home->findChild<QWidget *>(), nullptr);
}

TEST(AppWindowsFrames, TheFramesFileAndItsFolderArePrivateWhateverTheUmask)
{
    // Everything a process makes is open to all under this umask unless it says otherwise.
    struct OpenUmask
    {
        // umask() returns the mask it replaces, so one call both opens the mask and remembers the
        // old one. The destructor puts it back even when an assertion leaves the test early, since
        // the mask belongs to the whole process.
        const mode_t previous = ::umask(0);
        ~OpenUmask() { ::umask(previous); }
    } const openUmask;
    const auto modeOf = [](const std::filesystem::path &path) {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Keeps the permission bits and drops the file type that st_mode also carries, so the
        // result compares directly with 0700 or 0600.
        return info.st_mode & 07777;
    };
    struct Case
    {
        const char *name;
        // Left by an earlier run, open to all: the folder and a file with a frame in it.
        bool leftOpen;
    };
    for (const Case &c : {Case{"first run", false}, Case{"left open by an earlier run", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Set before AppWindows is built, because the default constructor argument makes it find
        // its folder through this variable.
        const test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
        const std::filesystem::path folder = dir / "config" / "ondrix";
        const std::filesystem::path file = folder / "windows.conf";
        if (c.leftOpen) {
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0777);
            test::writeFile(file, "[General]\n");
            ::chmod(file.c_str(), 0666);
        }
        {
            // The inner scope ends before the modes are read, so the frames have been written and
            // the file exists by then.
            AppWindows windows;
            windows.present("home", QStringLiteral("Ondrix"), {760, 640}, true, {})->move(40, 30);
        }
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        // Saved there all the same.
        QSettings saved(QString::fromStdString(file.string()), QSettings::IniFormat);
        EXPECT_TRUE(saved.contains(QStringLiteral("Ondrix.home")));
    }
}
