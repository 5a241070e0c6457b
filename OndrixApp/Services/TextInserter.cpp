#include "OndrixApp/Services/TextInserter.h"

#include "OndrixApp/Services/SharedDesktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <memory>

namespace ondrix {
namespace {

// A copy of what the clipboard holds now: the data of every format it offers; formats whose
// data cannot be read are left out. Null when there is nothing to put back.
std::unique_ptr<QMimeData> copyOfClipboard(QClipboard &clipboard)
{
    const QMimeData *current = clipboard.mimeData(QClipboard::Clipboard);
    if (!current)
        return nullptr;
    auto copy = std::make_unique<QMimeData>();
    bool any = false;
    for (const QString &format : current->formats()) {
        const QByteArray data = current->data(format);
        if (data.isEmpty())
            continue;
        copy->setData(format, data);
        any = true;
    }
    return any ? std::move(copy) : nullptr;
}

} // namespace

bool TextInserter::insert(const QString &text, bool restoreClipboard)
{
    return insert(text, restoreClipboard, *sharedDesktop());
}

bool TextInserter::insert(const QString &text, bool restoreClipboard, InputSynthesizer &input)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    std::unique_ptr<QMimeData> previous = restoreClipboard ? copyOfClipboard(*clipboard) : nullptr;
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);

    if (!input.canControl())
        return false;
    input.post(InputEvent::key(true, kPasteKeyCode, EventFlags::command));
    input.post(InputEvent::key(false, kPasteKeyCode, EventFlags::command));

    if (previous) {
        // Shared so that a restore that never runs (the application quits first) still frees it.
        auto pending = std::make_shared<std::unique_ptr<QMimeData>>(std::move(previous));
        QTimer::singleShot(kRestoreDelayMilliseconds, Qt::PreciseTimer, clipboard,
                           [clipboard, pending] {
                               clipboard->clear(QClipboard::Clipboard);
                               clipboard->setMimeData(pending->release(), QClipboard::Clipboard);
                           });
    }
    return true;
}

} // namespace ondrix
