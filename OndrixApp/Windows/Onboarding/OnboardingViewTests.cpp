// The onboarding guide offscreen in its window over a real application model: the footer of
// each step, the guide reopening where it was left, Continue on the model step, the search for
// local models (its lines, the model it selects or keeps, the picker), and finishing. The local
// model server is a loopback fake reached at the engine's own address of it; the Permissions
// step's checks are the desktop's (offscreen, whatever they find).

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Onboarding/OnboardingView.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "Platform/X11/HotkeyText.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

constexpr const char *kAnthropicKey = "sk-ant-api03-0123456789abcdef";

AppModelHarness::Options optionsFor(const std::string &model, bool anthropicKey)
{
    AppModelHarness::Options options;
    options.settings.model = model;
    if (!anthropicKey)
        options.keys.clear();
    return options;
}

AppModelHarness::Options withLocalServer(AppModelHarness::Options options,
                                         const test::FakeOllamaServer &local)
{
    options.localServer = local.baseURL();
    return options;
}

// The guide's window over a started model whose engine finds the local model server at the
// fake.
struct Guide
{
    Guide(AppModelHarness::Options options, std::vector<std::string> installed = {})
        : local(std::move(installed)), h(withLocalServer(std::move(options), local))
    {
        h.model->start();
        h.model->showOnboarding();
        view = h.views->windows().window("onboarding")->findChild<OnboardingView *>();
    }

    QPushButton *button(const char *name) const
    {
        return view->findChild<QPushButton *>(QLatin1String(name));
    }
    bool shows(const char *name) const { return button(name)->isVisibleTo(view); }
    QComboBox *picker() const
    {
        return view->findChild<QComboBox *>(QStringLiteral("localPicker"));
    }
    bool showsPicker() const
    {
        return view->findChild<QWidget *>(QStringLiteral("pickerRow"))->isVisibleTo(view);
    }
    std::vector<QString> pickerEntries() const
    {
        std::vector<QString> entries;
        for (int i = 0; i < picker()->count(); ++i)
            entries.push_back(picker()->itemText(i));
        return entries;
    }
    QString status() const
    {
        return view->findChild<QLabel *>(QStringLiteral("localStatus"))->text();
    }

    // Runs a search and waits for its answer.
    bool searched()
    {
        QSignalSpy finished(view, &OnboardingView::searchFinished);
        button("findLocalModels")->click();
        return h.waitFor([&] { return !finished.isEmpty(); });
    }

    void save(const QString &name) const
    {
        // Laid out as it will be on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view->window()->grab().save(
            qttest::outputPath(QStringLiteral("onboarding-%1.png").arg(name)));
    }

    test::FakeOllamaServer local;
    AppModelHarness h;
    OnboardingView *view = nullptr;
};

QString localName(const std::string &name)
{
    return QString::fromStdString(ModelCatalog::local(name).displayName);
}

} // namespace

TEST(OnboardingView, EachStepHasItsFooterAndTheGuideReopensWhereItWasLeft)
{
    struct Step
    {
        bool back;
        bool next;
        bool start;
    };
    const Step steps[OnboardingView::kStepCount] = {
        {false, true, false}, {true, true, false}, {true, true, false}, {true, false, true}};
    Guide g(optionsFor("claude-opus-5", true));
    for (int step = 0; step < OnboardingView::kStepCount; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(g.view->step(), step);
        EXPECT_EQ(g.shows("back"), steps[step].back);
        EXPECT_EQ(g.shows("continue"), steps[step].next);
        EXPECT_EQ(g.shows("start"), steps[step].start);
        EXPECT_EQ(g.view->findChild<QWidget *>(QStringLiteral("stepDots"))->accessibleName(),
                  QStringLiteral("Step %1 of 4").arg(step + 1));
        g.save(QStringLiteral("step-%1").arg(step));
        if (step + 1 < OnboardingView::kStepCount)
            g.button("continue")->click();
    }
    g.button("back")->click();
    g.button("back")->click();
    ASSERT_EQ(g.view->step(), 1);
    g.button("continue")->click();
    ASSERT_EQ(g.view->step(), 2);

    // Closed by its close button on the permissions step, and opened again from the tray.
    g.h.model->closeWindow("onboarding");
    g.h.model->showOnboarding();
    EXPECT_EQ(g.h.views->windows().window("onboarding")->findChild<OnboardingView *>(), g.view);
    EXPECT_EQ(g.view->step(), 2);
    EXPECT_FALSE(g.h.model->settings().hasCompletedOnboarding);
}

TEST(OnboardingView, TheModelStepHoldsContinueUntilAKeyIsSavedOrALocalModelFound)
{
    const std::pair<const char *, std::function<void(Guide &)>> unblockers[] = {
        {"key saved",
         [](Guide &g) {
             EXPECT_EQ(
                 qttest::awaitTask(g.h.model->saveKey(kAnthropicKey, SecretKey::anthropicAPIKey)),
                 std::nullopt);
         }},
        {"local model found", [](Guide &g) { ASSERT_TRUE(g.searched()); }},
    };
    for (const auto &[name, unblock] : unblockers) {
        SCOPED_TRACE(name);
        Guide g(optionsFor("claude-opus-5", false), {"qwen3:8b"});
        g.button("continue")->click();
        ASSERT_EQ(g.view->step(), 1);
        EXPECT_FALSE(g.button("continue")->isEnabled());
        g.button("continue")->click();
        g.view->next();
        EXPECT_EQ(g.view->step(), 1);

        unblock(g);
        ASSERT_TRUE(g.h.waitFor([&] { return g.button("continue")->isEnabled(); }));
        g.button("continue")->click();
        EXPECT_EQ(g.view->step(), 2);
    }
}

TEST(OnboardingView, TheSearchSaysWhatItFoundAndAProviderModelGivesWayToTheFirstOne)
{
    struct Case
    {
        std::vector<std::string> installed;
        QString status;
    };
    const Case cases[] = {
        {{},
         QStringLiteral("Ollama isn't running or has no models. Open Ollama, run `ollama pull "
                        "qwen3:8b`, then try again.")},
        {{"qwen3:8b"}, QStringLiteral("✓ Found 1 local model. You can continue without a key.")},
        {{"llama3.2", "qwen3:8b"},
         QStringLiteral("✓ Found 2 local models. You can continue without a key.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        Guide g(optionsFor("claude-opus-5", false), c.installed);
        g.view->next();
        g.button("findLocalModels")->click();
        EXPECT_EQ(g.status(), QStringLiteral("Looking for Ollama…"));
        QSignalSpy finished(g.view, &OnboardingView::searchFinished);
        ASSERT_TRUE(g.h.waitFor([&] { return !finished.isEmpty(); }));
        EXPECT_EQ(g.status(), c.status);
        EXPECT_EQ(g.view->localStatus(), c.status);
        EXPECT_EQ(g.showsPicker(), !c.installed.empty());
        if (c.installed.empty()) {
            EXPECT_EQ(g.h.model->settings().model, "claude-opus-5");
            continue;
        }
        const std::string first = "local:" + c.installed.front();
        ASSERT_TRUE(g.h.waitFor([&] { return g.h.model->settings().model == first; }));
        EXPECT_TRUE(g.button("continue")->isEnabled());
        // The provider model gave way, so no entry needs a key any more.
        std::vector<QString> expected;
        for (const std::string &name : c.installed)
            expected.push_back(localName(name));
        EXPECT_EQ(g.pickerEntries(), expected);
        EXPECT_EQ(g.picker()->currentIndex(), 0);
        g.save(QStringLiteral("found-%1").arg(c.installed.size()));
    }
}

TEST(OnboardingView, ASelectedLocalModelIsKeptAndThePickerOffersTheFoundOnes)
{
    Guide g(optionsFor("local:mistral", false), {"llama3.2", "qwen3:8b"});
    g.view->next();
    ASSERT_TRUE(g.searched());
    EXPECT_EQ(g.h.model->settings().model, "local:mistral");
    EXPECT_EQ(g.pickerEntries(),
              (std::vector<QString>{localName("llama3.2"), localName("qwen3:8b")}));
    // The kept model is not listed: nothing is shown as chosen.
    EXPECT_EQ(g.picker()->currentIndex(), -1);

    // Choosing an entry selects that model.
    g.picker()->activated(1);
    ASSERT_TRUE(g.h.waitFor([&] { return g.h.model->settings().model == "local:qwen3:8b"; }));
    EXPECT_EQ(g.picker()->currentIndex(), 1);

    // A provider model chosen elsewhere appears on top, needing a key.
    ASSERT_TRUE(g.h.update([](AppSettings &s) { s.model = "claude-opus-5"; }));
    EXPECT_EQ(g.pickerEntries(),
              (std::vector<QString>{
                  QString::fromStdString(ModelCatalog::info("claude-opus-5").displayName) +
                      QStringLiteral(" (needs a key)"),
                  localName("llama3.2"), localName("qwen3:8b")}));
    EXPECT_EQ(g.picker()->currentIndex(), 0);
}

TEST(OnboardingView, TheShortcutsStepFollowsTheSettings)
{
    Guide g(optionsFor("claude-opus-5", true));
    const HotkeySpec ask{.keyCode = 0, .modifiers = HotkeySpec::kControl | HotkeySpec::kShift};
    ASSERT_TRUE(g.h.update([&](AppSettings &s) { s.askHotkey = ask; }));
    std::vector<QString> keys;
    for (QLabel *label : g.view->findChildren<QLabel *>(QStringLiteral("keys")))
        keys.push_back(label->text());
    const AppSettings &settings = g.h.model->settings();
    EXPECT_EQ(keys,
              (std::vector<QString>{QString::fromStdString(hotkeyText(ask)),
                                    QString::fromStdString(hotkeyText(settings.lookHotkey)),
                                    QString::fromStdString(hotkeyText(settings.dictateHotkey))}));
}

TEST(OnboardingView, FinishingRecordsItClosesTheGuideAndOpensHome)
{
    Guide g(optionsFor("claude-opus-5", true));
    for (int step = 0; step < OnboardingView::kStepCount - 1; ++step)
        g.button("continue")->click();
    g.button("start")->click();
    QWidget *guide = g.h.views->windows().window("onboarding");
    EXPECT_FALSE(guide->isVisible());
    QWidget *home = g.h.views->windows().window("home");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());

    ASSERT_TRUE(g.h.waitFor([&] { return g.h.model->settings().hasCompletedOnboarding; }));
    QFile file(QString::fromStdString(AppPaths(g.h.dir / "data").settings().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JSONValue stored = JSONValue::parse(file.readAll().toStdString());
    EXPECT_EQ(stored.boolean("hasCompletedOnboarding"), true);

    g.h.model->showOnboarding();
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(g.view->step(), 3);
}

TEST(OnboardingView, NoStepScrollsAtTheWindowsSizeAndEachChipHoldsItsKeys)
{
    Guide g(optionsFor("claude-opus-5", true));
    for (int step = 0; step < OnboardingView::kStepCount; ++step) {
        SCOPED_TRACE(step);
        // Laid out as on screen: the page, then the scroll area around it.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
        auto *shownPage =
            qobject_cast<QScrollArea *>(g.view->findChild<QStackedWidget *>()->currentWidget());
        ASSERT_NE(shownPage, nullptr);
        EXPECT_FALSE(shownPage->verticalScrollBar()->isVisible());
        if (step == 2) {
            // The permissions step keeps fitting once its checks come back with their buttons.
            ASSERT_TRUE(g.h.waitFor([&] {
                return !g.view->findChild<QPushButton *>(QStringLiteral("grant"))
                            ->parentWidget()
                            ->isHidden() ||
                       g.view->findChild<QLabel *>(QStringLiteral("granted"))->isVisible();
            }));
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QApplication::processEvents();
            }
            EXPECT_FALSE(shownPage->verticalScrollBar()->isVisible());
        }
        g.save(QStringLiteral("fits-step-%1").arg(step));
        if (step + 1 < OnboardingView::kStepCount)
            g.button("continue")->click();
    }
    for (QLabel *keys : g.view->findChildren<QLabel *>(QStringLiteral("keys"))) {
        SCOPED_TRACE(keys->text().toStdString());
        EXPECT_GE(keys->width(), keys->fontMetrics().horizontalAdvance(keys->text()));
    }
    g.save(QStringLiteral("shortcut-chips"));
}
