/*
 * Turns a parsed pattern tree into text by walking it depth first and appending UTF-16 units to
 * one shared state. Sets, choices and repeats take their numbers from the caller's draw in walk
 * order, so the same draws give the same text. The tree is only read; text and visit budget live
 * for a single call.
 */
#include "engine/values/patterntext.h"

#include <algorithm>

namespace vintrell::engine {

namespace {

// What one `Make` carries through the tree: the source, the text so far and the visits left.
struct MakeState
{
    const PatternText::Draw &draw;
    QString text;
    long visitsLeft = PatternText::MaxVisits;

    // Counts one node visit; false once the budget is spent, and the value then ends.
    bool visit() { return visitsLeft-- > 0; }
};

void make(const PatternNode &node, MakeState &state);

void makeSet(const PatternNode &node, MakeState &state)
{
    const int count = node.Count();
    if (count == 1) {
        state.text.append(QChar(node.Spans.front().Low));
        return;
    }
    const int index = state.draw(0, count - 1);
    // Ends holds running totals, so the first end above the index marks its span. With spans a-c
    // and 0-9 the ends are 3 and 13: index 2 gives "c", index 3 gives "0".
    const auto at = std::upper_bound(node.Ends.begin(), node.Ends.end(), index) - node.Ends.begin();
    const int before = at == 0 ? 0 : node.Ends[at - 1];
    state.text.append(QChar(char16_t(node.Spans[at].Low + (index - before))));
}

void makeRepeat(const PatternNode &node, MakeState &state)
{
    const int times = state.draw(node.Least, node.Greatest);
    for (int i = 0; i < times; ++i) {
        // Checked before each round, since a nested repeat that appends nothing would otherwise
        // loop on after the visits are spent.
        if (state.text.size() >= PatternText::MaxLength || state.visitsLeft <= 0)
            break;
        make(node.Parts.front(), state);
    }
}

void make(const PatternNode &node, MakeState &state)
{
    if (!state.visit())
        return;
    switch (node.Is) {
    case PatternNode::Kind::Set:
        makeSet(node, state);
        return;
    case PatternNode::Kind::Sequence:
        for (const PatternNode &part : node.Parts)
            make(part, state);
        return;
    case PatternNode::Kind::Choice:
        make(node.Parts[size_t(state.draw(0, int(node.Parts.size()) - 1))], state);
        return;
    case PatternNode::Kind::Repeat:
        makeRepeat(node, state);
        return;
    }
}

} // namespace

PatternText::PatternText(QString pattern, std::shared_ptr<const PatternNode> root)
    : m_pattern(std::move(pattern))
    , m_root(std::move(root))
{
}

PatternText PatternText::Parse(const QString &pattern)
{
    return PatternText(pattern, std::make_shared<const PatternNode>(PatternSyntax::Read(pattern)));
}

QString PatternText::Make(const Draw &draw) const
{
    MakeState state{draw, QString()};
    make(*m_root, state);
    // Sequences don't check the length, so the last round of a repeat can overshoot it.
    if (state.text.size() > MaxLength)
        state.text.truncate(MaxLength);
    return state.text;
}

} // namespace vintrell::engine
