/*
 * Decides whether a filter shuts out rows with NULL in one column by taking the text apart
 * recursively. leavesOut strips parentheses, splits on OR, then on AND, and hands what can not be
 * split to termLeavesOut, which knows IS NOT NULL and comparisons with a literal. A part it can
 * not read gives false, the answer that promises nothing.
 */
#include "engine/plan/indexfilter.h"

#include "core/textutil.h"
#include "engine/plan/checkrules.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace vintrell::engine {

namespace {

// Nested ANDs and ORs deeper than this are not read (the answer is then "may be inside").
constexpr int MaxDepth = 32;

// Longer operators come first: at the "<" of "<>", trying "<" first would leave ">" on the
// right-hand side, and no literal to read.
constexpr std::array<QStringView, 7> Operators = {u">=", u"<=", u"<>", u"!=", u"=", u">", u"<"};

// Calls `at` for every position outside brackets, quoted text and parentheses.
template<class At>
void eachTopLevel(QStringView text, At at)
{
    bool quoted = false, bracketed = false;
    long depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the character changes the state, so `at` sees an opening bracket, quote or
        // parenthesis but not its closing one.
        if (!quoted && !bracketed && depth == 0 && !at(i))
            return;
        const QChar c = text[i];
        if (quoted)
            quoted = c != u'\'';
        else if (bracketed)
            bracketed = c != u']'; // "]]" closes and opens again: the same for this walk
        else if (c == u'[')
            bracketed = true;
        else if (c == u'\'')
            quoted = true;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
    }
}

// The pieces between top-level occurrences of " word " (ignoring case).
std::vector<QStringView> split(QStringView text, QStringView word)
{
    std::vector<QStringView> pieces;
    const qsizetype width = word.size() + 2;
    qsizetype start = 0;
    eachTopLevel(text, [&](qsizetype i) {
        // `i >= start` keeps a match from reusing the space that ended the one before. Without a
        // match the whole text comes back as one piece, which tells leavesOut that the word is
        // absent.
        if (i >= start && i + width <= text.size() && text[i] == u' ' && text[i + width - 1] == u' '
            && core::EqualsOrdinalIgnoreCase(text.mid(i + 1, word.size()), word)) {
            pieces.push_back(text.mid(start, i - start));
            start = i + width;
        }
        return true;
    });
    pieces.push_back(text.mid(start));
    return pieces;
}

// The name inside "[name]", with "]]" read as "]"; nothing for anything else.
std::optional<QString> columnReference(QStringView text)
{
    text = CheckRules::StripParentheses(text);
    if (text.size() <= 2 || text.front() != u'[' || text.back() != u']')
        return std::nullopt;
    QString name;
    const QStringView inside = text.mid(1, text.size() - 2);
    for (qsizetype i = 0; i < inside.size(); ++i) {
        if (inside[i] == u']') {
            // A lone "]" ends the name early, so "[a].[b]" is refused, while "[a]]b]" gives "a]b".
            if (i + 1 >= inside.size() || inside[i + 1] != u']')
                return std::nullopt;
            ++i;
        }
        name += inside[i];
    }
    return name;
}

bool isColumn(QStringView text, QStringView column)
{
    const std::optional<QString> name = columnReference(text);
    return name && core::EqualsOrdinalIgnoreCase(*name, column);
}

bool isLiteral(QStringView text)
{
    text = CheckRules::StripParentheses(text);
    return CheckRules::ReadLiteral(text) || core::EqualsOrdinalIgnoreCase(text, u"NULL");
}

// One term that is not an AND or OR chain.
bool termLeavesOut(QStringView term, QStringView column)
{
    constexpr QStringView notNull = u" IS NOT NULL";
    if (term.size() > notNull.size() && core::EqualsOrdinalIgnoreCase(term.right(notNull.size()), notNull))
        return isColumn(term.left(term.size() - notNull.size()), column);
    std::optional<std::pair<qsizetype, qsizetype>> found;
    eachTopLevel(term, [&](qsizetype i) {
        for (QStringView op : Operators) {
            if (term.mid(i, op.size()) == op) {
                found = std::pair{i, op.size()};
                return false;
            }
        }
        return true;
    });
    // "[Email] IS NULL" ends here, as it holds no operator; its NULL rows are inside the index.
    if (!found)
        return false;
    const QStringView left = term.left(found->first).trimmed();
    const QStringView right = term.mid(found->first + found->second).trimmed();
    // With NULL in the column the comparison is unknown, and a filter admits only rows for which
    // it is true. A literal NULL on the other side has the same effect.
    return (isColumn(left, column) && isLiteral(right)) || (isColumn(right, column) && isLiteral(left));
}

bool leavesOut(QStringView text, QStringView column, int depth)
{
    // Inside an AND, a part nested too deeply only fails to help; another term can still give
    // true.
    if (depth > MaxDepth)
        return false;
    text = CheckRules::StripParentheses(text);
    // OR is split first because AND binds tighter: "a OR b AND c" must part into "a" and "b AND
    // c". A row can pass through one branch alone, so each branch has to shut out NULL.
    const std::vector<QStringView> branches = split(text, u"OR");
    if (branches.size() > 1)
        return std::all_of(branches.begin(), branches.end(),
                           [&](QStringView branch) { return leavesOut(branch, column, depth + 1); });
    const std::vector<QStringView> terms = split(text, u"AND");
    // A row must meet each term of an AND, so one term that fails on NULL is enough.
    if (terms.size() > 1)
        return std::any_of(terms.begin(), terms.end(), [&](QStringView term) { return leavesOut(term, column, depth + 1); });
    return termLeavesOut(text, column);
}

} // namespace

bool IndexFilter::LeavesOutNulls(QStringView filter, QStringView column)
{
    return leavesOut(filter, column, 0);
}

} // namespace vintrell::engine
