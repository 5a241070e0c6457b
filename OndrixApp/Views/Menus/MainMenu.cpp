/*
 * Carries out the application's own shortcuts through one event filter on the application object.
 * Each key press that reaches a widget is reduced to a key combination and looked up in a table
 * built from the program's list of own shortcuts. A match acts on the widget's window, on all
 * windows, on the application or on the text field itself. The filter returns true only when it
 * has acted; otherwise the key goes on to the widget as usual.
 */
#include "OndrixApp/Views/Menus/MainMenu.h"

#include "OndrixCore/Storage/OwnShortcuts.h"
#include "Platform/X11/HotkeyText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace ondrix {

QKeyCombination keyCombinationOf(const QKeyEvent &event)
{
    return QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
}

QKeyCombination keyCombinationOf(const HotkeySpec &hotkey)
{
    // Qt reads the desktop's names of keys ("Insert", "Page Up", ","), not its name of Super.
    const QKeySequence key(QString::fromStdString(keyText(hotkey.keyCode)));
    // The whole result is empty then, modifiers included, so a key without a name can't turn into
    // a shortcut of modifiers alone.
    if (key.count() != 1 || key[0].key() == Qt::Key_unknown)
        return QKeyCombination();
    Qt::KeyboardModifiers modifiers;
    if (hotkey.modifiers & HotkeySpec::kControl)
        modifiers |= Qt::ControlModifier;
    if (hotkey.modifiers & HotkeySpec::kOption)
        modifiers |= Qt::AltModifier;
    if (hotkey.modifiers & HotkeySpec::kShift)
        modifiers |= Qt::ShiftModifier;
    if (hotkey.modifiers & HotkeySpec::kCommand)
        modifiers |= Qt::MetaModifier;
    return QKeyCombination(modifiers, key[0].key());
}

namespace {

// The own actions this menu carries out; Qt's text fields do the editing ones.
constexpr OwnAction kActions[] = {OwnAction::close, OwnAction::minimize, OwnAction::hide,
                                  OwnAction::quit, OwnAction::pasteAsPlainText};

// The action whose keys match exactly: with one more modifier held, such as Shift on Ctrl+W, that
// entry no longer matches.
std::optional<OwnAction> shortcutOf(const QKeyEvent &event)
{
    // Named once: every key press of the application comes here.
    static const std::vector<std::pair<QKeyCombination, OwnAction>> kKeys = [] {
        std::vector<std::pair<QKeyCombination, OwnAction>> keys;
        for (const OwnAction action : kActions)
            keys.emplace_back(keyCombinationOf(ownShortcutKeys(action)), action);
        return keys;
    }();
    const QKeyCombination combination = keyCombinationOf(event);
    for (const auto &[keys, action] : kKeys) {
        if (keys == combination)
            return action;
    }
    return std::nullopt;
}

// Windows the window manager shows for us: our windows and panels, not the menus, tooltips and
// the companion's overlays, which live outside it.
bool isManagedWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    // Compared by equality because Qt's window types share bits: a popup or tooltip also carries
    // the bit of Qt::Window and would pass a flag test.
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
           !window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

// Returns whether `target` took the text. A read-only field or any other widget gives false, and
// the key press then goes on to it.
bool pastePlainText(QWidget *target)
{
    const QString text = QGuiApplication::clipboard()->text();
    if (auto *line = qobject_cast<QLineEdit *>(target); line && !line->isReadOnly()) {
        line->insert(text);
        return true;
    }
    if (auto *edit = qobject_cast<QTextEdit *>(target); edit && !edit->isReadOnly()) {
        edit->insertPlainText(text);
        return true;
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(target); edit && !edit->isReadOnly()) {
        edit->insertPlainText(text);
        return true;
    }
    return false;
}

class ShortcutFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // An application filter sees events for every object, and Qt delivers a key press to the
        // native window object before the widget. Only the widget's turn counts.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const std::optional<OwnAction> shortcut = shortcutOf(*static_cast<QKeyEvent *>(event));
        if (!shortcut)
            return false;
        QWidget *window = widget->window();
        switch (*shortcut) {
        case OwnAction::close:
            // A popup or overlay is left open and gets the key itself.
            if (!isManagedWindow(window))
                return false;
            window->close();
            return true;
        case OwnAction::minimize:
            // Narrower than isManagedWindow(): a Qt::Tool panel can be closed and hidden but not
            // minimized.
            if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)
                return false;
            window->showMinimized();
            return true;
        case OwnAction::hide:
            for (QWidget *topLevel : QApplication::topLevelWidgets()) {
                if (topLevel->isVisible() && isManagedWindow(topLevel))
                    topLevel->hide();
            }
            return true;
        case OwnAction::quit:
            QCoreApplication::quit();
            return true;
        case OwnAction::pasteAsPlainText:
            return pastePlainText(widget);
        // Not reached while the cases cover all of kActions; an action added there needs its own
        // case here.
        default:
            return false;
        }
    }
};

// The installed filter; the application owns it, so it goes with the application.
QPointer<ShortcutFilter> &installedFilter()
{
    // Turns null by itself when the filter is deleted, by remove() or with the application, which
    // lets install() make a new one.
    static QPointer<ShortcutFilter> filter;
    return filter;
}

} // namespace

void MainMenu::install()
{
    if (installedFilter() || !qApp)
        return;
    installedFilter() = new ShortcutFilter(qApp);
    qApp->installEventFilter(installedFilter());
}

void MainMenu::remove()
{
    // Deleting the filter also takes it off the application's list.
    delete installedFilter().data();
}

} // namespace ondrix
