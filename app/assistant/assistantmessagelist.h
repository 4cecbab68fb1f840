#pragma once

#include "app/assistant/assistantmessageviewmodel.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vintrell::app {

/// The messages of the conversation on show, in display order, as a list model whose rows change
/// by insert and remove only. Each row's "message" is the `AssistantMessageViewModel`; the list
/// does not own the messages (the conversation does, and deletes the ones it takes out later).
class AssistantMessageList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { MessageRole = Qt::UserRole + 1 };

    explicit AssistantMessageList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_messages.size()); }
    AssistantMessageViewModel *At(qsizetype index) const { return m_messages.at(std::size_t(index)); }
    /// The row of the message, or -1.
    qsizetype IndexOf(const AssistantMessageViewModel *message) const;

    void Append(AssistantMessageViewModel *message);
    /// Takes the message's row out; false when it has none.
    bool Remove(const AssistantMessageViewModel *message);
    /// Takes every row out and returns the messages that were in them, in order.
    std::vector<AssistantMessageViewModel *> TakeAll();

signals:
    void countChanged();

private:
    std::vector<AssistantMessageViewModel *> m_messages;
};

} // namespace vintrell::app
