#pragma once

#include "app/fillitemviewmodel.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace vintrell::app {

/// The fills list as the main window shows it: one `FillItemViewModel` per saved fill, in the
/// store's order. The rows are replaced as a whole (a model reset), never edited in place.
class FillListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { FillRole = Qt::UserRole + 1, NameRole, DescriptionRole };
    /// The one-line description of a target that an entry shows.
    using Describe = std::function<QString(const sql::SqlTarget &)>;

    explicit FillListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    /// The entry at `row`, which must be a valid row.
    FillItemViewModel *At(int row) const { return m_items.at(std::size_t(row)); }
    /// The row of an entry of this list, or -1.
    Q_INVOKABLE int indexOf(QObject *item) const;
    /// Whether `item` is an entry of this list now.
    bool Contains(const FillItemViewModel *item) const;
    /// The first entry whose target names the same server and database (`FillStore::Same`), or
    /// null.
    FillItemViewModel *FirstSame(const sql::SqlTarget &target) const;

    /// Replaces every row by a new entry for each fill, in the given order. The old entries are
    /// deleted once control returns to the event loop, so a caller or a view still holding one
    /// while the list is rebuilt never holds a dangling pointer.
    void Reset(const QList<SavedFill> &fills, const Describe &describe);

signals:
    void countChanged();

private:
    std::vector<FillItemViewModel *> m_items;
};

} // namespace vintrell::app
