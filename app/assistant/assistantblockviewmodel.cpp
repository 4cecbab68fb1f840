/*
 * Presents the blocks of one message to QML and keeps their row objects alive while the content
 * changes. Assign overwrites the rows that exist, then inserts or removes rows only at the end.
 * Each row object signals its own changes, so the list emits no dataChanged, and Extend is the
 * shorter path for text that only grows.
 */
#include "app/assistant/assistantblockviewmodel.h"

namespace vintrell::app {

using assistant::AssistantBlock;

AssistantBlockViewModel::AssistantBlockViewModel(const AssistantBlock &block, QObject *parent)
    : QObject(parent), m_isCode(block.IsCode()), m_language(block.Language()), m_text(block.Text())
{
}

void AssistantBlockViewModel::Update(const AssistantBlock &block)
{
    m_isCode = block.IsCode();
    emit isCodeChanged();
    setLanguage(block.Language());
    setText(block.Text());
}

void AssistantBlockViewModel::Extend(qsizetype keep, const QString &tail)
{
    emit isCodeChanged();
    // Nothing cut and nothing added means the same text, so textChanged is spared and bindings do
    // not run again.
    if (keep == m_text.size() && tail.isEmpty())
        return;
    m_text.truncate(keep);
    m_text.append(tail);
    emit textChanged();
}

void AssistantBlockViewModel::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
}

void AssistantBlockViewModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

AssistantBlockList::AssistantBlockList(QObject *parent) : QAbstractListModel(parent) {}

int AssistantBlockList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant AssistantBlockList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != BlockRole)
        return {};
    return QVariant::fromValue(static_cast<QObject *>(m_blocks[std::size_t(index.row())]));
}

QHash<int, QByteArray> AssistantBlockList::roleNames() const
{
    return {{BlockRole, "block"}};
}

// `first` may be at most count(), because new rows read blocks[i - start]. With 3 rows, first 2
// and two blocks, wanted is 4: row 2 is updated and row 3 inserted. With first 1 and one block,
// wanted is 2 and row 2 goes.
void AssistantBlockList::Assign(qsizetype first, const std::vector<AssistantBlock> &blocks)
{
    const std::size_t start = std::size_t(first);
    const std::size_t wanted = start + blocks.size();
    for (std::size_t i = start; i < wanted && i < m_blocks.size(); ++i)
        m_blocks[i]->Update(blocks[i - start]);
    if (wanted > m_blocks.size()) {
        const int from = count();
        beginInsertRows({}, from, int(wanted) - 1);
        for (std::size_t i = m_blocks.size(); i < wanted; ++i)
            m_blocks.push_back(new AssistantBlockViewModel(blocks[i - start], this));
        endInsertRows();
        emit countChanged();
    } else if (wanted < m_blocks.size()) {
        beginRemoveRows({}, int(wanted), count() - 1);
        while (m_blocks.size() > wanted) {
            // Deferred deletion, since delegates may still be bound to the object until the view
            // has handled the removal.
            m_blocks.back()->deleteLater();
            m_blocks.pop_back();
        }
        endRemoveRows();
        emit countChanged();
    }
}

} // namespace vintrell::app
