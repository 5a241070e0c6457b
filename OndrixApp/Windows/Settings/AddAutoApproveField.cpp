/*
 * Turns typed text into a tool slug and adds it to the auto-approved set in the settings; it keeps
 * no list of its own, so whoever shows the set must follow the settings.
 */
#include "OndrixApp/Windows/Settings/AddAutoApproveField.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixCore/Foundation/Text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace ondrix {

AddAutoApproveField::AddAutoApproveField(AppModel &app, QWidget *parent)
    : QWidget(parent), m_app(app)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("slugField"));
    m_field->setPlaceholderText(QStringLiteral("Tool slug, e.g. GMAIL_CREATE_EMAIL_DRAFT"));
    m_field->setAccessibleName(QStringLiteral("Tool slug"));
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    m_addButton = new QPushButton(QStringLiteral("Add"), this);
    m_addButton->setObjectName(QStringLiteral("addSlugButton"));
    // Return in the field ends the edit and nothing more: no default button takes it.
    m_addButton->setAutoDefault(false);
    row->addWidget(m_addButton, 0, Qt::AlignVCenter);
    connect(m_addButton, &QPushButton::clicked, this, &AddAutoApproveField::add);
}

std::string AddAutoApproveField::slug(const QString &typed)
{
    // Trimming comes first, so " gmail_send\t" becomes "GMAIL_SEND" and a field of blanks becomes
    // the empty string that add() turns away.
    return uppercased(trimmingSpacesAndTabs(typed.toStdString()));
}

void AddAutoApproveField::add()
{
    const std::string added = slug(m_field->text());
    if (added.empty())
        return;
    // The tools are a set, so adding a slug that is already there changes nothing; the field is
    // emptied all the same.
    m_app.updateSettings(
        [added](AppSettings &settings) { settings.autoApproveTools.insert(added); });
    m_field->clear();
}

} // namespace ondrix
