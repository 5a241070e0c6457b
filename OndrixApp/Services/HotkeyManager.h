#pragma once
// The process's global shortcuts: registers combinations with the desktop (through a
// HotkeyGrabber) and runs a closure on the GUI thread when one is pressed, wherever the focus
// is. Callers replace the whole set: unregisterAll(), then register each shortcut again. Ids
// are never reused within the process, a refused registration included, so a press that
// arrives after unregisterAll() (already on its way) finds no closure and does nothing. GUI
// thread only.

#include "OndrixCore/Storage/HotkeySpec.h"
#include "Platform/HotkeyGrabber.h"

#include <QObject>
#include <Qt>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ondrix {

class HotkeyManager final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    // The registry of this process, on the X11 desktop of $DISPLAY (without one every
    // registration is refused). Made on first use, which must be on the GUI thread; it lives
    // until the process ends.
    static HotkeyManager &shared();

    // A registry over `grabber`; the shared one is the program's, this one is for tests.
    explicit HotkeyManager(std::unique_ptr<HotkeyGrabber> grabber, QObject *parent = nullptr);
    // Lets go of every combination and drops presses still on their way.
    ~HotkeyManager() override;

    // Registers `spec` with `handler` and returns its id, or nullopt when the desktop refused the
    // combination (another program holds it, or it has no key here) or this registry already
    // holds an equal one. Blocks for a round trip to the desktop.
    std::optional<uint32_t> registerHotkey(const HotkeySpec &spec, Handler handler);

    // Removes every registration; the next id continues where the last left off.
    void unregisterAll();

    // The Carbon mask of Qt's modifiers: Meta (the Super key) is Command, Alt is Option, Control
    // and Shift are themselves; any other flag (keypad, group switch) is dropped.
    static uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);

private:
    void fire(uint32_t id);

    std::unique_ptr<HotkeyGrabber> m_grabber;
    std::map<uint32_t, HotkeySpec> m_refs;
    std::map<uint32_t, Handler> m_handlers;
    uint32_t m_nextID = 1;
};

} // namespace ondrix
