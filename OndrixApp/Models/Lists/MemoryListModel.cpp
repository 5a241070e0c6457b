/*
 * Presents the facts held by MemoryFacts through Qt's list model interface, with no rows of its
 * own. A factsChanged signal becomes a model reset, after which views ask for the row count and
 * data again and get what MemoryFacts holds at that moment.
 */
#include "OndrixApp/Models/Lists/MemoryListModel.h"

#include "OndrixApp/Models/MemoryFacts.h"

namespace ondrix {

MemoryListModel::MemoryListModel(MemoryFacts &facts, QObject *parent)
    : QAbstractListModel(parent), m_facts(facts)
{
    // The model replaces the whole list at once (every command ends with a full read), so the
    // rows are read again as a whole.
    connect(&facts, &MemoryFacts::factsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int MemoryListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_facts.facts().size());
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
    const std::vector<MemoryItem> &facts = m_facts.facts();
    // The sign is tested first, because -1 cast to size_t becomes a huge number.
    if (row < 0 || size_t(row) >= facts.size())
        return std::nullopt;
    return facts[size_t(row)];
}

} // namespace ondrix
