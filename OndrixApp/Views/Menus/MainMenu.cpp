#include "OndrixApp/Views/Menus/MainMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace ondrix {

QKeyCombination keyCombinationOf(const QKeyEvent &event)
{
    return QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
}

namespace {

enum class Shortcut { none, close, minimize, hide, quit, pasteAsPlainText };

Shortcut shortcutOf(const QKeyEvent &event)
{
    const QKeyCombination combination = keyCombinationOf(event);
    static const struct
    {
        QKeyCombination keys;
        Shortcut shortcut;
    } kTable[] = {
        {Qt::CTRL | Qt::Key_W, Shortcut::close},
        {Qt::CTRL | Qt::Key_M, Shortcut::minimize},
        {Qt::CTRL | Qt::Key_H, Shortcut::hide},
        {Qt::CTRL | Qt::Key_Q, Shortcut::quit},
        {Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_V, Shortcut::pasteAsPlainText},
    };
    for (const auto &entry : kTable) {
        if (entry.keys == combination)
            return entry.shortcut;
    }
    return Shortcut::none;
}

// Windows the window manager shows for us: our windows and panels, not the menus, tooltips and
// the companion's overlays, which live outside it.
bool isManagedWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
           !window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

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
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const Shortcut shortcut = shortcutOf(*static_cast<QKeyEvent *>(event));
        QWidget *window = widget->window();
        switch (shortcut) {
        case Shortcut::none:
            return false;
        case Shortcut::close:
            if (!isManagedWindow(window))
                return false;
            window->close();
            return true;
        case Shortcut::minimize:
            if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)
                return false;
            window->showMinimized();
            return true;
        case Shortcut::hide:
            for (QWidget *topLevel : QApplication::topLevelWidgets()) {
                if (topLevel->isVisible() && isManagedWindow(topLevel))
                    topLevel->hide();
            }
            return true;
        case Shortcut::quit:
            QCoreApplication::quit();
            return true;
        case Shortcut::pasteAsPlainText:
            return pastePlainText(widget);
        }
        return false;
    }
};

// The installed filter; the application owns it, so it goes with the application.
QPointer<ShortcutFilter> &installedFilter()
{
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
