// The ask panel's hand-off on a real desktop (scripts/with-desktop): a zenity entry is the
// application the user worked in, the panel opens beside the pointer and takes the focus, and
// the text the panel hands over lands in the entry. A second run on an X server without XTEST
// (the *WithoutXTEST* tests) shows what happens when no paste can be sent.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/TextInserter.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ClipboardServing.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/StartedFrontmostTracker.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>

using namespace ondrix;
using test::AppModelHarness;
using test::runServing;

namespace {

bool withoutXTEST()
{
    return qEnvironmentVariable("ONDRIX_DESKTOP_NO_XTEST") == QLatin1String("1");
}

} // namespace

TEST(AppModelAskPanelOnDesktop, HandsTheTextToTheApplicationThatWasInFront)
{
    if (withoutXTEST())
        GTEST_SKIP() << "needs XTEST";
    AppModelHarness h;
    FrontmostTracker &tracker = test::startedFrontmostTracker();
    AskPanel &panel = h.views->askPanel();

    QProcess entry;
    entry.start(QStringLiteral("zenity"),
                {QStringLiteral("--entry"), QStringLiteral("--title=OndrixInsertTarget"),
                 QStringLiteral("--text=Paste here")});
    ASSERT_EQ(runServing(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"),
                          QStringLiteral("--name"), QStringLiteral("^OndrixInsertTarget$"),
                          QStringLiteral("windowactivate"), QStringLiteral("--sync")})
                  .exitCode,
              0);
    ASSERT_TRUE(h.waitFor([&] { return tracker.lastExternalPID() == entry.processId(); }));

    // The panel opens right of and below the pointer and takes the keyboard.
    ASSERT_EQ(runServing(QStringLiteral("xdotool"), {QStringLiteral("mousemove"),
                                                     QStringLiteral("900"), QStringLiteral("500")})
                  .exitCode,
              0);
    h.model->showAsk(false);
    ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
    EXPECT_TRUE(h.waitFor([&] { return panel.geometry().topLeft() == QPoint(914, 514); }))
        << panel.geometry().x() << ", " << panel.geometry().y();
    const QString picture = qttest::outputPath(QStringLiteral("ask-panel-beside-pointer.png"));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(picture, "PNG"));

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        test::ContentRequests requests(display);
        h.model->insertIntoFrontmostApp(QStringLiteral("hello"));
        EXPECT_FALSE(panel.isVisible());
        // The entry is in front again before the paste goes out.
        ASSERT_TRUE(h.waitFor([&] {
            return tracker.frontmost() && tracker.frontmost()->processID == entry.processId();
        }));
        h.time.advance(AppModel::kInsertDelaySeconds);
        ASSERT_TRUE(h.waitFor([&] { return requests.served > 0; }));
    }
    XCloseDisplay(display);

    ASSERT_EQ(
        runServing(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")})
            .exitCode,
        0);
    ASSERT_TRUE(h.waitFor([&] { return entry.state() == QProcess::NotRunning; }));
    EXPECT_EQ(entry.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(entry.readAllStandardOutput()), QStringLiteral("hello\n"));
    EXPECT_TRUE(h.model->companion().bubble().isEmpty());
    // The clipboard is put back before the next test.
    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
}

TEST(AppModelAskPanelOnDesktop, WithoutXTESTTheTextStaysOnTheClipboardAndTheCompanionSaysSo)
{
    if (!withoutXTEST())
        GTEST_SKIP() << "runs on an X server without XTEST";
    AppModelHarness h;
    h.model->showAsk(false);
    h.model->insertIntoFrontmostApp(QStringLiteral("hello"));
    EXPECT_FALSE(h.views->askPanel().isVisible());
    EXPECT_TRUE(h.model->companion().bubble().isEmpty());

    h.time.advance(AppModel::kInsertDelaySeconds);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::done());
    EXPECT_EQ(h.model->companion().bubble(),
              QStringLiteral("Copied — inserting it needs the X server's XTEST extension"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));

    h.time.advance(AppModel::kInsertCopiedSeconds);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::idle());
    EXPECT_TRUE(h.model->companion().bubble().isEmpty());
}
