#include "OndrixApp/Windows/Automations/AutomationNoteRow.h"

#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QHBoxLayout>

namespace ondrix {

QWidget *automationNoteRow(QLabel *text, QWidget *parent, QWidget *trailing)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(symbolLabel(QStringLiteral("info.circle"),
                                row->palette().color(QPalette::PlaceholderText), 14, row),
                    0, Qt::AlignTop);
    windowtext::setSecondary(*text);
    line->addWidget(text, 1);
    if (trailing != nullptr)
        line->addWidget(trailing, 0, Qt::AlignTop);
    return row;
}

} // namespace ondrix
