/*
 * Shows the app model's automations as a flat Qt list. It keeps no rows of its own: rowCount(),
 * data() and the lookups read m_app each time, and automationsChanged resets the model so that
 * views ask for everything again. A row number therefore holds only until the next change, while
 * rowOf() finds the current row of an id.
 */
#include "OndrixApp/Models/Lists/AutomationListModel.h"

#include "OndrixApp/Models/AppModel.h"

namespace ondrix {

AutomationListModel::AutomationListModel(AppModel &app, QObject *parent)
    : QAbstractListModel(parent), m_app(app)
{
    // The store hands over the whole list after every change, so the rows are read again as a
    // whole.
    connect(&app, &AppModel::automationsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int AutomationListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_app.automations().size());
}

QVariant AutomationListModel::data(const QModelIndex &index, int role) const
{
    const std::vector<Automation> &automations = m_app.automations();
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= automations.size())
        return {};
    const Automation &automation = automations[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(automation.name);
    case Qt::ToolTipRole:
    case SummaryRole:
        return QString::fromStdString(automation.summary);
    case IdRole:
        return QString::fromStdString(automation.id.string());
    case IconRole:
        return QString::fromStdString(automation.icon);
    case ScheduleRole:
        return scheduleText(automation);
    default:
        return {};
    }
}

QHash<int, QByteArray> AutomationListModel::roleNames() const
{
    // Starting from the inherited names keeps Qt's own roles, such as display, available by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "automationID");
    names.insert(IconRole, "icon");
    names.insert(SummaryRole, "summary");
    names.insert(ScheduleRole, "schedule");
    return names;
}

std::optional<Automation> AutomationListModel::item(int row) const
{
    const std::vector<Automation> &automations = m_app.automations();
    if (row < 0 || size_t(row) >= automations.size())
        return std::nullopt;
    // Hands out a copy, which outlasts the next change of the list.
    return automations[size_t(row)];
}

int AutomationListModel::rowOf(const UUID &id) const
{
    const std::vector<Automation> &automations = m_app.automations();
    for (size_t row = 0; row < automations.size(); ++row) {
        if (automations[row].id == id)
            return int(row);
    }
    return -1;
}

QString AutomationListModel::scheduleText(const Automation &automation)
{
    // Without a schedule the text stays empty, even for a disabled automation.
    if (!automation.schedule)
        return {};
    QString text = QString::fromStdString(automation.schedule->displayString());
    // A disabled automation keeps its schedule text and gains the mark after it.
    if (!automation.isEnabled)
        text += QStringLiteral(" \u00b7 paused");
    return text;
}

} // namespace ondrix
