/*
 * Exposes the messages of a conversation to QML as rows of bare pointers, which it never deletes.
 * Each change to the vector sits between the begin and end calls of the model, and countChanged
 * follows once the rows are consistent. Remove and TakeAll only detach messages, leaving their
 * deletion to the caller.
 */
#include "app/assistant/assistantmessagelist.h"

#include <algorithm>

namespace vintrell::app {


AssistantMessageList::AssistantMessageList(QObject *parent) : QAbstractListModel(parent) {}

int AssistantMessageList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant AssistantMessageList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != MessageRole)
        return {};
    return QVariant::fromValue<QObject *>(m_messages.at(std::size_t(index.row())));
}

QHash<int, QByteArray> AssistantMessageList::roleNames() const
{
    return {{MessageRole, QByteArrayLiteral("message")}};
}

qsizetype AssistantMessageList::IndexOf(const AssistantMessageViewModel *message) const
{
    // Compares addresses in a linear search, so a null or unknown message gives -1.
    const auto found = std::find(m_messages.begin(), m_messages.end(), message);
    return found == m_messages.end() ? -1 : qsizetype(found - m_messages.begin());
}

void AssistantMessageList::Append(AssistantMessageViewModel *message)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_messages.push_back(message);
    endInsertRows();
    emit countChanged();
}

bool AssistantMessageList::Remove(const AssistantMessageViewModel *message)
{
    const qsizetype row = IndexOf(message);
    if (row < 0)
        return false;
    beginRemoveRows({}, int(row), int(row));
    m_messages.erase(m_messages.begin() + row);
    endRemoveRows();
    emit countChanged();
    return true;
}

std::vector<AssistantMessageViewModel *> AssistantMessageList::TakeAll()
{
    // An empty list has no valid row range to announce: the last row would be -1.
    if (m_messages.empty())
        return {};
    beginRemoveRows({}, 0, count() - 1);
    std::vector<AssistantMessageViewModel *> taken = std::move(m_messages);
    // Leaves the vector empty before endRemoveRows, when views may ask for the row count again.
    m_messages.clear();
    endRemoveRows();
    emit countChanged();
    return taken;
}

} // namespace vintrell::app
