#include "OndrixApp/Views/Menus/StatusItem.h"

#include "OndrixApp/Views/Menus/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ondrix {

StatusItem::StatusItem(QIcon icon, StateProvider state, CommandHandler handler, QObject *parent)
    : QObject(parent), m_icon(std::move(icon)), m_state(std::move(state)),
      m_handler(std::move(handler))
{}

StatusItem::~StatusItem()
{
    // The icon refers to its menu: it goes first.
    m_tray.reset();
}

QString StatusItem::menuText(const std::string &title)
{
    QString text = QString::fromStdString(title);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

void StatusItem::setUp(bool ready)
{
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
        // A click opens the menu, as it does on a menu bar; the context click opens it by itself.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger && m_menu && !m_menu->isVisible())
                        m_menu->popup(QCursor::pos());
                });
    }

    if (!m_menu && qApp)
        qApp->installEventFilter(this);

    auto menu = std::make_unique<QMenu>();
    menu->setToolTipsVisible(true);
    // Filled from the state of the moment each time it opens.
    connect(menu.get(), &QMenu::aboutToShow, this, [this] { fill(true); });
    m_tray->setContextMenu(menu.get());
    m_menu = std::move(menu);
    fill(ready);
    m_tray->show();
}

void StatusItem::refresh()
{
    if (m_menu && !m_menu->isVisible())
        fill(true);
}

void StatusItem::fill(bool ready)
{
    StatusMenu::State state = m_state();
    state.ready = state.ready && ready;

    m_menu->clear();
    m_keyEquivalents.clear();
    for (const StatusMenu::Item &item : StatusMenu::build(state)) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(menuText(item.title));
        action->setEnabled(item.enabled());
        if (item.subtitle)
            action->setToolTip(QString::fromStdString(*item.subtitle));
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
        if (!item.shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
        if (!item.enabled())
            continue;
        const StatusMenu::Command command = item.command;
        if (!action->shortcut().isEmpty() && command != StatusMenu::Command::quit)
            m_keyEquivalents.emplace_back(action->shortcut()[0], command);
        // Queued: the command runs once the menu has closed, never inside its own event.
        connect(
            action, &QAction::triggered, this,
            [this, command] {
                if (m_handler)
                    m_handler(command);
            },
            Qt::QueuedConnection);
    }
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    // Outside the menu nothing else gives its key equivalents to the application's windows: a
    // tray menu's shortcuts act only while it is open.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_handler)
        return QObject::eventFilter(watched, event);
    const QKeyCombination keys = keyCombinationOf(static_cast<const QKeyEvent &>(*event));
    for (const auto &[equivalent, command] : m_keyEquivalents) {
        if (equivalent == keys) {
            m_handler(command);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ondrix
