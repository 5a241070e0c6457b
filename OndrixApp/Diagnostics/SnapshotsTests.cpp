#include "OndrixApp/Diagnostics/SnapshotFixtures.h"
#include "OndrixApp/Diagnostics/Snapshots.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Storage/SettingsStore.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

using namespace ondrix;
using namespace std::chrono_literals;
using test::AppModelHarness;

namespace {

std::string readAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

double meanLuminance(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (double(image.width()) * image.height() * 255.0);
}

TaskSnapshot storedTask(const std::string &title, double createdAt)
{
    TaskRecord task(UUID::random(), title, "prompt", TaskOrigin::user(), Date{createdAt});
    task.status = TaskStatus::succeeded;
    return std::make_shared<const TaskRecord>(std::move(task));
}

// The program's state as the snapshot mode loads it: a data folder with two finished tasks and
// the built-in automations, no local model server to be found, and a clock that stands still.
struct SnapshotRun
{
    explicit SnapshotRun(bool withTasks = true)
    {
        // Something stored, so that a write would show.
        model()
            .updateSettings([](AppSettings &settings) { settings.followCursor = false; })
            .waitForFinished();
        // Loaded as the snapshot mode loads them; the finished tasks are dated where no store
        // would date them.
        model().loadStoredLists();
        if (withTasks)
            test::ModelAccess::setTasks(
                model(), {storedTask("Newest task", 2000), storedTask("Older task", 1000)});
        settingsFile = h.dir / "data" / "settings.json";
    }

    ~SnapshotRun()
    {
        // Whatever a failed check left waiting lets go.
        h.approvals.denyAll(std::nullopt);
    }

    AppModel &model() { return *h.model; }

    // Runs the renderer into `folder`, collecting the texts each window showed.
    void render(const std::filesystem::path &folder)
    {
        Snapshots::Options options;
        options.clock = [] { return Date{1'800'000'000}; };
        options.settle = 20ms;
        options.beforeDrawing = [this](const std::string &name, QWidget &window) {
            QStringList &shown = texts[name];
            for (const QLabel *label : window.findChildren<QLabel *>())
                if (label->isVisibleTo(&window))
                    shown << label->text();
            // Without the doubled ampersand that keeps a button's "&" from being a mnemonic.
            for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
                if (button->isVisibleTo(&window))
                    shown << button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        };
        qttest::awaitTask([](AppModel &model, std::filesystem::path folder,
                             Snapshots::Options options) -> QCoro::Task<bool> {
            co_await Snapshots::render(model, std::move(folder), std::move(options));
            co_return true;
        }(model(), folder, std::move(options)));
    }

    test::ScopedEnv localServer{"ONDRIX_LOCAL_BASE_URL", "http://127.0.0.1:9"};
    AppModelHarness h;
    std::filesystem::path settingsFile;
    std::map<std::string, QStringList> texts;
};

TEST(Snapshots, WritesEveryPictureAtItsSizeOverOldFilesAndLeavesOtherFilesAlone)
{
    SnapshotRun run;
    const std::filesystem::path folder = run.h.dir / "shots";
    std::filesystem::create_directories(folder);
    // A picture of an earlier run under every name, and a file of the user's own.
    for (const Snapshots::Shot &shot : Snapshots::shots())
        writeAll(folder / (std::string(shot.name) + ".png"), "not a picture");
    writeAll(folder / "notes.txt", "mine");
    // A link where a picture goes: the picture replaces the link, the user's file stays.
    std::filesystem::remove(folder / "tasks.png");
    std::filesystem::create_symlink("notes.txt", folder / "tasks.png");

    run.render(folder);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "tasks.png"));

    std::set<std::string> names;
    for (const Snapshots::Shot &shot : Snapshots::shots()) {
        SCOPED_TRACE(shot.name);
        names.insert(std::string(shot.name) + ".png");
        const QImage image(
            QString::fromStdString((folder / (std::string(shot.name) + ".png")).string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), shot.size);
        // Only the dark conversation is drawn on the dark grey.
        if (shot.dark)
            EXPECT_LT(meanLuminance(image), 0.3);
        else
            EXPECT_GT(meanLuminance(image), 0.6);
        image.save(qttest::outputPath(QStringLiteral("snapshot-%1.png").arg(shot.name)));
    }
    EXPECT_EQ(names.size(), 22u);
    names.insert("notes.txt");
    std::set<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    EXPECT_EQ(found, names);
    EXPECT_EQ(readAll(folder / "notes.txt"), "mine");
}

TEST(Snapshots, StagesTheModelsWithoutStoringThemAndLeavesNoRequestWaiting)
{
    SnapshotRun run;
    const std::string storedBefore = readAll(run.settingsFile);
    ASSERT_FALSE(storedBefore.empty());
    const AppSettings stored = run.h.engine->settings()->current();

    run.render(run.h.dir / "shots");

    // The OpenRouter model is the current one in what the windows read ...
    EXPECT_EQ(run.model().settings().model, SnapshotFixtures::kOpenRouterModel);
    EXPECT_EQ(run.model().settings().completedGuideSteps,
              (std::set<std::string>{"ask", "dictate"}));
    EXPECT_EQ(run.model().providerModels().at("openrouter").size(), 4u);
    EXPECT_EQ(run.model().providerModels().at("openai").size(), 3u);
    // ... and nothing of it reached the user's settings.
    qttest::processEventsFor(200ms);
    EXPECT_EQ(readAll(run.settingsFile), storedBefore);
    EXPECT_EQ(run.h.engine->settings()->current(), stored);
    // Every staged request was denied and its asker has finished.
    EXPECT_TRUE(run.h.approvals.pending().empty());
    EXPECT_TRUE(run.h.approvals.grants().empty());
}

TEST(Snapshots, ShowsTheWindowsStagedTexts)
{
    SnapshotRun run;
    run.render(run.h.dir / "shots");

    const std::string coldEmail = AutomationTemplates::coldEmail().name;
    const struct
    {
        const char *shot;
        QString text;
    } cases[] = {
        {"onboarding", QStringLiteral("Meet Ondrix")},
        {"provider-form-openai", QStringLiteral("Save & verify")},
        {"provider-form-custom", QStringLiteral("Save & verify")},
        {"automations-cold-email", QString::fromStdString(coldEmail)},
        {"ask-approvals-mac", QStringLiteral("Allow once")},
        {"ask-conversation", QStringLiteral("Approve")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        const QStringList &shown = run.texts[c.shot];
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString &text) {
            return text.contains(c.text);
        })) << shown.join(QStringLiteral(" | ")).toStdString();
    }
    // The e-mail request waits alone in the conversation's pictures, the others before it.
    EXPECT_FALSE(run.texts["ask-conversation"].contains(QStringLiteral("Allow once")));
}

TEST(Snapshots, SelectsTheNewestTaskOrNoneWhenThereAreNoTasks)
{
    for (const bool withTasks : {true, false}) {
        SCOPED_TRACE(withTasks);
        SnapshotRun run(withTasks);
        run.render(run.h.dir / "shots");
        if (withTasks)
            EXPECT_EQ(run.model().selectedTaskID(), run.model().tasks().front()->id);
        else
            EXPECT_EQ(run.model().selectedTaskID(), std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(run.h.dir / "shots" / "tasks.png"));
        EXPECT_EQ(run.model().selectedAutomationID(), AutomationTemplates::coldEmailID());
    }
}

TEST(Snapshots, WritesNothingWhenTheFolderIsARegularFile)
{
    SnapshotRun run;
    const std::filesystem::path file = run.h.dir / "shots";
    writeAll(file, "a file");

    run.render(file);

    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(readAll(file), "a file");
    EXPECT_TRUE(run.h.approvals.pending().empty());
}

} // namespace
