#pragma once
// The program's one status item: an icon in the desktop's system tray whose menu (StatusMenu's
// items) is refilled from the application's current state each time it is about to open, and
// whenever the owner says the state changed while it is closed. Subtitles show as the items'
// tooltips. A click on the icon opens the menu as well. Choosing an item hands its command to the
// owner's handler. The menu's key equivalents work in every window of the application, as a
// menu bar's do (Ctrl+, opens Settings); Ctrl+Q is the application's own shortcut (MainMenu).
//
// GUI thread only.

#include "OndrixApp/Views/Menus/StatusMenu.h"

#include <QIcon>
#include <QKeyCombination>
#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace ondrix {

class StatusItem final : public QObject
{
    Q_OBJECT

public:
    using StateProvider = std::function<StatusMenu::State()>;
    using CommandHandler = std::function<void(StatusMenu::Command)>;

    // Reads the state through `state` and hands chosen commands to `handler`; both are called on
    // the GUI thread only, never during construction. Shows nothing until setUp().
    StatusItem(QIcon icon, StateProvider state, CommandHandler handler, QObject *parent = nullptr);
    ~StatusItem() override;

    // Shows the icon (made the first time) and gives it a new menu, filled in its starting form
    // unless `ready` and the state says the application is ready.
    void setUp(bool ready);

    // Refills the menu from the current state; an open menu stays as it is (it is refilled the
    // next time it opens). Does nothing before setUp().
    void refresh();

    // The menu, and the tray icon; null before setUp().
    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }

    // The text Qt shows for `title`: every "&" doubled, so none becomes a mnemonic.
    static QString menuText(const std::string &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill(bool ready);

    QIcon m_icon;
    StateProvider m_state;
    CommandHandler m_handler;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    // The key equivalents of the menu as last filled, but for Quit's.
    std::vector<std::pair<QKeyCombination, StatusMenu::Command>> m_keyEquivalents;
};

} // namespace ondrix
