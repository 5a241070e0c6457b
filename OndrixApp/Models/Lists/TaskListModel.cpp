/*
 * Serves task records to views from m_rows, a list of shared record pointers that stays as it was
 * until reload runs on tasksChanged. The reload compares that list with the application model's by
 * id and either resets the rows or removes, inserts and replaces them one at a time. Null records
 * are dropped on the way in, so the other methods use a row's record without checking it.
 */
#include "OndrixApp/Models/Lists/TaskListModel.h"

#include "OndrixApp/Models/AppModel.h"

#include <algorithm>
#include <set>

namespace ondrix {

namespace {

// A repeated id collapses in the set, so a set smaller than its list tells reload that the ids are
// not unique.
std::set<UUID> idsOf(const std::vector<TaskSnapshot> &records)
{
    std::set<UUID> ids;
    for (const TaskSnapshot &record : records)
        ids.insert(record->id);
    return ids;
}

// The ids of `records` that `kept` holds, in order.
std::vector<UUID> survivors(const std::vector<TaskSnapshot> &records, const std::set<UUID> &kept)
{
    std::vector<UUID> ids;
    for (const TaskSnapshot &record : records) {
        if (kept.contains(record->id))
            ids.push_back(record->id);
    }
    return ids;
}

} // namespace

TaskListModel::TaskListModel(AppModel &app, QObject *parent)
    : QAbstractListModel(parent), m_app(app)
{
    // No view can be attached yet, so the rows are filled without begin and end calls.
    for (const TaskSnapshot &record : app.tasks()) {
        if (record)
            m_rows.push_back(record);
    }
    connect(&app, &AppModel::tasksChanged, this, &TaskListModel::reload);
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    const TaskSnapshot record = index.isValid() ? task(index.row()) : nullptr;
    if (!record)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(record->title);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(record->title) + QStringLiteral(", ") +
               QString::fromStdString(record->activity());
    case IdRole:
        return QString::fromStdString(record->id.string());
    case StatusRole:
        return int(record->status);
    case FinishedRole:
        return isFinished(record->status);
    case ActivityRole:
        return QString::fromStdString(record->activity());
    case CreatedAtRole:
        return record->createdAt.secondsSince1970;
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "taskID");
    names.insert(StatusRole, "status");
    names.insert(FinishedRole, "finished");
    names.insert(ActivityRole, "activity");
    names.insert(CreatedAtRole, "createdAt");
    return names;
}

TaskSnapshot TaskListModel::task(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    return m_rows[size_t(row)];
}

int TaskListModel::rowOf(const UUID &id) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [&](const TaskSnapshot &record) { return record->id == id; });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void TaskListModel::reload()
{
    std::vector<TaskSnapshot> fresh;
    for (const TaskSnapshot &record : m_app.tasks()) {
        if (record)
            fresh.push_back(record);
    }

    const std::set<UUID> oldIDs = idsOf(m_rows);
    const std::set<UUID> newIDs = idsOf(fresh);
    // The manager lists tasks in the reverse order of their making, so the tasks on both sides
    // keep their order; should they not, nothing finer than a reset describes the change.
    if (survivors(m_rows, newIDs) != survivors(fresh, oldIDs) || oldIDs.size() != m_rows.size() ||
        newIDs.size() != fresh.size()) {
        // Rows B, A against a fresh A, B give different survivor lists and end here. So does a
        // repeated id, because the steps below match rows by id alone.
        beginResetModel();
        m_rows = std::move(fresh);
        endResetModel();
        return;
    }

    // Rows of tasks that went, from the bottom up so the rows above keep their numbers.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (newIDs.contains(m_rows[size_t(row)]->id))
            continue;
        // Views must hear of the removal before the row goes and again after, so the erase stands
        // between the two calls.
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }

    // The rows left are the survivors in their common order; each new task goes where it stands.
    for (size_t row = 0; row < fresh.size(); ++row) {
        // What is left of m_rows is a subsequence of `fresh`, so a different id at this row, or no
        // row at all, means a new task. From E, C, B, A to D, C, B: A and E are removed, leaving
        // C, B; D goes in at row 0, and C and B then match at rows 1 and 2.
        if (row < m_rows.size() && m_rows[row]->id == fresh[row]->id) {
            // Compares the shared pointers, not the records' contents: a new record object counts
            // as a change even when its fields are equal.
            if (m_rows[row] != fresh[row]) {
                // Replaced before the signal, since views may read the row while handling it.
                m_rows[row] = fresh[row];
                const QModelIndex changed = index(int(row));
                emit dataChanged(changed, changed);
            }
            continue;
        }
        beginInsertRows(QModelIndex(), int(row), int(row));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(row), fresh[row]);
        endInsertRows();
    }
}

} // namespace ondrix
