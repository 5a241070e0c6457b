#include "OndrixApp/Services/HotkeyManager.h"

#include "OndrixApp/Services/WorkerHop.h"
#include "Platform/X11/X11HotkeyGrabber.h"

namespace ondrix {

HotkeyManager &HotkeyManager::shared()
{
    static HotkeyManager manager(std::make_unique<X11HotkeyGrabber>());
    return manager;
}

HotkeyManager::HotkeyManager(std::unique_ptr<HotkeyGrabber> grabber, QObject *parent)
    : QObject(parent), m_grabber(std::move(grabber))
{
    // The grabber calls on its own thread: the press only hops to this object's thread, where
    // the lookup runs, so the maps are touched by the GUI thread alone.
    m_grabber->setPressHandler(
        [this](uint32_t id) { postToGuiThread(this, [this, id] { fire(id); }); });
}

HotkeyManager::~HotkeyManager()
{
    // No press may be posted to this object once it is gone; those already posted are dropped
    // with it.
    m_grabber.reset();
}

std::optional<uint32_t> HotkeyManager::registerHotkey(const HotkeySpec &spec, Handler handler)
{
    const uint32_t id = m_nextID++;
    for (const auto &[held, heldSpec] : m_refs) {
        if (heldSpec == spec)
            return std::nullopt;
    }
    if (!m_grabber->grab(id, spec))
        return std::nullopt;
    m_refs.emplace(id, spec);
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void HotkeyManager::unregisterAll()
{
    for (const auto &[id, spec] : m_refs)
        m_grabber->ungrab(id);
    m_refs.clear();
    m_handlers.clear();
}

uint32_t HotkeyManager::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    uint32_t mask = 0;
    if (modifiers & Qt::MetaModifier)
        mask |= HotkeySpec::kCommand;
    if (modifiers & Qt::ShiftModifier)
        mask |= HotkeySpec::kShift;
    if (modifiers & Qt::AltModifier)
        mask |= HotkeySpec::kOption;
    if (modifiers & Qt::ControlModifier)
        mask |= HotkeySpec::kControl;
    return mask;
}

void HotkeyManager::fire(uint32_t id)
{
    const auto found = m_handlers.find(id);
    if (found == m_handlers.end())
        return;
    // A copy: the closure may replace the registrations (unregisterAll) while it runs.
    const Handler handler = found->second;
    if (!handler)
        return;
    try {
        handler();
    } catch (...) {
        // Nothing may leave a queued call; the shortcut's action reports its own failures.
    }
}

} // namespace ondrix
