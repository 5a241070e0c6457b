// The ask panel's part of the model: when it opens and hides, sending what the user asked for,
// and handing a finished text to the application that was in front.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <QPointer>

namespace ondrix {

namespace {

// Sends `text` when the selected model can answer: a local one always, another one when its
// provider's key is stored (read on a worker, as the keyring may wait on the desktop);
// otherwise leaves the text in the input box for the user to edit or to send after setting up
// a model.
QCoro::Task<> sendWhenUsable(QPointer<AppModel> model, std::shared_ptr<OndrixEngine> engine,
                             QString text, bool withScreen)
{
    const ModelInfo info = ModelCatalog::info(model->settings().model);
    bool usable = info.isLocal();
    if (!usable) {
        QCoro::Task<bool> check =
            onWorkerThread(model.data(), [engine = std::move(engine), provider = info.provider()] {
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

void AppModel::showAsk(bool withScreen, bool takeFocus)
{
    ONDRIX_ASSERT_GUI_THREAD();
    devLog(std::string("showAsk screen=") + (withScreen ? "true" : "false"));
    if (withScreen)
        m_chat->setAttachScreen(true);
    if (m_surfaces.ask)
        m_surfaces.ask->present(takeFocus);
    // Without the focus the message box is still the panel's focus: a click on the panel or the
    // ask shortcut lets the user type there.
    emit AppEvents::shared()->ondrixFocusInput();
}

void AppModel::toggleAsk()
{
    ONDRIX_ASSERT_GUI_THREAD();
    const bool visible = m_surfaces.ask && m_surfaces.ask->isShown();
    devLog(std::string("hotkey ask visible=") + (visible ? "true" : "false"));
    if (visible && m_surfaces.ask->isActive())
        hideAskPanel();
    else
        showAsk(false);
}

void AppModel::tryRequest(const QString &text, bool withScreen, bool send)
{
    ONDRIX_ASSERT_GUI_THREAD();
    showAsk(withScreen);
    if (send)
        sendWhenUsable(this, m_engine, text, withScreen);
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

void AppModel::growAskPanelIfNeeded()
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_surfaces.ask)
        m_surfaces.ask->growIfNeeded();
}

void AppModel::askPanelResignedKey()
{
    ONDRIX_ASSERT_GUI_THREAD();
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
