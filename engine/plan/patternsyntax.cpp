/*
 * Parses a pattern by recursive descent into a tree of `PatternNode`. `readRoot` calls
 * `readChoices`, which splits at "|" into sequences; `readSequence` takes one part at a time from
 * `readPart` and hands it to `readRepeat`, and a group leads back to `readChoices`. The methods
 * share one position, `m_pos`, and each leaves it just after the text it used. A problem is thrown
 * as `Problem` from any depth and leaves `PatternSyntax::Read` as a `PlentorException`.
 */
#include "engine/plan/patternsyntax.h"

#include "engine/plan/wholenumber.h"
#include "engine/plentorexception.h"

#include <QtCore/QList>
#include <QtCore/QStringView>

#include <algorithm>
#include <optional>

namespace vintrell::engine {

namespace {

// A set node of ascending disjoint ranges.
PatternNode set(std::vector<PatternSpan> spans)
{
    // `Ends` lets the i-th character be found without listing them all: the spans A-Z and 0-9 give
    // the ends 26 and 36, so `Count()` is 36.
    PatternNode node;
    node.Is = PatternNode::Kind::Set;
    node.Spans = std::move(spans);
    int count = 0;
    for (const PatternSpan &span : node.Spans) {
        count += int(span.High) - int(span.Low) + 1;
        node.Ends.push_back(count);
    }
    return node;
}

// The fixed character arrays.
const std::vector<PatternSpan> AnySpans = {{u' ', u'~'}};
const std::vector<PatternSpan> DigitSpans = {{u'0', u'9'}};
// Word characters in the order of their fixed array, A-Z, a-z, 0-9, "_": a \w outside brackets
// draws from that order (saved seeds depend on it); inside brackets it joins the sorted members.
const std::vector<PatternSpan> WordSpans = {{u'A', u'Z'}, {u'a', u'z'}, {u'0', u'9'}, {u'_', u'_'}};

// Sorts and merges ranges into ascending disjoint ones.
std::vector<PatternSpan> merged(std::vector<PatternSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const PatternSpan &a, const PatternSpan &b) { return a.Low < b.Low; });
    std::vector<PatternSpan> out;
    for (const PatternSpan &span : spans) {
        // Touching ranges join as well as overlapping ones: a-f and g-k become a-k. The greater
        // end is kept because a later range may lie inside the earlier one, as c-d does in a-z.
        if (!out.empty() && int(span.Low) <= int(out.back().High) + 1)
            out.back().High = std::max(out.back().High, span.High);
        else
            out.push_back(span);
    }
    return out;
}

// The printable characters (codes 32..126) not in `members` (ascending, disjoint).
std::vector<PatternSpan> anyWithout(const std::vector<PatternSpan> &members)
{
    std::vector<PatternSpan> out;
    // `next` is the lowest printable code not yet decided. For the members b-d the loop emits the
    // space up to a and moves `next` to e; the tail after the loop adds e up to "~".
    int next = u' ';
    for (const PatternSpan &span : members) {
        // A member wholly below the space, such as a tab, takes nothing away.
        if (span.High < next)
            continue;
        if (span.Low > u'~')
            break;
        if (span.Low > next)
            out.push_back({char16_t(next), char16_t(span.Low - 1)});
        next = span.High + 1;
    }
    // A member that reaches "~" has moved `next` to 127, which leaves no tail.
    if (next <= u'~')
        out.push_back({char16_t(next), u'~'});
    return out;
}

// A reading problem; `Read` turns it into the user's sentence.
struct Problem
{
    QString text;
};

class Reader
{
public:
    explicit Reader(const QString &pattern) : m_pattern(pattern) { }

    PatternNode readRoot()
    {
        // `readChoices` stops only at the end or at a ")". Groups use up their own, so one still
        // standing here was never opened.
        PatternNode root = readChoices();
        if (m_pos < m_pattern.size())
            throw Problem{QStringLiteral("there is a ) with no ( before it")};
        return root;
    }

private:
    bool atEnd() const { return m_pos >= m_pattern.size(); }
    QChar peek() const { return m_pattern[m_pos]; }

    PatternNode readChoices()
    {
        // An alternative may be empty: "a|" gives "a" or nothing.
        std::vector<PatternNode> alternatives;
        alternatives.push_back(readSequence());
        while (!atEnd() && peek() == u'|') {
            ++m_pos;
            alternatives.push_back(readSequence());
        }
        if (alternatives.size() == 1)
            return std::move(alternatives.front());
        PatternNode choice;
        choice.Is = PatternNode::Kind::Choice;
        choice.Parts = std::move(alternatives);
        return choice;
    }

    PatternNode readSequence()
    {
        // Each repeat binds to the single part before it, so "ab*" repeats only the b. With no
        // parts the sequence stays empty and makes no text.
        PatternNode sequence;
        while (!atEnd() && peek() != u'|' && peek() != u')') {
            PatternNode part = readPart();
            sequence.Parts.push_back(readRepeat(std::move(part)));
        }
        return sequence;
    }

    PatternNode readPart()
    {
        // The caller has checked that a character is left and that it is neither "|" nor ")". The
        // anchors become empty sequences, since a text is made here and not searched; a stray "]"
        // or "}" falls through to the default and stands for itself.
        const QChar c = m_pattern[m_pos++];
        switch (c.unicode()) {
        case u'^':
        case u'$':
            return PatternNode();
        case u'(':
            return readGroup();
        case u'*':
        case u'+':
        case u'?':
        case u'{':
            throw Problem{QString(c) + QStringLiteral(" has nothing before it to repeat")};
        case u'.':
            return set(AnySpans);
        case u'[':
            return readSet();
        case u'\\':
            return set(readEscaped());
        default:
            return set({{c.unicode(), c.unicode()}});
        }
    }

    PatternNode readGroup()
    {
        // Reading and making recurse through groups; a hand-edited pattern must not be able to
        // run the stack out.
        if (++m_depth > PatternSyntax::MaxDepth)
            throw Problem{QStringLiteral("its groups are nested too deeply")};
        // "(?:" must be tested before the lone "?", which is refused. The tree records no
        // captures, so both kinds of group give the same node.
        if (m_pattern.mid(m_pos, 2) == u"?:")
            m_pos += 2;
        else if (!atEnd() && peek() == u'?')
            throw Problem{QStringLiteral("look-ahead and other (? groups can not be followed")};
        PatternNode node = readChoices();
        if (atEnd() || peek() != u')')
            throw Problem{QStringLiteral("a ( has no ) after it")};
        ++m_pos;
        // Only a completed group lowers the depth, so it counts the groups open now and not those
        // side by side. A throw skips this, but it also ends the reader.
        --m_depth;
        return node;
    }

    PatternNode readSet()
    {
        bool negated = false;
        if (!atEnd() && peek() == u'^') {
            negated = true;
            ++m_pos;
        }
        std::vector<PatternSpan> members;
        // A "]" in first place, also after "^", is a member and does not close the set: "[]a]"
        // holds "]" and "a".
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
                // An escape does not start a range: "[\d-z]" holds the digits, "-" and "z".
                const std::vector<PatternSpan> escaped = readEscaped();
                members.insert(members.end(), escaped.begin(), escaped.end());
                continue;
            }
            // A hyphen makes a range only with a character other than "]" after it, so "[a-]"
            // holds "a" and "-".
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
        // Merging makes a character listed twice count once, so "[aab]" has two characters and not
        // three.
        std::vector<PatternSpan> spans = merged(std::move(members));
        if (negated)
            spans = anyWithout(spans);
        // Only a negated set can get here empty, for example "[^ -~]", which excludes all the
        // printable characters. There would be nothing to draw from.
        if (spans.empty())
            throw Problem{QStringLiteral("a set allows no letters")};
        return set(std::move(spans));
    }

    // The characters of the escape whose letter is at the position (after the "\").
    std::vector<PatternSpan> readEscaped()
    {
        if (atEnd())
            throw Problem{QStringLiteral("it ends with a \\")};
        const char16_t c = m_pattern[m_pos++].unicode();
        // Any character without a case of its own stands for itself, so "\." is a plain dot.
        switch (c) {
        case u'd': return DigitSpans;
        case u'w': return WordSpans;
        case u's': return {{u' ', u' '}};
        case u'n': return {{u'\n', u'\n'}};
        case u't': return {{u'\t', u'\t'}};
        default: return {{c, c}};
        }
    }

    PatternNode readRepeat(PatternNode part)
    {
        if (atEnd())
            return part;
        // Open-ended repeats get a ceiling of 8 above their least count. Only one repeat is read
        // per part: in "a**" the second "*" reaches `readPart` and is refused.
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
        PatternNode repeat;
        repeat.Is = PatternNode::Kind::Repeat;
        repeat.Parts.push_back(std::move(part));
        repeat.Least = least;
        repeat.Greatest = greatest;
        return repeat;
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
        // Held in 64 bits, as a first count near the 32-bit limit would overflow when 8 is added
        // below.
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
        if (top < *first || *first > PatternSyntax::MaxLength) {
            throw Problem{QStringLiteral("the repeat ") + m_pattern.mid(m_pos, close - m_pos + 1)
                          + QStringLiteral(" is not one Plentor can follow")};
        }
        least = *first;
        // An upper count past the limit is lowered, not refused: "{3995,}" gives 4003 and becomes
        // 3995 to 4000.
        greatest = int(std::min<qint64>(top, PatternSyntax::MaxLength));
        m_pos = close + 1;
    }

    // A reference, so the pattern must outlive the reader.
    const QString &m_pattern;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

PatternNode PatternSyntax::Read(const QString &pattern)
{
    // Refused here because the reader would accept an empty pattern as an empty sequence.
    if (pattern.isEmpty())
        throw PlentorException(QStringLiteral("The pattern is empty."));
    try {
        Reader reader(pattern);
        return reader.readRoot();
    } catch (const Problem &problem) {
        throw PlentorException(QStringLiteral("The pattern ") + pattern + QStringLiteral(" can not be followed: ")
                               + problem.text + u'.');
    }
}

} // namespace vintrell::engine
