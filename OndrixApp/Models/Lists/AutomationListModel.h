#pragma once
// The saved automations as a list for views: one row per automation of
// AppModel::automations(), in stored order. It keeps no copy: every read goes to the application
// model, and each list the model publishes resets the rows. GUI thread only.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Foundation/UUID.h"

#include <QAbstractListModel>
#include <QString>
#include <optional>

namespace ondrix {

class AppModel;

class AutomationListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The automation's id in its text form (QString).
        IdRole = Qt::UserRole + 1,
        // The symbol name of its icon, as stored (QString).
        IconRole,
        // Its one-line description (QString).
        SummaryRole,
        // When it runs by itself (QString, see scheduleText); empty without a schedule.
        ScheduleRole,
    };

    // `app` must outlive this object.
    explicit AutomationListModel(AppModel &app, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the name; Qt::ToolTipRole and SummaryRole: the summary; IdRole, IconRole,
    // ScheduleRole as named.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The automation of `row`; none outside the list.
    std::optional<Automation> item(int row) const;
    // The row of the first automation with `id`; -1 when the list holds none.
    int rowOf(const UUID &id) const;

    // The schedule line of an automation's row: the schedule's text, followed by " · paused"
    // when the automation is disabled; empty without a schedule, enabled or not.
    static QString scheduleText(const Automation &automation);

private:
    AppModel &m_app;
};

} // namespace ondrix
