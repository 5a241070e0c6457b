#pragma once
// The background tasks as a list for views: one row per record of AppModel::tasks(), newest
// first, in the model's order. It follows every change the application model publishes with the
// finest update that describes it: rows of tasks that went are removed, rows of new tasks are
// inserted where they stand, and a task whose record changed (a streaming task changes with every
// event) only announces its row's data, so a view keeps its selection and scroll position while
// tasks run. Only when the survivors came back in another order is the list reset. GUI thread
// only.

#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"

#include <QAbstractListModel>
#include <vector>

namespace ondrix {

class AppModel;

class TaskListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The task's id in its text form (QString).
        IdRole = Qt::UserRole + 1,
        // The task's TaskStatus as an int.
        StatusRole,
        // Whether the task is finished (bool).
        FinishedRole,
        // The record's one-line activity (QString).
        ActivityRole,
        // When the task was made, in seconds since 1970 (double).
        CreatedAtRole,
    };

    // `app` must outlive this object.
    explicit TaskListModel(AppModel &app, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the title; Qt::ToolTipRole: the title; Qt::AccessibleTextRole: the title
    // and the activity; and the roles above. Titles and activities are outside text, shown plain.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The record of `row`; null outside the list.
    TaskSnapshot task(int row) const;
    // The row of the task with this id; -1 when it is not listed.
    int rowOf(const UUID &id) const;

private:
    // Brings the rows in line with the application model's tasks.
    void reload();

    AppModel &m_app;
    // The records as last announced to views. Views read the rows between the begin and end
    // calls of an update, so the list cannot simply be the application model's.
    std::vector<TaskSnapshot> m_rows;
};

} // namespace ondrix
