#include "OndrixApp/Windows/Automations/AutomationLongEntry.h"

#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Automations/AutomationNoteRow.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace ondrix {

bool fitsEntryField(std::string_view value, bool multiline)
{
    return multiline ? largetext::isEditable(value) : largetext::isEditableLine(value);
}

QString entryBeginning(std::string_view value, bool multiline)
{
    if (!multiline)
        return windowtext::shownLine(value);
    const std::string_view head = largetext::head(value, largetext::kMostShownBytes);
    return QString::fromUtf8(head.data(), qsizetype(head.size())) + QChar(0x2026);
}

QWidget *longEntryNote(const QString &text, const QString &copyName,
                       std::function<std::string()> whole, QWidget *parent)
{
    QLabel *note = windowtext::fixedLabel(text, windowtext::font(11), parent);
    auto *copy = new QPushButton(Symbol::icon(QStringLiteral("doc.on.doc")),
                                 QStringLiteral("Copy all"), parent);
    copy->setObjectName(copyName);
    copy->setAutoDefault(false);
    copy->setFont(windowtext::font(11));
    QObject::connect(copy, &QPushButton::clicked, copy, [whole = std::move(whole)] {
        QGuiApplication::clipboard()->setText(QString::fromStdString(whole()));
    });
    return automationNoteRow(note, parent, copy);
}

} // namespace ondrix
