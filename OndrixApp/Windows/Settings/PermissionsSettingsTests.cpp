// The Permissions pane offscreen over fake desktop checks: what each row shows for each status,
// what each grant button does (the anchors it opens, whether it reads the statuses again),
// "Refresh status", and checks that never answer.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Windows/Settings/PermissionsSettings.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <array>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

using namespace ondrix;
using test::AppModelHarness;
using Grant = PermissionsSettings::Grant;

namespace {

// What a check asks: one of the four statuses, or the speech row's request.
constexpr size_t kSpeechRequest = PermissionsSettings::kGrants.size();

// Statuses the test sets; read on the pane's workers. A check can be made to hang until the test
// releases it, as a desktop or sound server that never answers does.
class FakeGrants final : public PrivacyGrants
{
public:
    bool screenRecording() override { return answer(size_t(Grant::screenRecording), screen); }
    bool accessibility() override { return answer(size_t(Grant::accessibility), control); }
    bool microphone() override { return answer(size_t(Grant::microphone), microphoneInput); }
    bool speechRecognition() override { return answer(size_t(Grant::speechRecognition), speech); }
    bool requestSpeech() { return answer(kSpeechRequest, speech); }

    // From now on the check `which` waits until release().
    void hang(size_t which)
    {
        std::lock_guard lock(m_mutex);
        m_hanging = which;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_hanging.reset();
        }
        m_changed.notify_all();
    }
    // How often the check `which` was started.
    int calls(size_t which) const { return m_calls[which]; }

    std::atomic<bool> screen = false;
    std::atomic<bool> control = false;
    std::atomic<bool> microphoneInput = false;
    std::atomic<bool> speech = false;

private:
    bool answer(size_t which, const std::atomic<bool> &status)
    {
        ++m_calls[which];
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_hanging != which; });
        return status;
    }

    std::array<std::atomic<int>, kSpeechRequest + 1> m_calls{};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<size_t> m_hanging;
};

struct Pane
{
    Pane()
    {
        pane = std::make_unique<PermissionsSettings>(*h.model, desktop());
        pane->resize(640, 480);
        pane->show();
    }
    ~Pane()
    {
        // No check may be left waiting when the test ends.
        grants->release();
        hopThreads().waitForDone();
    }

    PermissionsSettings::Desktop desktop()
    {
        PermissionsSettings::Desktop desktop;
        desktop.grants = grants;
        desktop.requestSpeech = [grants = grants] { return grants->requestSpeech(); };
        desktop.openSettings = [this](const QString &anchor) { opened.push_back(anchor); };
        return desktop;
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
    QLabel *unfinishedLabel(Grant grant) const
    {
        return row(grant)->findChild<QLabel *>(QStringLiteral("unfinished"));
    }
    // Whether the row says that its check did not finish, and nothing else of its status.
    bool saysUnfinished(Grant grant) const
    {
        return unfinishedLabel(grant)->isVisibleTo(pane.get()) &&
               unfinishedLabel(grant)->text() == QStringLiteral("The check did not finish") &&
               !showsGranted(grant) && pane->isCheckUnfinished(grant);
    }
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

TEST(PermissionsSettings, ACheckThatNeverAnswersRunsOnceTheRowSaysSoAndThePaneKeepsPainting)
{
    Pane p;
    p.grants->microphoneInput = true;
    ASSERT_TRUE(p.refreshed());
    ASSERT_TRUE(p.showsGranted(Grant::microphone));
    p.pane->resize(1400, 1000);
    const int before = p.grants->calls(size_t(Grant::microphone));

    p.grants->hang(size_t(Grant::microphone));
    QPushButton *refresh = p.pane->findChild<QPushButton *>(QStringLiteral("refresh"));
    for (int i = 0; i < 12; ++i) {
        refresh->click();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(p.h.waitFor([&] { return p.grants->calls(size_t(Grant::microphone)) > before; }));
    // The others answered; the microphone's row waits, its time not up yet.
    ASSERT_TRUE(p.h.waitFor([&] {
        return !p.pane->isChecking(Grant::screenRecording) &&
               !p.pane->isChecking(Grant::accessibility) &&
               !p.pane->isChecking(Grant::speechRecognition);
    }));
    EXPECT_TRUE(p.pane->isChecking(Grant::microphone));
    p.h.time.advance(PermissionsSettings::kCheckSeconds - 0.5);
    EXPECT_FALSE(p.pane->isCheckUnfinished(Grant::microphone));
    EXPECT_FALSE(p.unfinishedLabel(Grant::microphone)->isVisibleTo(p.pane.get()));

    p.h.time.advance(0.5);
    EXPECT_TRUE(p.saysUnfinished(Grant::microphone));
    EXPECT_TRUE(p.showsGrantButton(Grant::microphone)); // its help is still offered
    for (const Grant other :
         {Grant::screenRecording, Grant::accessibility, Grant::speechRecognition}) {
        EXPECT_FALSE(p.pane->isCheckUnfinished(other));
        EXPECT_FALSE(p.unfinishedLabel(other)->isVisibleTo(p.pane.get()));
    }

    // The pane paints, and so does a large translucent fill (which Qt spreads over its own
    // threads) drawn over its picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage picture = p.pane->grab().toImage();
    picture.save(qttest::outputPath(QStringLiteral("permissions-check-unfinished.png")));
    QLabel *label = p.unfinishedLabel(Grant::microphone);
    const QRect text(label->mapTo(p.pane.get(), QPoint(0, 0)), label->size());
    const QRgb background = picture.pixel(text.topLeft() + QPoint(-2, text.height() / 2));
    int inked = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            inked += picture.pixel(x, y) != background;
    EXPECT_GT(inked, 20) << "the row's text is not drawn";
    QImage covered = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&covered);
    painter.fillRect(covered.rect(), QColor(0, 0, 255, 128));
    painter.end();
    const QPoint corner(1390, 990);
    EXPECT_LT(qRed(covered.pixel(corner)), qRed(picture.pixel(corner)) * 3 / 4);
    EXPECT_GE(qBlue(covered.pixel(corner)), qBlue(picture.pixel(corner)));

    // Another pane over the same checks takes the one that runs, late as it is.
    PermissionsSettings second(*p.h.model, p.desktop());
    EXPECT_TRUE(second.isCheckUnfinished(Grant::microphone));
    EXPECT_EQ(p.grants->calls(size_t(Grant::microphone)), before + 1);

    // The answer comes at last; what was asked meanwhile gets one check more, begun after the
    // asking, and every pane shows its answer.
    QSignalSpy read(p.pane.get(), &PermissionsSettings::statusesRead);
    p.grants->microphoneInput = false;
    p.grants->release();
    ASSERT_TRUE(
        p.h.waitFor([&] { return !read.isEmpty() && !second.isChecking(Grant::microphone); }));
    EXPECT_EQ(p.grants->calls(size_t(Grant::microphone)), before + 2);
    EXPECT_FALSE(p.pane->isCheckUnfinished(Grant::microphone));
    EXPECT_FALSE(p.unfinishedLabel(Grant::microphone)->isVisibleTo(p.pane.get()));
    EXPECT_TRUE(p.showsGrantButton(Grant::microphone));
    EXPECT_EQ(second.isGranted(Grant::microphone), false);
    EXPECT_FALSE(second.isCheckUnfinished(Grant::microphone));
    ASSERT_TRUE(p.refreshed());
    EXPECT_EQ(p.grants->calls(size_t(Grant::microphone)), before + 3);
}

TEST(PermissionsSettings, AGrantButtonAsksOnceWhileItsCheckRunsAndSaysWhenItIsLate)
{
    const std::pair<Grant, size_t> cases[] = {
        {Grant::microphone, size_t(Grant::microphone)},
        {Grant::speechRecognition, kSpeechRequest},
    };
    for (const auto &[grant, check] : cases) {
        SCOPED_TRACE(int(grant));
        Pane p;
        ASSERT_TRUE(p.refreshed());
        const int before = p.grants->calls(check);
        p.grants->hang(check);
        for (int i = 0; i < 5; ++i)
            p.grantButton(grant)->click();
        ASSERT_TRUE(p.h.waitFor([&] { return p.grants->calls(check) == before + 1; }));
        p.h.time.advance(PermissionsSettings::kCheckSeconds);
        EXPECT_TRUE(p.saysUnfinished(grant));
        EXPECT_TRUE(p.opened.empty());
        EXPECT_EQ(p.grants->calls(check), before + 1);

        // Still not granted: its help opens once, and the statuses are read once more.
        QSignalSpy read(p.pane.get(), &PermissionsSettings::statusesRead);
        p.grants->release();
        ASSERT_TRUE(p.h.waitFor([&] { return !read.isEmpty(); }));
        EXPECT_FALSE(p.pane->isCheckUnfinished(grant));
        EXPECT_EQ(p.opened.size(), 1u);
        EXPECT_EQ(p.pane->tick(), 2);
    }
}
