#pragma once

#include "assistant/assistantblocks.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vintrell::app {

/// One shown block of a message: prose or a fenced code block. Updated in place while an answer
/// streams, so the view keeps its controls.
class AssistantBlockViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(bool isCode READ isCode NOTIFY isCodeChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit AssistantBlockViewModel(const assistant::AssistantBlock &block, QObject *parent = nullptr);

    bool isCode() const { return m_isCode; }
    const QString &language() const { return m_language; }
    const QString &text() const { return m_text; }

    /// Takes the block's values: `isCode` is always announced, language and text only when they
    /// change.
    void Update(const assistant::AssistantBlock &block);
    /// Keeps the first `keep` characters of the text and appends `tail`: a streamed block grows
    /// in place without its whole text being made again. Announces as `Update` does.
    void Extend(qsizetype keep, const QString &tail);

signals:
    void isCodeChanged();
    void languageChanged();
    void textChanged();

private:
    void setLanguage(const QString &language);
    void setText(const QString &text);

    bool m_isCode = false;
    QString m_language;
    QString m_text;
};

/// The blocks of one message as a list model whose rows are changed by insert and remove only
/// (never a reset); each row's "block" is the `AssistantBlockViewModel`, which is updated itself.
class AssistantBlockList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { BlockRole = Qt::UserRole + 1 };

    explicit AssistantBlockList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_blocks.size()); }
    AssistantBlockViewModel *At(qsizetype index) const { return m_blocks.at(std::size_t(index)); }

    /// Updates the rows from `first` on to these blocks: existing rows in place, new ones
    /// appended, extra ones removed from the end.
    void Assign(qsizetype first, const std::vector<assistant::AssistantBlock> &blocks);

signals:
    void countChanged();

private:
    std::vector<AssistantBlockViewModel *> m_blocks;
};

} // namespace vintrell::app
