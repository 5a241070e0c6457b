#include "OndrixApp/Diagnostics/ClipboardCare.h"

#include "Platform/X11/X11ClipboardOwnership.h"
#include "Platform/X11/X11ClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ondrix {

ClipboardCare ClipboardCare::desktop()
{
    return {std::make_shared<X11ClipboardOwnership>(), std::make_shared<X11ClipboardReader>()};
}

BorrowedClipboard borrowClipboard(const ClipboardCare &care, std::stop_token stop)
{
    const std::optional<ClipboardOwnership::Owners> owners = care.ownership->owners();
    if (!owners)
        return {"the clipboard could not be reached to see whether it holds something", {}};
    if (!owners->clipboard)
        return {};
    if (!owners->manager)
        return {"the clipboard holds something, and no clipboard manager runs that would keep it "
                "once Ondrix quits",
                {}};
    const ClipboardRead read = care.reader->read(ClipboardReadLimits{}, stop);
    if (!read.complete)
        return {"the clipboard holds something Ondrix could not read whole to put back (it keeps "
                "text, HTML, PNG pictures and file lists, 4 MiB at most, read within a second)",
                {}};
    // Owned, yet nothing to read: its owner does not say what it holds.
    if (read.contents.empty())
        return {"the clipboard's owner does not say what it holds, so it could not be put back",
                {}};
    return {std::nullopt, read.contents};
}

void giveBackClipboard(const BorrowedClipboard &borrowed, const QMimeData *ours)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (borrowed.held.empty()) {
        // Asked only of this program's clipboard, which answers without asking any other
        // program; once another program owns it, what this program put there is gone.
        if (ours && clipboard->mimeData(QClipboard::Clipboard) == ours)
            clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : borrowed.held.formats) {
        if (format == ClipboardContents::kPlainText)
            data->setText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        else
            data->setData(QString::fromStdString(format),
                          QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

void emptyClipboardOf(const QString &text)
{
    // Only this program's own clipboard is read: it answers without asking another program.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard() && clipboard->text() == text)
        clipboard->clear(QClipboard::Clipboard);
}

} // namespace ondrix
