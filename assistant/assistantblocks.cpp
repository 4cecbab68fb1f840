/*
 * Cuts message text into pieces for display, in three passes that share no state. One walks a
 * message line by line and parts fenced code from prose; another takes a prose text and finds
 * inline code by pairing backticks; the third turns a call's JSON arguments into readable lines.
 * For the JSON, nlohmann checks the whole text first and a small reader then finds where each
 * token ends, so that reader needs no error handling of its own.
 */
#include "assistant/assistantblocks.h"

#include "assistant/detail/recordtext.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vintrell::assistant {

using detail::RecordText;

AssistantBlock::AssistantBlock(bool isCode, QString language, QString text)
    : m_isCode(isCode), m_language(std::move(language)), m_text(std::move(text))
{
}

QString AssistantBlock::toString() const
{
    return RecordText("AssistantBlock").add("IsCode", m_isCode).add("Language", m_language).add("Text", m_text).finish();
}

AssistantSpan::AssistantSpan(bool isCode, QString text) : m_isCode(isCode), m_text(std::move(text)) {}

QString AssistantSpan::toString() const
{
    return RecordText("AssistantSpan").add("IsCode", m_isCode).add("Text", m_text).finish();
}

namespace {

const QString Fence = QStringLiteral("```");

} // namespace

std::vector<AssistantBlock> AssistantBlocks::Split(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(QLatin1Char('\n'));

    std::vector<AssistantBlock> blocks;
    QStringList prose;
    QStringList code;
    bool inCode = false;
    QString language;
    for (const QString &line : lines) {
        // An opening fence must stand in the first column, while a closing one may be indented.
        // Inside code, a fence followed by a word is an ordinary code line, because only a bare
        // fence closes the block.
        if (!inCode && line.size() > 2 && line.startsWith(Fence)) {
            // Flushing the prose here keeps the blocks in text order: the lines "Hi", a fence with
            // "sql", "SELECT 1" and a bare fence give prose "Hi", then code "SELECT 1" with
            // language "sql".
            AddProse(blocks, prose);
            inCode = true;
            code.clear();
            language = line.mid(3).trimmed();
        } else if (inCode && line.trimmed() == Fence) {
            blocks.emplace_back(true, language, code.join(QLatin1Char('\n')));
            inCode = false;
        } else if (inCode) {
            code.append(line);
        } else {
            prose.append(line);
        }
    }
    if (inCode)
        blocks.emplace_back(true, language, code.join(QLatin1Char('\n')));
    // After an unclosed block this adds nothing, since the prose was already flushed at the
    // opening fence.
    AddProse(blocks, prose);
    return blocks;
}

void AssistantBlocks::AddProse(std::vector<AssistantBlock> &blocks, QStringList &proseLines)
{
    const QString text = proseLines.join(QLatin1Char('\n')).trimmed();
    if (!text.isEmpty())
        blocks.emplace_back(false, QString(), text);
    proseLines.clear();
}

std::vector<AssistantSpan> AssistantBlocks::Spans(const QString &text)
{
    std::vector<AssistantSpan> spans;
    qsizetype position = 0;
    // Each round takes one pair: in "a `b` c" the backticks at 2 and 4 give plain "a " and code
    // "b", and the search goes on at 5, leaving plain " c".
    while (position < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('`'), position);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('`'), open + 1);
        // An unpaired backtick stays in the plain text, together with all that follows it.
        if (close < 0) {
            spans.emplace_back(false, text.mid(position));
            break;
        }
        if (open > position)
            spans.emplace_back(false, text.mid(position, open - position));
        if (close == open + 1)
            spans.emplace_back(false, QStringLiteral("``"));
        else
            spans.emplace_back(true, text.mid(open + 1, close - open - 1));
        position = close + 1;
    }
    return spans;
}

namespace {

// A reader over JSON text already known to be valid, so it only finds where tokens end.
class RawMembers
{
public:
    explicit RawMembers(std::string_view text) : m_text(text) {}

    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n'
                                        || m_text[m_at] == '\r'))
            ++m_at;
    }
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void take() { ++m_at; }

    std::string_view string()
    {
        const std::size_t start = m_at++;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string.
        while (m_at < m_text.size() && m_text[m_at] != '"')
            m_at += m_text[m_at] == '\\' ? 2 : 1;
        ++m_at;
        // The token keeps its quotes, which decodedString needs to parse it, and it points into
        // the caller's buffer, which must outlive it.
        return m_text.substr(start, m_at - start);
    }

    std::string_view value()
    {
        const std::size_t start = m_at;
        if (peek() == '"')
            return string();
        int depth = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            // Strings are skipped whole, so brackets and commas inside them do not count.
            if (c == '"') {
                string();
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // At depth 0 a closing bracket belongs to the enclosing object: from "[1, 2]}" the
                // value is "[1, 2]".
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                break;
            }
            ++m_at;
        }
        return m_text.substr(start, m_at - start);
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

QString decodedString(std::string_view token)
{
    return QString::fromStdString(nlohmann::json::parse(token).get<std::string>());
}

} // namespace

QString AssistantBlocks::ArgumentLines(const QString &arguments)
{
    if (arguments.trimmed().isEmpty())
        return QString();
    std::string utf8 = arguments.toStdString();
    std::string_view text = utf8;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (!nlohmann::json::accept(text))
        return arguments;

    RawMembers reader(text);
    reader.skipSpace();
    if (reader.peek() != '{')
        return arguments;
    reader.take();
    QStringList lines;
    reader.skipSpace();
    // Reading the raw text instead of a parsed object keeps a number such as 1.50 as written and
    // gives a repeated name a line each time. An empty object yields an empty text.
    while (reader.peek() == '"') {
        const QString name = decodedString(reader.string());
        reader.skipSpace();
        reader.take(); // ':'
        reader.skipSpace();
        const std::string_view value = reader.value();
        const QString shown = value.starts_with('"') ? decodedString(value) : QString::fromUtf8(value.data(), qsizetype(value.size()));
        lines.append(name + QStringLiteral(": ") + shown);
        reader.skipSpace();
        if (reader.peek() != ',')
            break;
        reader.take();
        reader.skipSpace();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace vintrell::assistant
