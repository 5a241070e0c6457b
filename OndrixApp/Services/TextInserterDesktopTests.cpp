// Text insertion on a real desktop (scripts/with-desktop): a real application receives the
// paste, and the clipboard is read back from outside with xclip. While we own the clipboard our
// event loop must run to serve it, so every outside program runs with the loop going.

#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "OndrixApp/Services/TextInserter.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include "tests/support/ClipboardServing.h" // Xlib
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <set>

using namespace ondrix;
using ondrix::test::ContentRequests;
using ondrix::test::copyPicture;
using ondrix::test::runServing;

namespace {

// The answer is only what xclip wrote to its output. Its exit code is not looked at, so a target
// the owner refuses shows up as a mismatch in the caller's comparison.
QByteArray clipboardAs(const QString &target)
{
    return runServing(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), target, QStringLiteral("-o")})
        .output;
}

// TARGETS is the selection target that lists the formats an owner offers, and xclip prints one per
// line. A set drops their order, which the comparison before and after a restore should not depend
// on.
std::set<QByteArray> clipboardTargets()
{
    const QList<QByteArray> lines = clipboardAs(QStringLiteral("TARGETS")).split('\n');
    std::set<QByteArray> targets;
    // The output's closing line break leaves an empty last piece: "TARGETS\nimage/png\n" splits
    // into three, of which two are kept.
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty())
            targets.insert(line.trimmed());
    return targets;
}

// Starts a text entry to paste into (`entry`, zenity) and waits until it is the active window.
void openPasteTarget(QProcess &entry)
{
    // start() returns before the window exists, so nothing may be typed or pasted until the search
    // below has succeeded.
    entry.start(QStringLiteral("zenity"),
                {QStringLiteral("--entry"), QStringLiteral("--title=OndrixPasteTarget"),
                 QStringLiteral("--text=Paste here")});
    // The first --sync waits for a window with exactly this title, the second until it is active.
    // A failed ASSERT returns from this helper only, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(runServing(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"),
                          QStringLiteral("--name"), QStringLiteral("^OndrixPasteTarget$"),
                          QStringLiteral("windowactivate"), QStringLiteral("--sync")})
                  .exitCode,
              0);
}

// Gives each test its own Xlib connection, apart from the one Qt uses, to follow content requests
// and to ask the server who owns the clipboard.
class TextInserterDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the display may still
        // be null here.
        if (display)
            XCloseDisplay(display);
    }

    Display *display = nullptr;
};

} // namespace

// Goes the whole way round: the text is pasted into a real entry, Return accepts the dialog, and
// what zenity prints is what it received. The accented letters show that the text arrives as UTF-8
// and is not typed key by key in some layout.
TEST_F(TextInserterDesktop, TheFocusedApplicationReceivesTheText)
{
    const struct
    {
        const char *name;
        bool userHoldsShift;
    } cases[] = {{"plain", false}, {"while the user still holds Shift", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess entry;
        ASSERT_NO_FATAL_FAILURE(openPasteTarget(entry));
        // xdotool exits but the key stays down in the X server, so the paste keystroke is sent
        // while Shift counts as held. The text must arrive all the same.
        if (c.userHoldsShift)
            runServing(QStringLiteral("xdotool"),
                       {QStringLiteral("keydown"), QStringLiteral("shift")});

        // Set up before the insertion, so that the entry's request for the text is among those it
        // sees.
        ContentRequests requests(display);
        ASSERT_TRUE(TextInserter::insert(QStringLiteral("héllo wörld"), true));
        // Return only once the entry has its text: it asked for it and our answer went out.
        ASSERT_TRUE(qttest::processEventsUntil([&] { return requests.served > 0; }));
        // Pushes what Qt has still to send to the X server before the key goes out. Otherwise
        // Return could overtake the answer to the paste and the dialog would close without the
        // text.
        QGuiApplication::sync();
        sharedDesktop()->post(InputEvent::key(true, 36, 0));
        sharedDesktop()->post(InputEvent::key(false, 36, 0));

        // zenity ends by itself once Return has accepted the dialog, with 0 for an accepted entry.
        // It then prints the text and one line break, which the expected string includes.
        ASSERT_TRUE(
            qttest::processEventsUntil([&] { return entry.state() == QProcess::NotRunning; }));
        EXPECT_EQ(entry.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(entry.readAllStandardOutput()), "héllo wörld\n");
        // Releases the key held in the X server, which would otherwise reach the next case and
        // later tests. In the plain case the key is already up and this changes nothing.
        runServing(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
        // insert() was asked to restore, so a restore may still be due. Waiting it out keeps it
        // from replacing the clipboard in the middle of the next case.
        qttest::processEventsFor(
            std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
    }
}

// Follows a picture through the insertion: it is read, replaced by the text, then put back. The
// clipboard is looked at from outside in both states.
TEST_F(TextInserterDesktop, AnImageOnTheClipboardIsBackWithTheSameBytesAndTargets)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_NO_FATAL_FAILURE(
        copyPicture(path, "PNG", QColor(200, 40, 90), QStringLiteral("image/png")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's bytes are the measure for the restored picture, so decoding it and encoding it
    // again on the way would fail the test even if it looked the same.
    const QByteArray png = file.readAll();
    const std::set<QByteArray> targetsBefore = clipboardTargets();
    // Without this check an empty list of targets would let the loop at the end pass without
    // comparing anything.
    ASSERT_TRUE(targetsBefore.contains("image/png"));

    // The text goes on the clipboard once the picture was read.
    std::optional<TextInsertion> ended;
    ASSERT_TRUE(TextInserter::insert(QStringLiteral("a caption"), true,
                                     [&](const TextInsertion &insertion) { ended = insertion; }));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, (TextInsertion{true, true}));
    // This looks between the paste and the restore, so xclip has to answer within the 600 ms that
    // began with the paste.
    EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), "a caption");
    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));

    EXPECT_EQ(clipboardAs(QStringLiteral("image/png")), png);
    // The comparison goes one way: each target offered before must be offered again, while further
    // targets that come with the new owner are accepted.
    const std::set<QByteArray> targetsAfter = clipboardTargets();
    for (const QByteArray &target : targetsBefore)
        EXPECT_TRUE(targetsAfter.contains(target)) << target.toStdString();
}

TEST_F(TextInserterDesktop, AJpegAloneIsReportedLostAndTheTextStays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("events.log"));
    const std::string logPath = log.toStdString();
    // Set before the insertion, so that its log line goes to a file of this test alone.
    test::ScopedEnv variable(EventLog::kVariable, logPath.c_str());
    ASSERT_NO_FATAL_FAILURE(copyPicture(folder.filePath(QStringLiteral("photo.jpg")), "JPEG",
                                        QColor(30, 120, 200), QStringLiteral("image/jpeg")));

    std::optional<TextInsertion> ended;
    ASSERT_TRUE(TextInserter::insert(QStringLiteral("over a photo"), true,
                                     [&](const TextInsertion &insertion) { ended = insertion; }));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ended.has_value(); }));
    // The two flags are independent: the paste went out (true) although the earlier clipboard was
    // lost (false).
    EXPECT_EQ(*ended, (TextInsertion{true, false, {"image/jpeg"}}));
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Only the end of the file is compared, because the line starts with the time it was written.
    EXPECT_TRUE(written.readAll().endsWith(" insert clipboardKept=false leftOut=image/jpeg\n"));

    // Nothing was kept, so nothing is put back: the text stays.
    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
    EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), "over a photo");
}

// Two ways to have nothing to restore: the clipboard is read and found empty, or it holds "before"
// and is not to be kept. Both must leave the inserted text in place after the delay.
TEST_F(TextInserterDesktop, TheTextStaysWhenThereIsNothingToPutBack)
{
    const struct
    {
        const char *name;
        bool emptyBefore;
        bool restore;
    } cases[] = {{"an empty clipboard before", true, true}, {"no restore asked", false, false}};
    for (const auto &c : cases) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (c.emptyBefore)
            clipboard->clear();
        else
            clipboard->setText(QStringLiteral("before"));
        ASSERT_TRUE(TextInserter::insert(QStringLiteral("stays"), c.restore)) << c.name;
        // With a restore asked, insert() returns before the clipboard has been read, so this run
        // of the event loop also lets the insertion itself finish.
        qttest::processEventsFor(
            std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
        EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), "stays") << c.name;
    }
}

TEST_F(TextInserterDesktop, AStoppedOrHugeClipboardOwnerNeverHoldsUpTheGuiThread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Each case defeats the read in its own way. The 64 bytes would fit easily but their owner
    // does not answer; the other owner answers, but with 67 << 20 = 70,254,592 bytes.
    const struct
    {
        const char *name;
        qsizetype bytes;
        bool stopped;
    } cases[] = {{"an owner that was stopped", 64, true}, {"a 67 MB clipboard", 67 << 20, false}};
    // False makes the server create the atom if it does not exist yet, so the lookup does not
    // depend on an earlier clipboard user.
    const Atom clipboardAtom = XInternAtom(display, "CLIPBOARD", False);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("held.txt"));
        {
            QFile file(path);
            // Both cases use the same path, and Truncate removes the previous case's content.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(QByteArray(c.bytes, 'x')), c.bytes);
        }
        // xclip owns the clipboard, in the foreground, until another program takes it.
        const Window ownerBefore = XGetSelectionOwner(display, clipboardAtom);
        // Because -quiet keeps xclip from moving to the background, processId() below is the
        // process that holds the clipboard and the one to stop and kill.
        QProcess owner;
        owner.start(QStringLiteral("xclip"),
                    {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard"), QStringLiteral("-i"), path});
        // The new owner is told from the old one by its window. Stopping xclip before it has taken
        // the clipboard would leave the previous owner there, and the case would test nothing.
        ASSERT_TRUE(qttest::processEventsUntil([&] {
            const Window now = XGetSelectionOwner(display, clipboardAtom);
            return now != 0 && now != ownerBefore;
        }));
        if (c.stopped) {
            // A stopped process keeps its window and with it the clipboard, but answers no
            // request, so a reader can only give up on it.
            ASSERT_EQ(::kill(pid_t(owner.processId()), SIGSTOP), 0);
        }

        QProcess entry;
        ASSERT_NO_FATAL_FAILURE(openPasteTarget(entry));

        ContentRequests requests(display);
        std::optional<TextInsertion> ended;
        ASSERT_TRUE(
            TextInserter::insert(QStringLiteral("it lands"), true,
                                 [&](const TextInsertion &insertion) { ended = insertion; }));
        // The read waits on the owner elsewhere: insert returns at once, and the event loop turns
        // (an event posted now is handled) before the read's end comes back to it.
        EXPECT_FALSE(ended.has_value());
        // Three outcomes: empty if the timer never fired, false if the insertion had already ended
        // by then, true if the loop turned during the read. The comparison with true below rejects
        // the first two.
        std::optional<bool> turnedWhileReading;
        QTimer::singleShot(0, [&] { turnedWhileReading = !ended.has_value(); });
        // Both are needed before Return is sent: the end of the insertion for its result, and a
        // served request for the text to be in the entry.
        ASSERT_TRUE(qttest::processEventsUntil([&] { return ended && requests.served > 0; }));
        EXPECT_EQ(turnedWhileReading, true);
        // Neither the stopped owner's clipboard nor 67 MB of it could be kept.
        EXPECT_EQ(*ended, (TextInsertion{true, false}));

        QGuiApplication::sync();
        sharedDesktop()->post(InputEvent::key(true, 36, 0));
        sharedDesktop()->post(InputEvent::key(false, 36, 0));
        ASSERT_TRUE(
            qttest::processEventsUntil([&] { return entry.state() == QProcess::NotRunning; }));
        EXPECT_EQ(QString::fromUtf8(entry.readAllStandardOutput()), "it lands\n");

        if (c.stopped)
            ::kill(pid_t(owner.processId()), SIGCONT);
        owner.kill();
        // Waiting here with the loop running lets QProcess notice the exit. Destroying it while
        // the program still runs would block until the program is gone.
        ASSERT_TRUE(
            qttest::processEventsUntil([&] { return owner.state() == QProcess::NotRunning; }));
        // Nothing was read, so nothing is put back: the text stays.
        qttest::processEventsFor(
            std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
        EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), "it lands");
    }
}
