#pragma once
// The remembered facts as a list for views: one row per fact of MemoryFacts::facts(), newest
// first, in their order. It keeps no copy: every read goes to the facts, and each change they
// publish resets the list. GUI thread only.

#include "OndrixCore/Agent/MemoryItem.h"

#include <QAbstractListModel>
#include <optional>

namespace ondrix {

class MemoryFacts;

class MemoryListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The fact's id in its text form (QString).
        IdRole = Qt::UserRole + 1,
    };

    // `facts` must outlive this object.
    explicit MemoryListModel(MemoryFacts &facts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole and Qt::ToolTipRole: the fact as stored; IdRole: its id.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The fact of `row`; none outside the list.
    std::optional<MemoryItem> item(int row) const;

private:
    MemoryFacts &m_facts;
};

} // namespace ondrix
