// The paste check of the self-test: a key pasted with Ctrl+V into a secure field of the ask
// panel, the way a person pastes one into the settings.

#include "OndrixApp/Diagnostics/SelfTest.h"
#include "OndrixApp/Diagnostics/SelfTestBox.h"
#include "OndrixApp/Diagnostics/SelfTestField.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Views/Chat/AskPanel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QWindow>
#include <chrono>

namespace ondrix {

namespace {

using namespace std::chrono_literals;

// Where the panel stands, in the global frame (y up from the primary screen's bottom).
const Rect kPanelFrame{200, 200, 360, 80};

// Clipboard managers that honour this hint keep the text out of their history: the key is a
// fake one, but it is shaped like a real one and should not linger anywhere.
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

// What was put there, for as long as the clipboard keeps it.
QPointer<QMimeData> putOnClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(kSecretHint, QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    return data;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QCoro::Task<SelfTest::Paste> SelfTest::pasteIntoSecureField(QString text,
                                                            BorrowedClipboard borrowed)
{
    // Each wait is a named task before it is awaited: GCC destroys the temporaries of a co_await
    // expression twice.
    SelfTestBox box;
    AskPanel panel;
    // The panel's minimum size is for people resizing it; the check asks for a smaller frame.
    panel.setMinimumSize(0, 0);
    panel.setGeometry(qtRectFromGlobal(kPanelFrame));
    panel.setContentView(new SelfTestField(box));
    panel.present(true);
    {
        QCoro::Task<> waiting = QCoro::sleepFor(400ms);
        co_await waiting;
    }

    QLineEdit *field = findTextField(panel.contentView());
    if (!field) {
        panel.hide();
        co_return Paste{QString(), QStringLiteral("no field")};
    }
    field->setFocus(Qt::OtherFocusReason);
    {
        QCoro::Task<> waiting = QCoro::sleepFor(150ms);
        co_await waiting;
    }

    const QPointer<QMimeData> put = putOnClipboard(text);
    QWidget *responder = panel.focusWidget() ? panel.focusWidget() : &panel;
    QString detail = QStringLiteral("active=") +
                     flag(QGuiApplication::applicationState() == Qt::ApplicationActive) +
                     QStringLiteral(" key=") + flag(panel.isActiveWindow()) +
                     QStringLiteral(" fr=") +
                     QString::fromLatin1(responder->metaObject()->className());

    // Key code 9 with the Command flag: V with Ctrl here. Sent to the panel's window, the events
    // pass the application's filters (the shortcuts among them) and reach its focus widget, as
    // the window system's would.
    if (QWindow *window = panel.windowHandle()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        detail += QStringLiteral(" sentViaNSApp");
    }
    {
        QCoro::Task<> waiting = QCoro::sleepFor(300ms);
        co_await waiting;
    }

    // Taking the focus away ends the editing, which commits what the field holds.
    if (QWidget *focused = panel.focusWidget())
        focused->clearFocus();
    {
        QCoro::Task<> waiting = QCoro::sleepFor(100ms);
        co_await waiting;
    }

    const QString value = box.value();
    panel.hide();
    giveBackClipboard(borrowed, put);
    co_return Paste{value, detail};
}

QLineEdit *SelfTest::findTextField(QWidget *view)
{
    if (!view)
        return nullptr;
    if (auto *field = qobject_cast<QLineEdit *>(view); field && !field->isReadOnly())
        return field;
    for (QObject *child : view->children()) {
        if (QLineEdit *found = findTextField(qobject_cast<QWidget *>(child)))
            return found;
    }
    return nullptr;
}

} // namespace ondrix
