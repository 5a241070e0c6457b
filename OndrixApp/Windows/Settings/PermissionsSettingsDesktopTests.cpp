// The Permissions pane on a private desktop with the program's own checks: an X11 display with
// XTEST, a sound server with a default input and the installed speech model grant everything; a
// sound server that cannot be reached leaves the microphone to grant.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Settings/PermissionsSettings.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;
using Grant = PermissionsSettings::Grant;

namespace {

// The pane with the program's own checks, once it has read them.
struct DesktopPane
{
    DesktopPane()
    {
        pane.show();
        QSignalSpy read(&pane, &PermissionsSettings::statusesRead);
        pane.refreshStatus();
        readOnce = h.waitFor([&] { return !read.isEmpty(); });
    }

    bool showsGranted(Grant grant) const
    {
        return row(grant)->findChild<QLabel *>(QStringLiteral("granted"))->isVisibleTo(&pane);
    }
    bool showsGrantButton(Grant grant) const
    {
        return row(grant)->findChild<QPushButton *>(QStringLiteral("grant"))->isVisibleTo(&pane);
    }
    QWidget *row(Grant grant) const
    {
        return pane.findChildren<QWidget *>(QStringLiteral("grantRow"))[qsizetype(grant)];
    }

    AppModelHarness h;
    PermissionsSettings pane{*h.model};
    bool readOnce = false;
};

} // namespace

TEST(PermissionsSettingsOnDesktop, EveryGrantHoldsWithADisplaySoundAndTheSpeechModel)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
    DesktopPane p;
    ASSERT_TRUE(p.readOnce);
    for (const Grant grant : PermissionsSettings::kGrants) {
        SCOPED_TRACE(int(grant));
        EXPECT_EQ(p.pane.isGranted(grant), true);
        EXPECT_TRUE(p.showsGranted(grant));
        EXPECT_FALSE(p.showsGrantButton(grant));
    }
}

TEST(PermissionsSettingsOnDesktop, ASoundServerOutOfReachLeavesTheMicrophoneToGrant)
{
    test::ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/ondrix-tests/pulse/native");
    DesktopPane p;
    ASSERT_TRUE(p.readOnce);
    EXPECT_EQ(p.pane.isGranted(Grant::microphone), false);
    EXPECT_TRUE(p.showsGrantButton(Grant::microphone));
    EXPECT_FALSE(p.showsGranted(Grant::microphone));
    // The display's grants do not depend on the sound server.
    EXPECT_TRUE(p.showsGranted(Grant::screenRecording));
    EXPECT_TRUE(p.showsGranted(Grant::accessibility));
}
