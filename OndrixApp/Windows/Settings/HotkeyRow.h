#pragma once
// One global shortcut of the settings and its recorder: the row's title, and a button that shows
// the stored shortcut as people read it ("Alt+Space"). A click starts recording: every global
// shortcut of the application is let go, so that pressing one reaches this window instead of
// firing; the button reads "Press keys…"; and every key pressed in a window of the application
// comes to the row until the recording ends:
// - Escape, with or without modifiers, ends it and changes nothing;
// - a key held with at least one of Ctrl, Alt or Super (and Shift, if at all) becomes the
//   shortcut (written through the settings binding) and ends it, unless it is one of the
//   program's own keys (OwnShortcuts.h: Ctrl+, is Settings) or the shortcut of another of its
//   global actions (setHeldBy): then it beeps, a note under the row names that action, and the
//   recording goes on. What it refuses is what the settings' reader refuses (hotkeyRefusal);
// - a key without one of Ctrl, Alt or Super, alone or with Shift (Caps Lock and the like do not
//   count), beeps, a note says why (it would take the key from every program), and the
//   recording goes on; one that has no key code here beeps, and the recording goes on;
// - a modifier key on its own is the start of a combination: nothing happens.
// A second click, hiding the row (switching to another tab, closing the window) or destroying it
// end the recording unchanged. Whenever a recording ends, the application is told to register its
// shortcuts again (AppEvents::ondrixReregisterHotkeys); a row that was not recording tells
// nobody. One row of the application records at a time: starting one stops the other. The button
// shows the new shortcut once the store has saved it and the model has published it.
// GUI thread only.

#include "OndrixApp/Windows/Kit/SettingBinding.h"
#include "OndrixCore/Storage/HotkeySpec.h"
#include "Platform/KeyPressMonitor.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace ondrix {

class HotkeyManager;

class HotkeyRow final : public QWidget
{
    Q_OBJECT

public:
    // What the row uses of the application; each one left empty is the program's own.
    struct Services
    {
        // The registry of the application's global shortcuts (HotkeyManager::shared() when null,
        // looked up when a recording starts); it must outlive the row.
        HotkeyManager *hotkeys = nullptr;
        // Refuses a key press; QApplication::beep() when empty.
        std::function<void()> beep;
    };

    // The key code of Escape, which ends a recording unchanged.
    static constexpr uint32_t kEscapeKeyCode = KeyPressMonitor::kEscapeKeyCode;
    // The button is at least this wide, in points.
    static constexpr int kMinimumButtonWidth = 110;

    HotkeyRow(const QString &title, SettingBinding<HotkeySpec> spec, Services services,
              QWidget *parent = nullptr);
    // The same with the program's own services.
    HotkeyRow(const QString &title, SettingBinding<HotkeySpec> spec, QWidget *parent = nullptr);
    // Ends a recording under way (see stop()).
    ~HotkeyRow() override;

    // The name of another of the program's actions whose shortcut `spec` is, or nullopt.
    using HeldBy = std::function<std::optional<QString>(const HotkeySpec &spec)>;
    // Refuses the shortcuts of the program's other actions from now on (none refused without).
    void setHeldBy(HeldBy heldBy) { m_heldBy = std::move(heldBy); }

    // Begins recording; a recording under way in another row ends first.
    void start();
    // Ends recording, whether or not a shortcut was recorded; when the row was recording, tells
    // the application to register its shortcuts again. Nothing otherwise.
    void stop();
    bool isRecording() const { return m_recording; }

    QPushButton *button() const { return m_button; }
    // Under the row while a recording refuses a shortcut, naming why; hidden else.
    QLabel *note() const { return m_note; }

    // The key code (the stored macOS code) of a pressed key: from the desktop's keysym, or from
    // Qt's key when the event carries none (an event made without a window system); nullopt for
    // a key that has none here.
    static std::optional<uint32_t> keyCodeOf(const QKeyEvent &event);
    // Whether the event is the press of a modifier key itself (Shift, Ctrl, Alt, Super, AltGr,
    // Caps Lock, Num Lock and the like).
    static bool isModifierKey(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Shows "Press keys…" while recording, else the stored shortcut.
    void showSpec();
    // Handles one key press while recording; the press never goes further.
    void handleKeyPress(const QKeyEvent &event);

    // Beeps with the row's services.
    void beep();
    // Refuses a key press: beeps, and shows `note` under the row (hides it when empty).
    void refuse(const QString &note);
    // "Ctrl+, is already the shortcut of “Settings”. Press other keys."
    static QString heldByText(const HotkeySpec &spec, const QString &action);

    SettingBinding<HotkeySpec> m_spec;
    Services m_services;
    HeldBy m_heldBy;
    QPushButton *m_button = nullptr;
    QLabel *m_note = nullptr;
    SettingFollower *m_follower = nullptr;
    bool m_recording = false;
    bool m_monitoring = false;

    // The row that records now, if any.
    static inline QPointer<HotkeyRow> s_recording;
};

} // namespace ondrix
