// The model's global shortcuts and its control of the computer.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/HotkeyActions.h"
#include "OndrixApp/Services/ComputerActivity.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/HotkeyWarning.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Services/WorkerHop.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>

namespace ondrix {

void AppModel::registerHotkeys()
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_hotkeys.unregisterAll();

    const QPointer<AppModel> self(this);
    struct Shortcut
    {
        HotkeySpec AppSettings::*field;
        std::function<void(AppModel &)> command;
    };
    const Shortcut shortcuts[] = {
        {&AppSettings::askHotkey, [](AppModel &model) { model.toggleAsk(); }},
        {&AppSettings::dictateHotkey, [](AppModel &model) { model.toggleDictation(false); }},
        {&AppSettings::lookHotkey, [](AppModel &model) { model.showAsk(true); }},
    };
    std::vector<HotkeySpec> refused;
    std::vector<SharedHotkey> shared;
    for (size_t i = 0; i < std::size(shortcuts); ++i) {
        const Shortcut &shortcut = shortcuts[i];
        const HotkeySpec &spec = m_settings.*shortcut.field;
        // Settings stored before the recorder refused a combination that another of our own
        // actions has may hold the same keys twice: the first action keeps them, and the warning
        // says so rather than blaming another program.
        const auto earlier = std::find_if(shortcuts, shortcuts + i, [&](const Shortcut &other) {
            return m_settings.*other.field == spec;
        });
        if (earlier != shortcuts + i) {
            shared.push_back(
                {spec, hotkeyActionTitle(earlier->field), hotkeyActionTitle(shortcut.field)});
            continue;
        }
        const auto handler = [self, command = shortcut.command] {
            if (self)
                command(*self);
        };
        // The desktop refuses a combination that another program holds.
        if (!m_hotkeys.registerHotkey(spec, handler))
            refused.push_back(spec);
    }
    setHotkeyWarning(ondrix::hotkeyWarning(refused, shared));
}

ComputerController::ActionHook
AppModel::computerActionHandler(std::shared_ptr<WeakBox<AppModel>> model)
{
    return [model](const std::string &action, std::optional<Point> point) {
        // Called on the agent's worker. Posted, never waited for: the GUI thread may itself be
        // waiting for this run to end (a session going away joins its runs).
        postToGuiThread(QCoreApplication::instance(), [model, action, point] {
            if (AppModel *self = model->value.data())
                self->showComputerAction(action, point);
        });
    };
}

void AppModel::showComputerAction(const std::string &action, std::optional<Point> point)
{
    beginComputerControl();
    const QString text = QString::fromStdString(ComputerActivity::bubble(action));
    if (!point) {
        m_companion->show(
            CompanionMode::working(QString::fromStdString(ComputerActivity::label(action))), text,
            kComputerActionSeconds);
        return;
    }
    // The controller's point has its origin at the primary screen's top-left; the companion's
    // frame grows upwards from that screen's bottom-left.
    const double firstScreenHeight = primaryScreenGeometry().height();
    if (m_surfaces.companion)
        m_surfaces.companion->point(ComputerActivity::companionPoint(*point, firstScreenHeight),
                                    text, kComputerActionSeconds);
}

void AppModel::beginComputerControl()
{
    if (m_isControllingComputer)
        return;
    setControllingComputer(true);
    // The panel must not cover what the agent clicks.
    hideAskPanel();

    std::shared_ptr<SyntheticEventRecord> ownEvents;
    if (m_system && m_system->computer)
        ownEvents = m_system->computer->ownEvents();
    const QPointer<AppModel> self(this);
    m_escMonitor =
        std::make_unique<EscapeMonitor>(m_keyMonitors(), std::move(ownEvents), this, [self] {
            if (!self)
                return;
            self->m_chat->stop();
            self->m_companion->show(CompanionMode::idle(), QStringLiteral("Stopped"),
                                    kStoppedSeconds);
            self->endComputerControl();
        });
    // A desktop without global key events leaves the monitor deaf: the panel's Stop still works.
    m_escMonitor->start();
}

void AppModel::endComputerControl()
{
    if (!m_isControllingComputer)
        return;
    setControllingComputer(false);
    m_escMonitor.reset();
}

} // namespace ondrix
