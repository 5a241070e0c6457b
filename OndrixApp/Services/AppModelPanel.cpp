// The ask panel's part of the model: where it opens, when it hides, how it grows, and handing
// a finished text to the application that was in front.

#include "OndrixApp/Chat/AskPanel.h"
#include "OndrixApp/Chat/AskView.h"
#include "OndrixApp/Chat/ChatModel.h"
#include "OndrixApp/Companion/CompanionState.h"
#include "OndrixApp/GuiTime.h"
#include "OndrixApp/ScreenFrames.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/AskPanelPlacement.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/WorkerHop.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace ondrix {

namespace {

// The screens as the placement sees them, the primary one first, in the y-up frame.
std::vector<PlacementScreen> placementScreens(const QRectF &primaryGeometry)
{
    std::vector<PlacementScreen> screens;
    QList<QScreen *> all = QGuiApplication::screens();
    const QScreen *primary = QGuiApplication::primaryScreen();
    std::stable_partition(all.begin(), all.end(), [primary](QScreen *s) { return s == primary; });
    for (const QScreen *screen : all)
        screens.push_back({globalRectFromQt(screen->geometry(), primaryGeometry),
                           globalRectFromQt(screen->availableGeometry(), primaryGeometry)});
    return screens;
}

// Sends `text` when the selected model can answer: a local one always, another one when its
// provider's key is stored (read on a worker, as the keyring may wait on the desktop);
// otherwise leaves the text in the input box for the user to edit or to send after setting up
// a model.
QCoro::Task<> sendWhenUsable(QPointer<AppModel> model, QString text, bool withScreen)
{
    const ModelInfo info = ModelCatalog::info(model->settings().model);
    bool usable = info.isLocal();
    if (!usable) {
        QCoro::Task<bool> check = onWorkerThread(
            model.data(), [engine = model->sharedEngine(), provider = info.provider()] {
                try {
                    return engine->hasKey(provider);
                } catch (...) {
                    return false;
                }
            });
        usable = co_await check;
    }
    if (usable)
        model->chat().send(text, withScreen);
    else
        model->chat().setInput(text);
}

} // namespace

QWidget *AppModel::makeAskView()
{
    auto *view = new AskView(*this, *m_chat, *m_approvals);
    const QPointer<AppModel> self(this);
    view->onClose = [self] {
        if (self)
            self->hideAskPanel();
    };
    connect(AppEvents::shared(), &AppEvents::ondrixFocusInput, view, &AskView::focusInput);
    connect(view, &AskView::showHomeRequested, this, &AppModel::showHome);
    connect(view, &AskView::showSettingsRequested, this,
            [this](std::optional<SettingsTab> tab) { showSettings(tab); });
    connect(view, &AskView::showTasksRequested, this, [this] { showTasks(); });
    connect(view, &AskView::showAutomationsRequested, this, [this] { showAutomations(); });
    connect(view, &AskView::toggleDictationRequested, this, [this] { toggleDictation(true); });
    connect(view, &AskView::insertRequested, this, &AppModel::insertIntoFrontmostApp);
    connect(view, &AskView::growRequested, this, &AppModel::growAskPanelIfNeeded);
    // Readiness and the models offered follow the settings, the model lists and the keys.
    const auto offerModels = [this, view] {
        view->setModelChoice(modelReady(), availableModels());
    };
    connect(this, &AppModel::settingsChanged, view, offerModels);
    connect(this, &AppModel::localModelsChanged, view, offerModels);
    connect(this, &AppModel::providerModelsChanged, view, offerModels);
    connect(this, &AppModel::keysChanged, view, offerModels);
    offerModels();
    return view;
}

void AppModel::showAsk(bool withScreen, bool takeFocus)
{
    ONDRIX_ASSERT_GUI_THREAD();
    devLog(std::string("showAsk screen=") + (withScreen ? "true" : "false"));
    if (withScreen)
        m_chat->setAttachScreen(true);
    positionAskPanel();
    m_askPanel->present(takeFocus);
    // Without the focus the message box is still the panel's focus: a click on the panel or the
    // ask shortcut lets the user type there.
    emit AppEvents::shared()->ondrixFocusInput();
}

void AppModel::toggleAsk()
{
    ONDRIX_ASSERT_GUI_THREAD();
    const bool visible = m_askPanel->isVisible();
    devLog(std::string("hotkey ask visible=") + (visible ? "true" : "false"));
    if (visible && m_askPanel->isActiveWindow())
        hideAskPanel();
    else
        showAsk(false);
}

void AppModel::tryRequest(const QString &text, bool withScreen, bool send)
{
    ONDRIX_ASSERT_GUI_THREAD();
    showAsk(withScreen);
    if (send)
        sendWhenUsable(this, text, withScreen);
    else
        m_chat->setInput(text);
}

void AppModel::toggleDictation(bool intoChat)
{
    ONDRIX_ASSERT_GUI_THREAD();
    devLog(std::string("toggleDictation chat=") + (intoChat ? "true" : "false"));
    completeGuideStep("dictate");
    m_dictation->toggle(intoChat ? DictationController::Target::chat
                                 : DictationController::Target::frontmostApp);
}

void AppModel::positionAskPanel()
{
    // A growth still under way ends at its frame first, so the placement starts from the size
    // the conversation needs and the animation cannot move the panel afterwards.
    if (m_askPanelGrowth)
        m_askPanelGrowth->setCurrentTime(m_askPanelGrowth->duration());
    const QRectF primary = primaryScreenGeometry();
    AskPanelPlacementInput input;
    input.pointer = globalPointFromQt(QCursor::pos(), primary);
    input.screens = placementScreens(primary);
    input.current = {double(m_askPanel->width()), double(m_askPanel->height())};
    if (const QWidget *content = m_askPanel->contentView())
        input.fittingHeight = content->sizeHint().height();
    input.hasItems = !m_chat->items().empty();

    // A conversation on screen stays where the user has it.
    if (m_askPanel->isVisible() && input.hasItems)
        return;
    m_askPanel->setGeometry(qtRectFromGlobal(AskPanelPlacement::frame(input)));
}

void AppModel::growAskPanelIfNeeded()
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (!m_askPanel->isVisible() || m_chat->items().empty())
        return;
    const QRectF primary = primaryScreenGeometry();
    const Rect panel = globalRectFromQt(QRectF(m_askPanel->geometry()), primary);
    const QScreen *screen = m_askPanel->screen();
    const Rect area =
        screen ? globalRectFromQt(QRectF(screen->availableGeometry()), primary) : panel;
    const std::optional<Rect> grown = AskPanelPlacement::grown(panel, area);
    // A growth under way already heads for this frame: its heights in between are still small.
    if (!grown || m_askPanelGrowth)
        return;
    auto *growth = new QPropertyAnimation(m_askPanel.get(), "geometry", m_askPanel.get());
    growth->setDuration(kAskPanelGrowthMilliseconds);
    growth->setEasingCurve(QEasingCurve::OutCubic);
    growth->setEndValue(qtRectFromGlobal(*grown));
    m_askPanelGrowth = growth;
    growth->start(QAbstractAnimation::DeleteWhenStopped);
}

void AppModel::askPanelResignedKey()
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The model's teardown destroys the active panel, which reports its deactivation on the way
    // out, when the model no longer holds it.
    if (!m_askPanel)
        return;
    // Work the user may still want to watch or answer keeps the panel up.
    if (m_chat->isRunning() || (m_approvals && !m_approvals->foreground().empty()) ||
        m_dictation->isActive())
        return;
    hideAskPanel();
}

void AppModel::insertIntoFrontmostApp(const QString &text)
{
    ONDRIX_ASSERT_GUI_THREAD();
    hideAskPanel();
    FrontmostTracker *tracker = FrontmostTracker::shared();
    if (const std::optional<int64_t> &pid = tracker->lastExternalPID())
        tracker->activate(*pid);
    // The application needs a moment to take the focus before the paste reaches it.
    const QPointer<AppModel> self(this);
    m_time.runAfter(kInsertDelaySeconds, [self, text] {
        if (!self)
            return;
        if (!self->m_insertText(text, true))
            self->m_companion->show(CompanionMode::done(),
                                    QStringLiteral("Copied — inserting it needs the X server's "
                                                   "XTEST extension"),
                                    kInsertCopiedSeconds);
    });
}

} // namespace ondrix
