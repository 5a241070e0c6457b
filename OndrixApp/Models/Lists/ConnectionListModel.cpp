#include "OndrixApp/Models/Lists/ConnectionListModel.h"

#include "OndrixApp/Models/IntegrationAccounts.h"

#include <string>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ondrix {

ConnectionListModel::ConnectionListModel(IntegrationAccounts &accounts, QObject *parent)
    : QAbstractListModel(parent), m_accounts(accounts)
{
    // The model replaces the whole list at once (every reload is a full read), so the rows are
    // read again as a whole.
    connect(&accounts, &IntegrationAccounts::accountsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int ConnectionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_accounts.accounts().size());
}

QVariant ConnectionListModel::data(const QModelIndex &index, int role) const
{
    const std::optional<ComposioConnectedAccount> row =
        index.isValid() ? account(index.row()) : std::nullopt;
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return titleCased(row->toolkitSlug);
    case SlugRole:
        return QString::fromStdString(row->toolkitSlug);
    case IdRole:
        return QString::fromStdString(row->id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SlugRole, "toolkitSlug");
    names.insert(IdRole, "accountID");
    return names;
}

std::optional<ComposioConnectedAccount> ConnectionListModel::account(int row) const
{
    const std::vector<ComposioConnectedAccount> &accounts = m_accounts.accounts();
    if (row < 0 || size_t(row) >= accounts.size())
        return std::nullopt;
    return accounts[size_t(row)];
}

QString ConnectionListModel::titleCased(std::string_view slug)
{
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(slug.data(), int32_t(slug.size())));
    // No break iterator given: ICU breaks at words and lower-cases all but their first letters.
    text.toTitle(nullptr, icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return QString::fromStdString(result);
}

} // namespace ondrix
