// What "opening the settings" of a grant does on Linux: the sound settings for the microphone,
// else a box that explains; the settings address the fix-its name; and what the messages of the
// grants, wherever they are raised, tell the user to do on this desktop.

#include "OndrixApp/Models/Dictation/DictationError.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Services/ScreenCaptureError.h"
#include "OndrixApp/Views/Chat/FixIt.h"
#include "OndrixCore/Storage/KeychainSecretStore.h"
#include "OndrixSystem/Computer/ComputerError.h"
#include "OndrixSystem/Discord/DiscordConversationError.h"
#include "OndrixSystem/Insights/MacSignals.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <optional>

using namespace ondrix;

namespace {

// The information boxes on screen now.
std::vector<QMessageBox *> boxes()
{
    std::vector<QMessageBox *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            found.push_back(box);
    return found;
}

void closeBoxes()
{
    for (QMessageBox *box : boxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(Permissions, TheSettingsAddressEndsInTheAnchorUnchanged)
{
    EXPECT_EQ(Permissions::settingsURL(QStringLiteral("Privacy_Microphone")),
              QStringLiteral(
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
}

TEST(Permissions, EachKnownGrantExplainsItselfInAPlainBox)
{
    struct Case
    {
        const char *anchor;
        std::optional<QString> text; // none: nothing opens
    };
    const Case cases[] = {
        {"Privacy_ScreenCapture",
         QStringLiteral("Ondrix sees the screen through X11; nothing needs allowing. If "
                        "screenshots fail, use an X11 session, not Wayland.")},
        {"Privacy_Accessibility",
         QStringLiteral("Ondrix types and clicks through X11's XTEST extension; nothing needs "
                        "allowing.")},
        {"Privacy_Microphone",
         QStringLiteral("Choose your microphone in the desktop's sound settings; Ondrix records "
                        "from the sound server's default input (PulseAudio or PipeWire).")},
        {"Privacy_SpeechRecognition",
         QStringLiteral("Ondrix recognises speech on this computer; nothing needs allowing, but "
                        "the speech model package pocketsphinx-en-us must be installed.")},
        {"Privacy_Automation",
         QStringLiteral("AppleScript and Shortcuts are not available on Linux.")},
        {"Privacy_Contacts", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.anchor);
        // No sound settings installed.
        Permissions::openSettings(QString::fromLatin1(c.anchor), QString());
        const auto shown = boxes();
        if (!c.text) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front()->windowTitle(), QStringLiteral("Ondrix"));
        EXPECT_EQ(shown.front()->text(), *c.text);
        EXPECT_EQ(shown.front()->textFormat(), Qt::PlainText);
        closeBoxes();
    }
}

TEST(Permissions, TheMicrophoneOpensTheSoundSettingsOnTheirInputDevices)
{
    test::TempDir folder;
    test::Rendezvous started(folder.path() / "started");
    const test::FakeProgram soundSettings(folder.path(), "pavucontrol", started.signal());
    Permissions::openSettings(QStringLiteral("Privacy_Microphone"),
                              QString::fromStdString(soundSettings.path()));
    EXPECT_EQ(started.wait(), "up\n");
    EXPECT_EQ(soundSettings.arguments(), std::vector<std::string>{"--tab=4"});
    EXPECT_TRUE(boxes().empty());
}

TEST(Permissions, EachGrantsMessageSaysWhatThisDesktopNeedsAndLeadsToItsFix)
{
    struct Case
    {
        const char *grant;
        std::string message;
        const char *expected;
        const char *fixTarget; // nullptr: no fix-it
    };
    const Case cases[] = {
        {"screen, in the panel", ScreenCaptureError::permissionDenied().description(),
         "Ondrix can't see your screen: it sees the screen through the X11 display, and under "
         "Wayland it cannot. Log in to an X11 session, then try again.",
         Permissions::kScreenCapture},
        {"screen, for the computer tools", ComputerError::screenRecordingNotGranted().description(),
         "Ondrix can't see the screen: it sees the screen through the X11 display, and under "
         "Wayland it cannot.",
         Permissions::kScreenCapture},
        {"input control", ComputerError::accessibilityNotGranted().description(),
         "Ondrix can't control the mouse and keyboard: control and typing need the X server's "
         "XTEST extension.",
         Permissions::kAccessibility},
        {"microphone", DictationError::microphoneDenied().description(),
         "Ondrix needs a microphone for dictation (a sound server with an input, PulseAudio or "
         "PipeWire: check the desktop's sound settings).",
         Permissions::kMicrophone},
        {"speech", DictationError::speechDenied().description(),
         "Ondrix needs speech recognition for dictation (the speech model package "
         "pocketsphinx-en-us must be installed).",
         Permissions::kSpeechRecognition},
        {"calendars", MacSignals::kCalendarMessage,
         "Ondrix can't read your calendar yet. It needs to read and write the calendar folder "
         "($ONDRIX_CALENDAR_DIR, else ~/.local/share/calendars).",
         nullptr},
        {"automation", MacSignals::kAutomationMessage,
         "Ondrix can't read this app: AppleScript and Shortcuts are not available on Linux.",
         nullptr},
        {"the accessibility bus", DiscordConversationError::accessibilityNotGranted().description(),
         "Ondrix needs the desktop's accessibility bus (AT-SPI) to control Discord.",
         Permissions::kAccessibility},
        {"the keyring", KeychainError(-25293, "The keyring is locked.").description(),
         "Keyring error: The keyring is locked.", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grant);
        EXPECT_EQ(c.message, c.expected);
        const std::optional<FixIt> fix = FixIt::suggestion(c.message);
        if (!c.fixTarget) {
            EXPECT_FALSE(fix.has_value());
            continue;
        }
        ASSERT_TRUE(fix.has_value());
        EXPECT_EQ(fix->action, FixIt::Action::openPrivacyPane);
        EXPECT_EQ(fix->target, QString::fromLatin1(c.fixTarget));
    }
}
