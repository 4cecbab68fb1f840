/*
 * Keeps a flat list of row objects for views and a proxy that narrows it by name. New rows come in
 * whole through `setItems`, which resets the list model. The proxy reads names through `NameRole`
 * and row objects through `ItemRole`, so its source must answer both. `setFilter` turns the typed
 * text into one needle, which `Shows` and `filterAcceptsRow` share, so both give the same answer
 * for a name.
 */
#include "app/editor/filllistmodels.h"

#include "core/textutil.h"

#include <utility>

namespace vintrell::app {

FillRowListModel::FillRowListModel(QByteArray itemRole, QObject *parent)
    : QAbstractListModel(parent), m_itemRole(std::move(itemRole))
{
}

int FillRowListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FillRowListModel::data(const QModelIndex &index, int role) const
{
    // Also refuses a row outside the list, so the subscript below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    QObject *item = m_items[index.row()];
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(item);
    case NameRole:
    case Qt::DisplayRole:
        return item ? item->property("name") : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> FillRowListModel::roleNames() const
{
    return {{ItemRole, m_itemRole}, {NameRole, QByteArrayLiteral("name")}};
}

QObject *FillRowListModel::at(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items[row] : nullptr;
}

void FillRowListModel::setItems(QList<QObject *> items)
{
    // Compares pointers in order: the same objects in another order count as a new list and reset
    // the model.
    if (m_items == items)
        return;
    const qsizetype before = m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    // Said after the reset, so listeners read the new rows. Replacing three rows with three others
    // resets without this signal.
    if (m_items.size() != before)
        emit countChanged();
}

FillTableFilterModel::FillTableFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // The name role is read by `filterAcceptsRow` itself; the proxy never sorts.
    setDynamicSortFilter(false);
    // A new filter says its count once, after every view has taken the rows it inserted and
    // removed: a view that lays itself out on the count then shows the rows at once.
    const auto countMayHaveChanged = [this] {
        // One filter change can insert and remove several separate ranges, each with its own
        // signal; `setFilter` speaks for them all.
        if (!m_filtering)
            emit countChanged();
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, countMayHaveChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, countMayHaveChanged);
    connect(this, &QAbstractItemModel::modelReset, this, countMayHaveChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, countMayHaveChanged);
}

QString FillTableFilterModel::needleOf(const QString &filter)
{
    return core::ToUpperInvariant(filter.trimmed());
}

bool FillTableFilterModel::Shows(const QString &name) const
{
    return m_needle.isEmpty() || core::ToUpperInvariant(name).contains(m_needle);
}

void FillTableFilterModel::setFilter(const QString &filter)
{
    m_filter = filter;
    QString needle = needleOf(filter);
    // After "ord", typing " ORD " gives the same needle "ORD": the new text is kept, but no row is
    // tested again.
    if (needle == m_needle)
        return;
    m_needle = std::move(needle);
    const int before = rowCount();
    m_filtering = true;
    invalidateFilter();
    m_filtering = false;
    if (rowCount() != before)
        emit countChanged();
}

QObject *FillTableFilterModel::at(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // `row` counts filtered rows; the proxy maps it to the source row when it fetches the data.
    return index(row, 0).data(FillRowListModel::ItemRole).value<QObject *>();
}

bool FillTableFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_needle.isEmpty())
        return true;
    return Shows(sourceModel()->index(sourceRow, 0, sourceParent).data(FillRowListModel::NameRole).toString());
}

} // namespace vintrell::app
