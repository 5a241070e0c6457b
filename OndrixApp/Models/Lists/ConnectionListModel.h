#pragma once
// The user's connected app accounts as a list for views: one row per account of
// IntegrationAccounts::accounts(), in their order. It keeps no copy: every read goes to the
// accounts, and each change of them resets the list.
// GUI thread only.

#include "OndrixCore/Integrations/ComposioConnectedAccount.h"

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <string_view>

namespace ondrix {

class IntegrationAccounts;

class ConnectionListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The account's toolkit slug as the service gave it (QString).
        SlugRole = Qt::UserRole + 1,
        // The account's id (QString).
        IdRole,
    };

    // `accounts` must outlive this object.
    explicit ConnectionListModel(IntegrationAccounts &accounts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the slug in title case ("googlecalendar" → "Googlecalendar");
    // SlugRole and IdRole as above.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The account of `row`; none outside the list.
    std::optional<ComposioConnectedAccount> account(int row) const;

    // `slug` with the first letter of each word upper case and the rest lower case, by the
    // Unicode rules of word breaks and title case.
    static QString titleCased(std::string_view slug);

private:
    IntegrationAccounts &m_accounts;
};

} // namespace ondrix
