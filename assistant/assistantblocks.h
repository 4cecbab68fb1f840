#pragma once

// How a message's text is cut for display: prose and fenced code blocks, the inline code of a
// prose text, and a call's arguments as lines. Pure text functions with no Qt objects, so the
// view models and the panel share one reading of the text.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace vintrell::assistant {

/// One block of a message's text: prose, or a fenced code block with the language after its fence.
class AssistantBlock
{
public:
    AssistantBlock(bool isCode, QString language, QString text);

    bool IsCode() const { return m_isCode; }
    /// The word or words after the opening fence, trimmed; empty for prose.
    const QString &Language() const { return m_language; }
    const QString &Text() const { return m_text; }

    bool operator==(const AssistantBlock &other) const = default;
    QString toString() const;

private:
    bool m_isCode;
    QString m_language;
    QString m_text;
};

/// One piece of a prose text: plain, or inline code (without its backticks).
class AssistantSpan
{
public:
    AssistantSpan(bool isCode, QString text);

    bool IsCode() const { return m_isCode; }
    const QString &Text() const { return m_text; }

    bool operator==(const AssistantSpan &other) const = default;
    QString toString() const;

private:
    bool m_isCode;
    QString m_text;
};

class AssistantBlocks
{
public:
    /// The text cut into prose and fenced code blocks. CR LF counts as one line feed; a code
    /// block still open at the end is closed there, so code shows as code while it streams in.
    static std::vector<AssistantBlock> Split(const QString &text);
    /// Closes the collected prose lines into a block (when they are not blank) and empties them.
    static void AddProse(std::vector<AssistantBlock> &blocks, QStringList &proseLines);
    /// The inline code of a prose text: text between two backticks is code; no escapes.
    static std::vector<AssistantSpan> Spans(const QString &text);
    /// A call's JSON arguments as "name: value" lines in document order, strings without quotes
    /// and other values as written; text that is not a JSON object is returned unchanged.
    static QString ArgumentLines(const QString &arguments);
};

} // namespace vintrell::assistant
