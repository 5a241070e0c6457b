// The Permissions pane offscreen over fake desktop checks: what each row shows for each status,
// what each grant button does (the anchors it opens, whether it reads the statuses again), and
// "Refresh status".

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Windows/Settings/PermissionsSettings.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace ondrix;
using test::AppModelHarness;
using Grant = PermissionsSettings::Grant;

namespace {

// Statuses the test sets; read on the pane's workers.
class FakeGrants final : public PrivacyGrants
{
public:
    bool screenRecording() override { return screen; }
    bool accessibility() override { return control; }
    bool microphone() override { return microphoneInput; }
    bool speechRecognition() override { return speech; }

    std::atomic<bool> screen = false;
    std::atomic<bool> control = false;
    std::atomic<bool> microphoneInput = false;
    std::atomic<bool> speech = false;
};

struct Pane
{
    Pane()
    {
        PermissionsSettings::Desktop desktop;
        desktop.grants = grants;
        desktop.requestSpeech = [grants = grants] { return grants->speech.load(); };
        desktop.openSettings = [this](const QString &anchor) { opened.push_back(anchor); };
        pane = std::make_unique<PermissionsSettings>(*h.model, std::move(desktop));
        pane->resize(640, 480);
        pane->show();
    }

    // Reads the statuses again and waits until they are shown.
    bool refreshed()
    {
        QSignalSpy read(pane.get(), &PermissionsSettings::statusesRead);
        pane->refreshStatus();
        return h.waitFor([&] { return !read.isEmpty(); });
    }

    QWidget *row(Grant grant) const
    {
        return pane->findChildren<QWidget *>(QStringLiteral("grantRow"))[qsizetype(grant)];
    }
    bool showsGranted(Grant grant) const
    {
        return row(grant)->findChild<QLabel *>(QStringLiteral("granted"))->isVisibleTo(pane.get());
    }
    QPushButton *grantButton(Grant grant) const
    {
        return row(grant)->findChild<QPushButton *>(QStringLiteral("grant"));
    }
    bool showsGrantButton(Grant grant) const { return grantButton(grant)->isVisibleTo(pane.get()); }
    QPushButton *automationButton() const
    {
        return pane->findChild<QWidget *>(QStringLiteral("automationRow"))
            ->findChild<QPushButton *>(QStringLiteral("open"));
    }

    AppModelHarness h;
    std::shared_ptr<FakeGrants> grants = std::make_shared<FakeGrants>();
    std::vector<QString> opened;
    std::unique_ptr<PermissionsSettings> pane;
};

} // namespace

TEST(PermissionsSettings, EachRowShowsGrantedOrItsButtonAsTheDesktopChecksSay)
{
    struct Case
    {
        const char *name;
        std::array<bool, 4> granted; // screen, accessibility, microphone, speech
    };
    const Case cases[] = {
        {"all", {true, true, true, true}},
        {"none", {false, false, false, false}},
        {"display-only", {true, true, false, false}},
        {"sound-only", {false, false, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pane p;
        p.grants->screen = c.granted[0];
        p.grants->control = c.granted[1];
        p.grants->microphoneInput = c.granted[2];
        p.grants->speech = c.granted[3];
        ASSERT_TRUE(p.refreshed());
        for (const Grant grant : PermissionsSettings::kGrants) {
            SCOPED_TRACE(int(grant));
            const bool granted = c.granted[size_t(grant)];
            EXPECT_EQ(p.pane->isGranted(grant), granted);
            EXPECT_EQ(p.showsGranted(grant), granted);
            EXPECT_EQ(p.showsGrantButton(grant), !granted);
        }
        EXPECT_TRUE(p.automationButton()->isVisibleTo(p.pane.get()));
        EXPECT_EQ(p.automationButton()->text(), QStringLiteral("Open…"));
        // Dividers between the five rows.
        EXPECT_EQ(p.pane->findChildren<QWidget *>(QStringLiteral("divider")).size(), 4);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        p.pane->grab().save(
            qttest::outputPath(QStringLiteral("permissions-%1.png").arg(QLatin1String(c.name))));
    }
}

TEST(PermissionsSettings, DisplayGrantsOpenTheirHelpAndLeaveTheStatusesAlone)
{
    const std::pair<Grant, const char *> cases[] = {
        {Grant::screenRecording, Permissions::kScreenCapture},
        {Grant::accessibility, Permissions::kAccessibility},
    };
    for (const auto &[grant, anchor] : cases) {
        SCOPED_TRACE(anchor);
        Pane p;
        ASSERT_TRUE(p.refreshed());
        p.grantButton(grant)->click();
        EXPECT_EQ(p.opened, std::vector<QString>{QString::fromLatin1(anchor)});
        EXPECT_EQ(p.pane->tick(), 1); // the one refresh above, nothing more
    }

    Pane p;
    p.automationButton()->click();
    EXPECT_EQ(p.opened, std::vector<QString>{QString::fromLatin1(Permissions::kAutomation)});
    EXPECT_EQ(p.pane->tick(), 0);
}

TEST(PermissionsSettings, SoundGrantsCheckAgainOpenTheirHelpWhenStillMissingAndReread)
{
    struct Case
    {
        Grant grant;
        const char *anchor;
        std::atomic<bool> FakeGrants::*status;
    };
    const Case cases[] = {
        {Grant::microphone, Permissions::kMicrophone, &FakeGrants::microphoneInput},
        {Grant::speechRecognition, Permissions::kSpeechRecognition, &FakeGrants::speech},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.anchor);
        Pane p;
        ASSERT_TRUE(p.refreshed());
        ASSERT_TRUE(p.showsGrantButton(c.grant));

        // Still missing: its help opens, and the statuses are read again.
        QSignalSpy read(p.pane.get(), &PermissionsSettings::statusesRead);
        p.grantButton(c.grant)->click();
        ASSERT_TRUE(p.h.waitFor([&] { return !read.isEmpty(); }));
        EXPECT_EQ(p.opened, std::vector<QString>{QString::fromLatin1(c.anchor)});
        EXPECT_EQ(p.pane->tick(), 2);
        EXPECT_TRUE(p.showsGrantButton(c.grant));

        // Given meanwhile: no help, and the row turns without "Refresh status".
        ((*p.grants).*c.status) = true;
        read.clear();
        p.grantButton(c.grant)->click();
        ASSERT_TRUE(p.h.waitFor([&] { return !read.isEmpty(); }));
        EXPECT_EQ(p.opened.size(), 1u);
        EXPECT_EQ(p.pane->tick(), 3);
        EXPECT_TRUE(p.showsGranted(c.grant));
        EXPECT_FALSE(p.showsGrantButton(c.grant));
    }
}

TEST(PermissionsSettings, RefreshStatusReadsAGrantGivenElsewhere)
{
    Pane p;
    ASSERT_TRUE(p.refreshed());
    ASSERT_FALSE(p.showsGranted(Grant::screenRecording));
    p.grants->screen = true;
    p.pane->findChild<QPushButton *>(QStringLiteral("refresh"))->click();
    EXPECT_EQ(p.pane->tick(), 2);
    ASSERT_TRUE(p.h.waitFor([&] { return p.showsGranted(Grant::screenRecording); }));
    EXPECT_TRUE(p.opened.empty());
}
