#include "engine/values/patterntext.h"

#include "engine/plan/wholenumber.h"
#include "engine/plentorexception.h"

#include <algorithm>
#include <vector>

namespace vintrell::engine {

namespace detail {

// What one `Make` carries through the tree: the source, the text so far and the visits left.
struct MakeState
{
    const PatternText::Draw &draw;
    QString text;
    long visitsLeft = PatternText::MaxVisits;

    // Counts one node visit; false once the budget is spent, and the value then ends.
    bool visit() { return visitsLeft-- > 0; }
};

class PatternNode
{
public:
    virtual ~PatternNode() = default;
    virtual void make(MakeState &state) const = 0;
};

} // namespace detail

namespace {

using detail::MakeState;
using detail::PatternNode;
using NodePtr = std::unique_ptr<PatternNode>;

// An inclusive range of UTF-16 units.
struct Span
{
    char16_t low;
    char16_t high;
};

// Characters in ascending code order, held as disjoint ranges so that a wide range costs no
// more than a narrow one. Drawing index i picks the i-th character of the ascending array.
class SetNode final : public PatternNode
{
public:
    explicit SetNode(std::vector<Span> spans) : m_spans(std::move(spans))
    {
        for (const Span &span : m_spans) {
            m_count += int(span.high) - int(span.low) + 1;
            m_ends.push_back(m_count);
        }
    }

    int count() const { return m_count; }

    void make(MakeState &state) const override
    {
        if (!state.visit())
            return;
        if (m_count == 1) {
            state.text.append(QChar(m_spans.front().low));
            return;
        }
        const int index = state.draw(0, m_count - 1);
        const auto at = std::upper_bound(m_ends.begin(), m_ends.end(), index) - m_ends.begin();
        const int before = at == 0 ? 0 : m_ends[at - 1];
        state.text.append(QChar(char16_t(m_spans[at].low + (index - before))));
    }

private:
    std::vector<Span> m_spans;
    std::vector<int> m_ends; // running counts at the end of each span
    int m_count = 0;
};

class SequenceNode final : public PatternNode
{
public:
    void append(NodePtr node) { m_nodes.push_back(std::move(node)); }

    void make(MakeState &state) const override
    {
        if (!state.visit())
            return;
        for (const NodePtr &node : m_nodes)
            node->make(state);
    }

private:
    std::vector<NodePtr> m_nodes;
};

class ChoiceNode final : public PatternNode
{
public:
    explicit ChoiceNode(std::vector<NodePtr> alternatives) : m_alternatives(std::move(alternatives)) { }

    void make(MakeState &state) const override
    {
        if (!state.visit())
            return;
        const int index = state.draw(0, int(m_alternatives.size()) - 1);
        m_alternatives[index]->make(state);
    }

private:
    std::vector<NodePtr> m_alternatives;
};

class RepeatNode final : public PatternNode
{
public:
    RepeatNode(NodePtr node, int least, int greatest) : m_node(std::move(node)), m_least(least), m_greatest(greatest) { }

    void make(MakeState &state) const override
    {
        if (!state.visit())
            return;
        const int times = state.draw(m_least, m_greatest);
        for (int i = 0; i < times; ++i) {
            if (state.text.size() >= PatternText::MaxLength || state.visitsLeft <= 0)
                break;
            m_node->make(state);
        }
    }

private:
    NodePtr m_node;
    int m_least;
    int m_greatest;
};

// The fixed character arrays.
const std::vector<Span> AnySpans = {{u' ', u'~'}};
const std::vector<Span> DigitSpans = {{u'0', u'9'}};
// Word characters in the order of their fixed array, A-Z, a-z, 0-9, "_": a \w outside brackets
// draws from that order (saved seeds depend on it); inside brackets it joins the sorted members.
const std::vector<Span> WordSpans = {{u'A', u'Z'}, {u'a', u'z'}, {u'0', u'9'}, {u'_', u'_'}};

// Sorts and merges ranges into ascending disjoint ones.
std::vector<Span> merged(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.low < b.low; });
    std::vector<Span> out;
    for (const Span &span : spans) {
        if (!out.empty() && int(span.low) <= int(out.back().high) + 1)
            out.back().high = std::max(out.back().high, span.high);
        else
            out.push_back(span);
    }
    return out;
}

// The printable characters (codes 32..126) not in `members` (ascending, disjoint).
std::vector<Span> anyWithout(const std::vector<Span> &members)
{
    std::vector<Span> out;
    int next = u' ';
    for (const Span &span : members) {
        if (span.high < next)
            continue;
        if (span.low > u'~')
            break;
        if (span.low > next)
            out.push_back({char16_t(next), char16_t(span.low - 1)});
        next = span.high + 1;
    }
    if (next <= u'~')
        out.push_back({char16_t(next), u'~'});
    return out;
}

// A reading problem; `Parse` turns it into the user's sentence.
struct Problem
{
    QString text;
};

class Reader
{
public:
    explicit Reader(const QString &pattern) : m_pattern(pattern) { }

    NodePtr readRoot()
    {
        NodePtr root = readChoices();
        if (m_pos < m_pattern.size())
            throw Problem{QStringLiteral("there is a ) with no ( before it")};
        return root;
    }

private:
    bool atEnd() const { return m_pos >= m_pattern.size(); }
    QChar peek() const { return m_pattern[m_pos]; }

    NodePtr readChoices()
    {
        std::vector<NodePtr> alternatives;
        alternatives.push_back(readSequence());
        while (!atEnd() && peek() == u'|') {
            ++m_pos;
            alternatives.push_back(readSequence());
        }
        if (alternatives.size() == 1)
            return std::move(alternatives.front());
        return std::make_unique<ChoiceNode>(std::move(alternatives));
    }

    NodePtr readSequence()
    {
        auto sequence = std::make_unique<SequenceNode>();
        while (!atEnd() && peek() != u'|' && peek() != u')') {
            NodePtr part = readPart();
            sequence->append(readRepeat(std::move(part)));
        }
        return sequence;
    }

    NodePtr readPart()
    {
        const QChar c = m_pattern[m_pos++];
        switch (c.unicode()) {
        case u'^':
        case u'$':
            return std::make_unique<SequenceNode>();
        case u'(':
            return readGroup();
        case u'*':
        case u'+':
        case u'?':
        case u'{':
            throw Problem{QString(c) + QStringLiteral(" has nothing before it to repeat")};
        case u'.':
            return std::make_unique<SetNode>(AnySpans);
        case u'[':
            return readSet();
        case u'\\':
            return std::make_unique<SetNode>(readEscaped());
        default:
            return std::make_unique<SetNode>(std::vector<Span>{{c.unicode(), c.unicode()}});
        }
    }

    NodePtr readGroup()
    {
        // Reading and making recurse through groups; a hand-edited pattern must not be able to
        // run the stack out.
        if (++m_depth > PatternText::MaxDepth)
            throw Problem{QStringLiteral("its groups are nested too deeply")};
        if (m_pattern.mid(m_pos, 2) == u"?:")
            m_pos += 2;
        else if (!atEnd() && peek() == u'?')
            throw Problem{QStringLiteral("look-ahead and other (? groups can not be followed")};
        NodePtr node = readChoices();
        if (atEnd() || peek() != u')')
            throw Problem{QStringLiteral("a ( has no ) after it")};
        ++m_pos;
        --m_depth;
        return node;
    }

    NodePtr readSet()
    {
        bool negated = false;
        if (!atEnd() && peek() == u'^') {
            negated = true;
            ++m_pos;
        }
        std::vector<Span> members;
        bool first = true;
        while (true) {
            if (atEnd())
                throw Problem{QStringLiteral("a [ has no ] after it")};
            const char16_t c = peek().unicode();
            if (c == u']' && !first) {
                ++m_pos;
                break;
            }
            first = false;
            if (c == u'\\') {
                ++m_pos;
                const std::vector<Span> escaped = readEscaped();
                members.insert(members.end(), escaped.begin(), escaped.end());
                continue;
            }
            if (m_pos + 2 < m_pattern.size() && m_pattern[m_pos + 1] == u'-' && m_pattern[m_pos + 2] != u']') {
                const char16_t d = m_pattern[m_pos + 2].unicode();
                if (d < c)
                    throw Problem{QStringLiteral("the range ") + QChar(c) + u'-' + QChar(d) + QStringLiteral(" runs backwards")};
                members.push_back({c, d});
                m_pos += 3;
                continue;
            }
            members.push_back({c, c});
            ++m_pos;
        }
        std::vector<Span> spans = merged(std::move(members));
        if (negated)
            spans = anyWithout(spans);
        if (spans.empty())
            throw Problem{QStringLiteral("a set allows no letters")};
        return std::make_unique<SetNode>(std::move(spans));
    }

    // The characters of the escape whose letter is at the position (after the "\").
    std::vector<Span> readEscaped()
    {
        if (atEnd())
            throw Problem{QStringLiteral("it ends with a \\")};
        const char16_t c = m_pattern[m_pos++].unicode();
        switch (c) {
        case u'd': return DigitSpans;
        case u'w': return WordSpans;
        case u's': return {{u' ', u' '}};
        case u'n': return {{u'\n', u'\n'}};
        case u't': return {{u'\t', u'\t'}};
        default: return {{c, c}};
        }
    }

    NodePtr readRepeat(NodePtr part)
    {
        if (atEnd())
            return part;
        int least;
        int greatest;
        switch (peek().unicode()) {
        case u'*': least = 0; greatest = 8; ++m_pos; break;
        case u'+': least = 1; greatest = 9; ++m_pos; break;
        case u'?': least = 0; greatest = 1; ++m_pos; break;
        case u'{': readTimes(least, greatest); break;
        default: return part;
        }
        // A lazy marker changes nothing here.
        if (!atEnd() && peek() == u'?')
            ++m_pos;
        return std::make_unique<RepeatNode>(std::move(part), least, greatest);
    }

    // The counts in braces, with the position at "{".
    void readTimes(int &least, int &greatest)
    {
        const Problem noNumber{QStringLiteral("a { has no number and } after it")};
        const qsizetype close = m_pattern.indexOf(u'}', m_pos);
        if (close < 0)
            throw noNumber;
        const QStringView inner = QStringView(m_pattern).mid(m_pos + 1, close - m_pos - 1);
        const QList<QStringView> pieces = inner.split(u',');
        if (pieces.size() > 2)
            throw noNumber;
        const std::optional<qint32> first = TryParseWhole(pieces[0]);
        if (!first || *first < 0)
            throw noNumber;
        qint64 top = *first;
        if (pieces.size() == 2) {
            if (pieces[1].isEmpty()) {
                top = qint64(*first) + 8;
            } else {
                // A second count that is not a number counts as smaller than the first.
                const std::optional<qint32> second = TryParseWhole(pieces[1]);
                top = second ? *second : qint64(*first) - 1;
            }
        }
        // A least count above the longest text would need a draw from an empty range once the
        // greatest is lowered to it, so such a repeat is refused with the others.
        if (top < *first || *first > PatternText::MaxLength) {
            throw Problem{QStringLiteral("the repeat ") + m_pattern.mid(m_pos, close - m_pos + 1)
                          + QStringLiteral(" is not one Plentor can follow")};
        }
        least = *first;
        greatest = int(std::min<qint64>(top, PatternText::MaxLength));
        m_pos = close + 1;
    }

    const QString &m_pattern;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

PatternText::PatternText(QString pattern, std::shared_ptr<const detail::PatternNode> root)
    : m_pattern(std::move(pattern))
    , m_root(std::move(root))
{
}

PatternText PatternText::Parse(const QString &pattern)
{
    if (pattern.isEmpty())
        throw PlentorException(QStringLiteral("The pattern is empty."));
    try {
        Reader reader(pattern);
        std::shared_ptr<const PatternNode> root = reader.readRoot();
        return PatternText(pattern, std::move(root));
    } catch (const Problem &problem) {
        throw PlentorException(QStringLiteral("The pattern ") + pattern + QStringLiteral(" can not be followed: ")
                               + problem.text + u'.');
    }
}

QString PatternText::Make(const Draw &draw) const
{
    MakeState state{draw, QString()};
    m_root->make(state);
    if (state.text.size() > MaxLength)
        state.text.truncate(MaxLength);
    return state.text;
}

} // namespace vintrell::engine
