/*
 * Makes a horizontal frame that its parent owns; the foreground role is set only for a plain line,
 * which draws with it.
 */
#include "OndrixApp/Windows/Kit/Divider.h"

namespace ondrix {

QFrame *makeDivider(QWidget *parent, QFrame::Shadow shadow)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(shadow);
    if (shadow == QFrame::Plain)
        line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace ondrix
