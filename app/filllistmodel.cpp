/*
 * Serves a flat list of entry objects to Qt's views. Reset is the one place where the rows change:
 * it fills a vector with entries parented to the model, and the data and lookup methods read that
 * same vector. Entries are looked up by pointer, targets by the store's own comparison.
 */
#include "app/filllistmodel.h"

#include "app/fillstore.h"

#include <algorithm>

namespace vintrell::app {

FillListModel::FillListModel(QObject *parent) : QAbstractListModel(parent)
{
}

int FillListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent must give 0 or a view could take the list for a
    // tree.
    return parent.isValid() ? 0 : count();
}

QVariant FillListModel::data(const QModelIndex &index, int role) const
{
    // Refuses an index of another model, out of range or with a parent, so the row passed to At
    // below exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    FillItemViewModel *item = At(index.row());
    switch (role) {
    case FillRole:
        return QVariant::fromValue(static_cast<QObject *>(item));
    case Qt::DisplayRole:
    case NameRole:
        return item->name();
    case DescriptionRole:
        return item->description();
    default:
        return {};
    }
}

QHash<int, QByteArray> FillListModel::roleNames() const
{
    return {{FillRole, "fill"}, {NameRole, "name"}, {DescriptionRole, "description"}};
}

int FillListModel::indexOf(QObject *item) const
{
    const auto found = std::find(m_items.begin(), m_items.end(), item);
    return found == m_items.end() ? -1 : int(found - m_items.begin());
}

bool FillListModel::Contains(const FillItemViewModel *item) const
{
    return item && std::find(m_items.begin(), m_items.end(), item) != m_items.end();
}

FillItemViewModel *FillListModel::FirstSame(const sql::SqlTarget &target) const
{
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const FillItemViewModel *item) {
        return FillStore::Same(item->Saved().Target(), target);
    });
    return found == m_items.end() ? nullptr : *found;
}

void FillListModel::Reset(const QList<SavedFill> &fills, const Describe &describe)
{
    // Taken before the rows go, so that replacing three fills by three others resets the model but
    // leaves countChanged silent.
    const int before = count();
    beginResetModel();
    for (FillItemViewModel *item : m_items)
        item->deleteLater();
    m_items.clear();
    m_items.reserve(std::size_t(fills.size()));
    // The model is the parent of each entry, so entries still in the list are deleted along with
    // it.
    for (const SavedFill &fill : fills)
        m_items.push_back(new FillItemViewModel(fill, describe(fill.Target()), this));
    endResetModel();
    if (count() != before)
        emit countChanged();
}

} // namespace vintrell::app
