// The shortcut recorder offscreen, over a real model whose global shortcuts live on a grabber of
// the test's own: what each key press does while a row records, when the shortcuts are let go and
// registered again, and what ends a recording.

#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Windows/Settings/GeneralSettings.h"
#include "OndrixApp/Windows/Settings/HotkeyRow.h"
#include "Platform/X11/HotkeyText.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Keysyms as the desktop gives them with each key press.
#include <X11/keysym.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// One key press as the desktop delivers it: Qt's key and modifiers, the keysym (0 for an event
// made without a window system) and X's modifier state (Lock is 2).
struct Press
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    quint32 keysym;
    quint32 nativeModifiers = 0;
};

void press(QWidget &target, const Press &key)
{
    QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, 0, key.keysym, key.nativeModifiers);
    QApplication::sendEvent(&target, &event);
}

// A started model, a row over its ask shortcut and what the row does to the application.
struct Recorder
{
    Recorder()
    {
        h.model->start();
        row = std::make_unique<HotkeyRow>(
            QStringLiteral("Ask Ondrix"),
            SettingBinding<HotkeySpec>(*h.model, &AppSettings::askHotkey),
            HotkeyRow::Services{&h.hotkeys, [this] { ++beeps; }});
        row->show();
    }

    AppModelHarness h;
    int beeps = 0;
    std::unique_ptr<HotkeyRow> row;
    QSignalSpy reregistrations{AppEvents::shared(), &AppEvents::ondrixReregisterHotkeys};
};

} // namespace

TEST(HotkeyRow, EachKeyPressWhileRecordingEndsChangesOrKeepsTheRecording)
{
    const HotkeySpec unchanged = HotkeySpec::ask;
    constexpr uint32_t kK = 40;
    constexpr quint32 kLockMask = 2;
    const auto typing = [](const char *keys) {
        return QStringLiteral("%1 would take that key from every app. Hold Ctrl, Alt or Super as "
                              "well.")
            .arg(QString::fromUtf8(keys));
    };
    const auto own = [](const char *keys, const char *action) {
        return QStringLiteral("%1 is already the shortcut of \u201c%2\u201d. Press other keys.")
            .arg(QString::fromUtf8(keys), QString::fromUtf8(action));
    };
    const struct
    {
        const char *name;
        std::vector<Press> presses;
        HotkeySpec stored;
        bool recording;
        bool beeped;
        QString note; // under the row after the presses; empty: none shown
    } cases[] = {
        {"Escape", {{Qt::Key_Escape, Qt::NoModifier, XK_Escape}}, unchanged, false, false, {}},
        {"Shift+Escape",
         {{Qt::Key_Escape, Qt::ShiftModifier, XK_Escape}},
         unchanged,
         false,
         false,
         {}},
        {"K alone", {{Qt::Key_K, Qt::NoModifier, XK_k}}, unchanged, true, true, typing("K")},
        // Shift alone still types: a capital K in every program would fire the shortcut.
        {"Shift+K",
         {{Qt::Key_K, Qt::ShiftModifier, XK_K}},
         unchanged,
         true,
         true,
         typing("Shift+K")},
        {"Shift+Tab",
         {{Qt::Key_Backtab, Qt::ShiftModifier, XK_ISO_Left_Tab}},
         unchanged,
         true,
         true,
         typing("Shift+Tab")},
        {"Shift+Space",
         {{Qt::Key_Space, Qt::ShiftModifier, XK_space}},
         unchanged,
         true,
         true,
         typing("Shift+Space")},
        {"Caps Lock, then K",
         {{Qt::Key_CapsLock, Qt::NoModifier, XK_Caps_Lock},
          {Qt::Key_K, Qt::NoModifier, XK_K, kLockMask}},
         unchanged,
         true,
         true,
         typing("K")},
        {"K with only keypad and group flags",
         {{Qt::Key_K, Qt::KeypadModifier | Qt::GroupSwitchModifier, XK_k}},
         unchanged,
         true,
         true,
         typing("K")},
        // The program's own keys, named by their action.
        {"Ctrl+,",
         {{Qt::Key_Comma, Qt::ControlModifier, XK_comma}},
         unchanged,
         true,
         true,
         own("Ctrl+,", "Settings")},
        {"Ctrl+Q",
         {{Qt::Key_Q, Qt::ControlModifier, XK_q}},
         unchanged,
         true,
         true,
         own("Ctrl+Q", "Quit Ondrix")},
        {"Ctrl+Shift+Z",
         {{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, XK_Z}},
         unchanged,
         true,
         true,
         own("Ctrl+Shift+Z", "Redo")},
        {"Ctrl+Alt+Shift+V",
         {{Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, XK_V}},
         unchanged,
         true,
         true,
         own("Ctrl+Alt+Shift+V", "Paste as Plain Text")},
        {"Ctrl+Insert",
         {{Qt::Key_Insert, Qt::ControlModifier, XK_Insert}},
         unchanged,
         true,
         true,
         own("Ctrl+Insert", "Copy")},
        {"Ctrl+. without a keysym",
         {{Qt::Key_Period, Qt::ControlModifier, 0}},
         unchanged,
         true,
         true,
         own("Ctrl+.", "Stop")},
        // A refusal, then keys that can be had: stored, and the note goes.
        {"Shift+K, then Alt+K",
         {{Qt::Key_K, Qt::ShiftModifier, XK_K}, {Qt::Key_K, Qt::AltModifier, XK_k}},
         {kK, HotkeySpec::kOption},
         false,
         true,
         {}},
        // The desktop sends the presses of the modifiers themselves on the way to a combination.
        {"Ctrl, Shift, then Ctrl+Shift+K",
         {{Qt::Key_Control, Qt::NoModifier, XK_Control_L},
          {Qt::Key_Shift, Qt::ControlModifier, XK_Shift_L},
          {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, XK_K}},
         {kK, HotkeySpec::kControl | HotkeySpec::kShift},
         false,
         false,
         {}},
        // With Shift the desktop names what the key gives; the shortcut names the key.
        {"Ctrl+Shift+1",
         {{Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, XK_exclam}},
         {18, HotkeySpec::kControl | HotkeySpec::kShift},
         false,
         false,
         {}},
        {"Alt+Shift+/",
         {{Qt::Key_Question, Qt::AltModifier | Qt::ShiftModifier, XK_question}},
         {44, HotkeySpec::kOption | HotkeySpec::kShift},
         false,
         false,
         {}},
        // Ctrl+, is Settings; with Alt it is no key of the program's.
        {"Ctrl+Alt+,",
         {{Qt::Key_Comma, Qt::ControlModifier | Qt::AltModifier, XK_comma}},
         {43, HotkeySpec::kControl | HotkeySpec::kOption},
         false,
         false,
         {}},
        {"Ctrl with a key that has no code here",
         {{Qt::Key_F24, Qt::ControlModifier, XK_F24}},
         unchanged,
         true,
         true,
         {}},
        {"Super+Alt+Space without a keysym",
         {{Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier, 0}},
         {49, HotkeySpec::kCommand | HotkeySpec::kOption},
         false,
         false,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_FALSE(r.h.grabber->held.empty());

        r.row->button()->click();
        ASSERT_TRUE(r.row->isRecording());
        EXPECT_EQ(r.row->button()->text(), QStringLiteral("Press keys\u2026"));
        // Nothing global fires while the keys are pressed.
        EXPECT_TRUE(r.h.grabber->held.empty());

        for (const Press &key : c.presses)
            press(*r.row, key);
        EXPECT_EQ(r.row->isRecording(), c.recording);
        EXPECT_EQ(r.beeps > 0, c.beeped);
        EXPECT_EQ(r.row->note()->isVisibleTo(r.row.get()), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(r.row->note()->text(), c.note);
        }
        // The application registers its shortcuts again once, and only when the recording ends.
        EXPECT_EQ(r.reregistrations.count(), c.recording ? 0 : 1);
        EXPECT_EQ(r.h.grabber->held.empty(), c.recording);

        EXPECT_TRUE(r.h.waitFor([&] { return r.h.model->settings().askHotkey == c.stored; }));
        EXPECT_TRUE(r.h.settleSettings());
        EXPECT_EQ(r.h.model->settings().askHotkey, c.stored);
        if (!c.recording) {
            EXPECT_EQ(r.row->button()->text().toStdString(), hotkeyText(c.stored));
            // The stored shortcut is the one held now.
            bool held = false;
            for (const auto &[id, spec] : r.h.grabber->held)
                held = held || spec == c.stored;
            EXPECT_TRUE(held);
        }
    }
}

TEST(HotkeyRow, ASecondClickHidingOrAnotherRowEndTheRecordingUnchanged)
{
    const struct
    {
        const char *name;
        std::function<void(Recorder &)> end;
    } cases[] = {
        {"a second click", [](Recorder &r) { r.row->button()->click(); }},
        {"hidden", [](Recorder &r) { r.row->hide(); }},
        {"destroyed", [](Recorder &r) { r.row.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.row->button()->click();
        ASSERT_TRUE(r.h.grabber->held.empty());
        c.end(r);
        EXPECT_EQ(r.reregistrations.count(), 1);
        EXPECT_FALSE(r.h.grabber->held.empty());
        if (r.row) {
            EXPECT_FALSE(r.row->isRecording());
            // The press after the end is the window's again.
            press(*r.row, {Qt::Key_K, Qt::ShiftModifier, XK_K});
            EXPECT_TRUE(r.h.settleSettings());
            EXPECT_EQ(r.h.model->settings().askHotkey, HotkeySpec::ask);
            EXPECT_EQ(r.row->button()->text(), QStringLiteral("Alt+Space"));
        }
    }

    // A row that was not recording tells nobody when it goes.
    Recorder idle;
    idle.row->hide();
    idle.row.reset();
    EXPECT_EQ(idle.reregistrations.count(), 0);

    // Starting a second row ends the first one's recording: one records at a time.
    Recorder r;
    HotkeyRow look(QStringLiteral("Look at my screen"),
                   SettingBinding<HotkeySpec>(*r.h.model, &AppSettings::lookHotkey),
                   HotkeyRow::Services{&r.h.hotkeys, [] {}});
    r.row->button()->click();
    look.button()->click();
    EXPECT_FALSE(r.row->isRecording());
    EXPECT_TRUE(look.isRecording());
    EXPECT_EQ(r.reregistrations.count(), 1);
    EXPECT_TRUE(r.h.grabber->held.empty());
    press(look, {Qt::Key_K, Qt::AltModifier, XK_k});
    EXPECT_TRUE(r.h.waitFor([&] {
        return r.h.model->settings().lookHotkey == HotkeySpec{40, HotkeySpec::kOption};
    }));
    EXPECT_EQ(r.h.model->settings().askHotkey, HotkeySpec::ask);
}

TEST(HotkeyRow, TheApplicationsOwnShortcutsDoNotFireWhileRecording)
{
    Recorder r;
    QWidget window;
    auto *row = new HotkeyRow(QStringLiteral("Ask Ondrix"),
                              SettingBinding<HotkeySpec>(*r.h.model, &AppSettings::askHotkey),
                              HotkeyRow::Services{&r.h.hotkeys, [] {}}, &window);
    int closed = 0;
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
    QObject::connect(close, &QShortcut::activated, [&] { ++closed; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    row->button()->setFocus();

    // Not recording, the shortcut is the window's.
    QTest::keyClick(row->button(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closed, 1);

    // Recording, the keys are the row's: Close's are refused, not carried out.
    row->button()->click();
    QTest::keyClick(row->button(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(
        row->note()->text(),
        QStringLiteral("Ctrl+W is already the shortcut of \u201cClose\u201d. Press other keys."));
    QTest::keyClick(row->button(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(row->isRecording());
    EXPECT_TRUE(r.h.waitFor([&] {
        return r.h.model->settings().askHotkey ==
               HotkeySpec{13, HotkeySpec::kControl | HotkeySpec::kOption};
    }));
}

TEST(HotkeyRow, TheGeneralPaneNeverStoresTheKeysOfAnotherOfTheProgramsActions)
{
    const QString ask = QStringLiteral("Ask Ondrix");
    const QString look = QStringLiteral("Look at my screen");
    const QString dictate = QStringLiteral("Dictate anywhere (toggle)");
    const struct
    {
        const char *name;
        QString row;
        Press keys;
        // Empty when the keys are stored.
        QString note;
        HotkeySpec stored;
    } cases[] = {
        {"Ask as Look's Alt+Shift+Space",
         ask,
         {Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier, XK_space},
         QStringLiteral("Alt+Shift+Space is already the shortcut of \u201cLook at my screen\u201d. "
                        "Press other keys."),
         HotkeySpec::ask},
        {"Look as Dictate's Ctrl+Alt+Space",
         look,
         {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, XK_space},
         QStringLiteral("Ctrl+Alt+Space is already the shortcut of \u201cDictate anywhere "
                        "(toggle)\u201d. Press other keys."),
         HotkeySpec::lookAtScreen},
        {"Dictate as Ask's Alt+Space",
         dictate,
         {Qt::Key_Space, Qt::AltModifier, XK_space},
         QStringLiteral("Alt+Space is already the shortcut of \u201cAsk Ondrix\u201d. Press other "
                        "keys."),
         HotkeySpec::dictate},
        // A row's own keys are no other action's.
        {"Look as its own Alt+Shift+Space",
         look,
         {Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier, XK_space},
         QString(),
         HotkeySpec::lookAtScreen},
        {"Look as Ctrl+Shift+K",
         look,
         {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, XK_K},
         QString(),
         HotkeySpec{40, HotkeySpec::kControl | HotkeySpec::kShift}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelHarness h;
        h.model->start();
        int beeps = 0;
        GeneralSettings::Services services;
        services.hotkeys = {&h.hotkeys, [&] { ++beeps; }};
        GeneralSettings pane(*h.model, services);
        pane.show();
        HotkeyRow *row = nullptr;
        for (HotkeyRow *found : pane.findChildren<HotkeyRow *>()) {
            if (found->button()->accessibleDescription() == c.row)
                row = found;
        }
        ASSERT_NE(row, nullptr);
        HotkeySpec AppSettings::*field = &AppSettings::askHotkey;
        if (c.row == look)
            field = &AppSettings::lookHotkey;
        else if (c.row == dictate)
            field = &AppSettings::dictateHotkey;

        row->button()->click();
        press(*row, c.keys);
        if (c.note.isEmpty()) {
            EXPECT_TRUE(h.waitFor([&] { return h.model->settings().*field == c.stored; }));
        }
        EXPECT_TRUE(h.settleSettings());
        EXPECT_EQ(h.model->settings().*field, c.stored);
        EXPECT_EQ(row->isRecording(), !c.note.isEmpty());
        EXPECT_EQ(beeps, c.note.isEmpty() ? 0 : 1);
        // The note names the action that has the keys; the recording goes on.
        EXPECT_EQ(row->note()->isVisibleTo(&pane), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(row->note()->text(), c.note);
        }
        // Ended, the row shows no note.
        row->stop();
        EXPECT_FALSE(row->note()->isVisibleTo(&pane));
    }
}
