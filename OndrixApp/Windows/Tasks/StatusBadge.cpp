/*
 * Maps a task status to a symbol, a colour and a spoken name through static functions that need no
 * widget. The widget itself keeps its status and size, and draw() derives the pixmap and the
 * accessible name from them: at construction, when the status changes and when the palette does.
 */
#include "OndrixApp/Windows/Tasks/StatusBadge.h"

#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Symbol.h"

#include <QEvent>

namespace ondrix {

StatusBadge::StatusBadge(TaskStatus status, int size, QWidget *parent)
    : QLabel(parent), m_status(status), m_size(size)
{
    setFixedSize(size, size);
    setAlignment(Qt::AlignCenter);
    draw();
}

void StatusBadge::setStatus(TaskStatus status)
{
    // An equal status costs no redraw, so a caller can pass the status along with every update.
    if (status == m_status)
        return;
    m_status = status;
    draw();
}

QString StatusBadge::symbolName(TaskStatus status)
{
    switch (status) {
    case TaskStatus::queued:
        return QStringLiteral("clock");
    case TaskStatus::running:
        return QStringLiteral("circle.dotted");
    case TaskStatus::waitingForApproval:
        return QStringLiteral("hand.raised.fill");
    case TaskStatus::succeeded:
        return QStringLiteral("checkmark.circle.fill");
    case TaskStatus::failed:
        return QStringLiteral("exclamationmark.triangle.fill");
    case TaskStatus::cancelled:
        return QStringLiteral("xmark.circle");
    }
    // Reached by a value outside the enumerators; with no default label, a compiler can warn of a
    // status left out above.
    return QStringLiteral("clock");
}

QColor StatusBadge::colour(TaskStatus status, const QPalette &palette)
{
    switch (status) {
    case TaskStatus::running:
        return panelstyle::accent(palette);
    case TaskStatus::waitingForApproval:
    case TaskStatus::failed:
        return panelstyle::orange();
    case TaskStatus::succeeded:
        return panelstyle::green();
    case TaskStatus::queued:
    case TaskStatus::cancelled:
        break;
    }
    return panelstyle::secondary(palette);
}

QIcon StatusBadge::icon(TaskStatus status, const QPalette &palette)
{
    return Symbol::icon(symbolName(status), colour(status, palette));
}

QString StatusBadge::spokenName(TaskStatus status)
{
    switch (status) {
    case TaskStatus::queued:
        return QStringLiteral("Queued");
    case TaskStatus::running:
        return QStringLiteral("Running");
    case TaskStatus::waitingForApproval:
        return QStringLiteral("Waiting for approval");
    case TaskStatus::succeeded:
        return QStringLiteral("Succeeded");
    case TaskStatus::failed:
        return QStringLiteral("Failed");
    case TaskStatus::cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

void StatusBadge::changeEvent(QEvent *event)
{
    // The drawn pixmap has its tint baked in, and the accent and secondary colours come from the
    // palette, so a new palette needs a new pixmap.
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        draw();
}

void StatusBadge::draw()
{
    // Asked for at the screen's pixel ratio to stay sharp: a badge of size 13 at ratio 2 gets a
    // pixmap of up to 26 pixels a side.
    setPixmap(icon(m_status, palette()).pixmap(QSize(m_size, m_size), devicePixelRatioF()));
    setAccessibleName(spokenName(m_status));
}

} // namespace ondrix
