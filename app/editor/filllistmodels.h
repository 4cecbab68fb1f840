#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace vintrell::app {

/// The editor's rows (tables or columns) as a list model for QML views. Each row is one of the
/// editor's row view models, given under the role named at construction (`table`, `column`),
/// with its `name` under `name` and the display role. The list owns nothing: the editor makes,
/// parents and drops the rows, and hands the whole new list here when it changes.
class FillRowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ItemRole = Qt::UserRole + 1, NameRole };

    explicit FillRowListModel(QByteArray itemRole, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<QObject *> &items() const { return m_items; }
    /// The row object at `row`, or null outside the list.
    QObject *at(int row) const;
    /// Replaces the rows with a reset of the model; an equal list changes nothing and says
    /// nothing, so that views keep their delegates.
    void setItems(QList<QObject *> items);

signals:
    void countChanged();

private:
    QByteArray m_itemRole;
    QList<QObject *> m_items;
};

/// The tables that pass the name filter, in the order of the list below. Typing a filter
/// re-filters the same rows: the proxy inserts and removes rows, and the list below stays as
/// it is, so that a view keeps the delegates of the rows that stay.
class FillTableFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit FillTableFilterModel(QObject *parent = nullptr);

    /// Whether `name` passes the current filter: the trimmed filter is empty or the name holds
    /// it, ordinal ignoring case (both sides upper-cased unit by unit, as every name comparison
    /// of the editor).
    bool Shows(const QString &name) const;

    const QString &filter() const { return m_filter; }
    /// Filters again only when the filter means something else than before.
    void setFilter(const QString &filter);
    int count() const { return rowCount(); }
    /// The row object at `row` of the filtered list, or null outside it.
    QObject *at(int row) const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    static QString needleOf(const QString &filter);

    QString m_filter;
    // The trimmed, upper-cased filter that rows are matched against.
    QString m_needle;
    // Set while a new filter inserts and removes rows: the count is said once after.
    bool m_filtering = false;
};

} // namespace vintrell::app
