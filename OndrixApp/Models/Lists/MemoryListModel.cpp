#include "OndrixApp/Models/Lists/MemoryListModel.h"

#include "OndrixApp/Models/AppModel.h"

namespace ondrix {

MemoryListModel::MemoryListModel(AppModel &app, QObject *parent)
    : QAbstractListModel(parent), m_app(app)
{
    // The model replaces the whole list at once (every command ends with a full read), so the
    // rows are read again as a whole.
    connect(&app, &AppModel::memoryChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int MemoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_app.memory().size());
}

QVariant MemoryListModel::data(const QModelIndex &index, int role) const
{
    const std::optional<MemoryItem> fact = index.isValid() ? item(index.row()) : std::nullopt;
    if (!fact)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(fact->fact);
    case IdRole:
        return QString::fromStdString(fact->id.string());
    default:
        return {};
    }
}

QHash<int, QByteArray> MemoryListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "factID");
    return names;
}

std::optional<MemoryItem> MemoryListModel::item(int row) const
{
    const std::vector<MemoryItem> &facts = m_app.memory();
    if (row < 0 || size_t(row) >= facts.size())
        return std::nullopt;
    return facts[size_t(row)];
}

} // namespace ondrix
