#include "OndrixApp/Diagnostics/Snapshots.h"

#include "OndrixApp/Diagnostics/SnapshotFixtures.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Chat/AskView.h"
#include "OndrixApp/Views/Companion/CompanionView.h"
#include "OndrixApp/WindowContents.h"
#include "OndrixApp/Windows/AppWindows.h"
#include "OndrixApp/Windows/Automations/AutomationsView.h"
#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"
#include "OndrixApp/Windows/Tasks/TasksView.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoroTimer>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

namespace ondrix {

namespace {

using namespace std::chrono_literals;

// The window greys behind the views.
constexpr double kLightGrey = 0.96;
constexpr double kDarkGrey = 0.12;
// Around the provider form, on every edge.
constexpr int kFormPadding = 24;
// Long enough for the staged requests to reach the approvals centre.
constexpr auto kStagingWait = 100ms;

// The application's palette, or a dark one on the dark grey.
QPalette shotPalette(bool dark)
{
    QPalette palette = QApplication::palette();
    if (!dark) {
        palette.setColor(QPalette::Window, QColor::fromRgbF(kLightGrey, kLightGrey, kLightGrey));
        return palette;
    }
    const QColor window = QColor::fromRgbF(kDarkGrey, kDarkGrey, kDarkGrey);
    const QColor base = QColor::fromRgbF(0.17, 0.17, 0.17);
    const QColor text = QColor::fromRgbF(0.92, 0.92, 0.92);
    const QColor dimmed = QColor::fromRgbF(0.55, 0.55, 0.55);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window.lighter(130));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor::fromRgbF(0.22, 0.22, 0.22));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Light, QColor::fromRgbF(0.3, 0.3, 0.3));
    palette.setColor(QPalette::Midlight, QColor::fromRgbF(0.25, 0.25, 0.25));
    palette.setColor(QPalette::Mid, QColor::fromRgbF(0.18, 0.18, 0.18));
    palette.setColor(QPalette::Dark, QColor::fromRgbF(0.08, 0.08, 0.08));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    return palette;
}

// Waits; a wait that cannot run is as good as over.
QCoro::Task<> wait(std::chrono::milliseconds duration)
{
    try {
        QCoro::Task<> sleeping = QCoro::sleepFor(duration);
        co_await sleeping;
    } catch (...) {
    }
}

// Asks the centre for one staged request and discards the decision; finishes once decided.
QCoro::Task<> ask(ApprovalCenter &approvals, SnapshotFixtures::StagedRequest request)
{
    QCoro::Task<bool> asking =
        approvals.request(std::move(request.toolName), std::move(request.input), request.risk,
                          ToolContext{.taskID = std::nullopt, .isBackground = false, .stop = {}});
    co_await asking;
}

// Replaces the conversation's transcript, on a chat that publishes it for writing.
// The provider form with the padding around it.
QWidget *paddedForm(AppModel &model, const Provider &provider)
{
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(kFormPadding, kFormPadding, kFormPadding, kFormPadding);
    layout->addWidget(new ProviderConnectForm(model.providerSetup(), model, provider));
    return frame;
}

} // namespace

const std::vector<Snapshots::Shot> &Snapshots::shots()
{
    static const std::vector<Shot> table = {
        {"home-new-user", {760, 1100}},
        {"home-in-progress", {760, 700}},
        {"ask-fixit", {460, 360}},
        {"ask-empty", {460, 300}},
        {"ask-approvals-mac", {460, 720}},
        {"ask-conversation", {460, 700}},
        {"ask-conversation-dark", {460, 700}, true},
        {"companion-dictation", {360, 150}},
        {"companion-pointing", {360, 150}},
        {"settings-general", {720, 560}},
        {"settings-account", {720, 560}},
        {"settings-integrations", {720, 560}},
        {"settings-permissions", {720, 560}},
        {"settings-memory", {720, 560}},
        {"automations-gallery", {900, 620}},
        {"automations-cold-email", {900, 900}},
        {"tasks", {860, 560}},
        {"onboarding", {620, 560}},
        {"provider-form-openai", {620, 330}},
        {"provider-form-openrouter", {620, 380}},
        {"ask-model-menu-free", {460, 300}},
        {"provider-form-custom", {620, 330}},
    };
    return table;
}

QCoro::Task<> Snapshots::render(AppModel &model, std::filesystem::path folder)
{
    return render(model, std::move(folder), Options());
}

QCoro::Task<> Snapshots::render(AppModel &model, std::filesystem::path folder, Options options)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    const QPointer<AppModel> alive(&model);
    const std::vector<Shot> &table = shots();
    std::size_t next = 0;
    // Takes the next picture of the table with the view `content` builds.
    const auto take = [&](QWidget *content) -> QCoro::Task<> {
        const Shot &row = table.at(next++);
        const std::string name = row.name;
        std::function<void(QWidget &)> beforeDrawing;
        if (options.beforeDrawing)
            beforeDrawing = [&options, name](QWidget &window) {
                options.beforeDrawing(name, window);
            };
        co_await shot(content, row.size, row.dark, folder / (name + ".png"), options.settle,
                      std::move(beforeDrawing));
    };

    // The windows' own contents, as the windows show them.
    AppWindows windows;
    installWindowContents(windows, model);
    const auto window = [&windows](const char *id) { return windows.contentFactory(id)(); };
    const auto askView = [&model] {
        auto *view = new AskView(model, model.chat(), *model.approvals());
        view->onClose = [] {};
        return view;
    };
    const auto clocked = [&options] {
        return options.clock ? options.clock : std::function<Date()>(&Date::now);
    };

    try {
        co_await take(window("home"));
        if (!alive)
            co_return;

        AppSettings settings = model.settings();
        settings.model = SnapshotFixtures::kLocalModel;
        settings.completedGuideSteps = SnapshotFixtures::completedGuideSteps();
        model.setSettings(settings);
        co_await take(window("home"));
        if (!alive || !model.approvals())
            co_return;
        ApprovalCenter &approvals = *model.approvals();

        model.chat().setItems(SnapshotFixtures::fixItTranscript());
        co_await take(askView());
        model.chat().setItems({});
        co_await take(askView());
        if (!alive)
            co_return;

        // Two requests wait for the user while the conversation is shown; then both are denied
        // and the e-mail, which cannot be undone, waits instead.
        model.chat().setItems(SnapshotFixtures::emailTranscript());
        QCoro::Task<> shell = ask(approvals, SnapshotFixtures::shellRequest());
        QCoro::Task<> click = ask(approvals, SnapshotFixtures::clickRequest());
        co_await wait(kStagingWait);
        co_await take(askView());
        for (const ApprovalRequest &request : std::vector(approvals.pending()))
            approvals.resolve(request.id, false, false);
        co_await shell;
        co_await click;
        QCoro::Task<> email = ask(approvals, SnapshotFixtures::emailRequest());
        co_await wait(kStagingWait);
        co_await take(askView());
        co_await take(askView());
        if (!approvals.pending().empty())
            approvals.resolve(approvals.pending().front().id, false, false);
        co_await email;
        if (!alive)
            co_return;

        // The companions have states of their own; the application's companion is left alone.
        model.chat().setItems({});
        CompanionState dictation(model.time());
        dictation.show(CompanionMode::listening(), SnapshotFixtures::kDictationBubble);
        dictation.setLevel(SnapshotFixtures::kDictationLevel);
        co_await take(new CompanionView(dictation, model.time()));
        CompanionState pointing(model.time());
        pointing.show(CompanionMode::pointing(), SnapshotFixtures::kPointingBubble);
        co_await take(new CompanionView(pointing, model.time()));
        if (!alive)
            co_return;

        for (const SettingsTab tab : kAllSettingsTabs) {
            model.setSettingsTab(tab);
            co_await take(window("settings"));
            if (!alive)
                co_return;
        }

        model.setSelectedAutomationID(std::nullopt);
        co_await take(new AutomationsView(model, clocked()));
        if (!alive)
            co_return;
        // Selected even when the user's automations no longer hold it.
        model.setSelectedAutomationID(AutomationTemplates::coldEmailID());
        co_await take(new AutomationsView(model, clocked()));
        if (!alive)
            co_return;

        const std::vector<TaskSnapshot> &tasks = model.tasks();
        model.setSelectedTaskID(tasks.empty() ? std::nullopt
                                              : std::optional<UUID>(tasks.front()->id));
        co_await take(new TasksView(model, clocked()));
        if (!alive)
            co_return;

        co_await take(window("onboarding"));
        if (!alive)
            co_return;

        std::map<std::string, std::vector<ModelInfo>> lists = model.providerModels();
        lists[Provider::openAI().id] = SnapshotFixtures::openAIModels();
        model.providerSetup().setProviderModels(lists);
        co_await take(paddedForm(model, Provider::openAI()));
        if (!alive)
            co_return;

        // The OpenRouter model becomes the current one in the published settings only: a
        // diagnostic leaves the user's stored model as it is.
        lists = model.providerModels();
        lists[Provider::openRouter().id] = SnapshotFixtures::openRouterModels();
        model.providerSetup().setProviderModels(lists);
        settings = model.settings();
        settings.model = SnapshotFixtures::kOpenRouterModel;
        model.setSettings(settings);
        co_await take(paddedForm(model, Provider::openRouter()));
        if (!alive)
            co_return;

        co_await take(askView());
        if (!alive)
            co_return;
        co_await take(paddedForm(model, Provider::custom()));
    } catch (const std::exception &) {
        // Nothing is reported: the pictures taken so far are the run's result.
    } catch (...) {
    }
}

QCoro::Task<> Snapshots::shot(QWidget *content, QSize size, bool dark, std::filesystem::path file,
                              std::chrono::milliseconds settle,
                              std::function<void(QWidget &window)> beforeDrawing)
{
    // Deleted with the window, also when the run is torn down during the wait.
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    const QPointer<QWidget> window(owner.get());
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setPalette(shotPalette(dark));
    window->setAutoFillBackground(true);
    window->setGeometry(-10000, -10000, size.width(), size.height());
    window->setFixedSize(size);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(window);
    content->setFixedSize(size);
    layout->addWidget(content, 0, Qt::AlignCenter);
    window->show();

    co_await wait(settle);
    if (!window)
        co_return;
    if (QLayout *laidOut = window->layout())
        laidOut->activate();
    if (beforeDrawing)
        beforeDrawing(*window);
    if (!window)
        co_return;
    const QPixmap picture = window->grab(QRect(QPoint(0, 0), size));
    QByteArray png;
    QBuffer buffer(&png);
    if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG")) {
        // A new file renamed over the name: a link there is replaced, never followed into a file
        // of the user's. A failed write leaves the file out, as a picture that could not be drawn
        // does.
        try {
            writeFileAtomically(file, std::string_view(png.constData(), size_t(png.size())),
                                NewFileAccess::ownerOnly);
        } catch (const std::exception &) {
        }
    }
    window->hide();
}

} // namespace ondrix
