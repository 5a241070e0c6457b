// What "opening the settings" of a grant does on Linux: the sound settings for the microphone,
// else a box that explains; and the settings address the fix-its name.

#include "OndrixApp/Services/Permissions.h"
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
        {"Privacy_Microphone",
         QStringLiteral("Choose your microphone in your sound settings; Ondrix records from the "
                        "default PulseAudio input.")},
        {"Privacy_Automation", QStringLiteral("AppleScript automation does not exist on Linux.")},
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
