#include "engine/plan/checkrules.h"

#include "core/decimal.h"
#include "core/textutil.h"

#include <array>
#include <vector>

namespace vintrell::engine {

namespace {

// The operators in the order they are tried at each position, so ">=" wins over ">".
constexpr std::array<QStringView, 7> Operators = {u">=", u"<=", u"<>", u"!=", u"=", u">", u"<"};

// Walks a text left to right keeping the state that decides whether a position is at top level:
// outside brackets, outside quoted text, at parenthesis depth 0.
class TopLevel
{
public:
    bool atTop() const { return !m_quoted && !m_bracketed && m_depth == 0; }

    // Takes the character at the position after the position was tested.
    void step(QChar c)
    {
        if (m_quoted) {
            if (c == u'\'')
                m_quoted = false;
        } else if (m_bracketed) {
            if (c == u']')
                m_bracketed = false;
        } else if (c == u'[') {
            m_bracketed = true;
        } else if (c == u'\'') {
            m_quoted = true;
        } else if (c == u'(') {
            ++m_depth;
        } else if (c == u')') {
            --m_depth;
        }
    }

private:
    bool m_quoted = false;
    bool m_bracketed = false;
    long m_depth = 0;
};

// The pieces of `text` between top-level occurrences of " word " (ignoring case), trimmed.
std::vector<QStringView> split(QStringView text, QStringView word)
{
    const QString separator = u' ' + word.toString() + u' ';
    std::vector<QStringView> pieces;
    TopLevel state;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (state.atTop() && i >= start && i + separator.size() <= text.size()
            && core::EqualsOrdinalIgnoreCase(text.mid(i, separator.size()), separator)) {
            pieces.push_back(text.mid(start, i - start).trimmed());
            // The separator's characters are blanks and letters: they do not change the state.
            start = i + separator.size();
        }
        state.step(text[i]);
    }
    pieces.push_back(text.mid(start).trimmed());
    return pieces;
}

// The first top-level operator: its position and text.
std::optional<std::pair<qsizetype, QStringView>> findOperator(QStringView text)
{
    TopLevel state;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (state.atTop()) {
            for (QStringView op : Operators) {
                if (text.mid(i, op.size()) == op)
                    return std::pair{i, op};
            }
        }
        state.step(text[i]);
    }
    return std::nullopt;
}

// The name inside a column reference "[name]", or nothing.
std::optional<QString> columnReference(QStringView text)
{
    text = CheckRules::StripParentheses(text);
    if (text.size() <= 2 || text.front() != u'[' || text.back() != u']')
        return std::nullopt;
    const QStringView inside = text.mid(1, text.size() - 2);
    if (inside.contains(u']'))
        return std::nullopt;
    return inside.toString();
}

QString flipped(QStringView op)
{
    if (op == u">")
        return QStringLiteral("<");
    if (op == u"<")
        return QStringLiteral(">");
    if (op == u">=")
        return QStringLiteral("<=");
    if (op == u"<=")
        return QStringLiteral(">=");
    return op.toString();
}

// len(...) > 0, len(...) >= 0 or >= 1, or the same with datalength: generated text is never
// empty, so these hold.
bool isLengthTest(QStringView left, QStringView op, const std::optional<QString> &literal)
{
    const auto startsWithCall = [&](QStringView word) {
        return left.size() > word.size() && core::EqualsOrdinalIgnoreCase(left.left(word.size()), word)
               && left[word.size()] == u'(';
    };
    if (!startsWithCall(u"len") && !startsWithCall(u"datalength"))
        return false;
    if (!literal)
        return false;
    return (op == u">" && *literal == u"0") || (op == u">=" && (*literal == u"0" || *literal == u"1"));
}

struct Collected
{
    std::vector<CheckBound> bounds;
    std::vector<CheckList> lists;
    std::vector<OrderFill> orders;
};

// One piece of an OR chain: "[column] = literal".
bool readListPiece(QStringView piece, QString &column, QString &value)
{
    piece = CheckRules::StripParentheses(piece);
    const auto op = findOperator(piece);
    if (!op || op->second != u"=")
        return false;
    const std::optional<QString> name = columnReference(piece.left(op->first));
    const std::optional<QString> literal = CheckRules::ReadLiteral(CheckRules::StripParentheses(piece.mid(op->first + 1)));
    if (!name || !literal)
        return false;
    column = *name;
    value = *literal;
    return true;
}

bool readTerm(const QString &constraintName, QStringView term, Collected &out)
{
    term = CheckRules::StripParentheses(term);

    // 1. An OR chain of equalities on one column: a list.
    const std::vector<QStringView> pieces = split(term, u"OR");
    if (pieces.size() > 1) {
        QString column;
        std::vector<QString> values;
        for (QStringView piece : pieces) {
            QString pieceColumn;
            QString value;
            if (!readListPiece(piece, pieceColumn, value))
                return false;
            if (values.empty())
                column = pieceColumn;
            else if (!core::EqualsOrdinalIgnoreCase(pieceColumn, column))
                return false;
            values.push_back(value);
        }
        out.lists.emplace_back(CheckList::Fields{.Column = column, .Values = TextList(std::move(values))});
        return true;
    }

    // 2. "[column] is not null" holds for every filled value.
    constexpr QStringView notNull = u"is not null";
    if (term.size() > 10 && core::EqualsOrdinalIgnoreCase(term.right(notNull.size()), notNull)
        && columnReference(term.left(term.size() - notNull.size()).trimmed())) {
        return true;
    }

    // 3. The operator and its two sides.
    const auto op = findOperator(term);
    if (!op)
        return false;
    const QStringView left = CheckRules::StripParentheses(term.left(op->first));
    const QStringView right = CheckRules::StripParentheses(term.mid(op->first + op->second.size()));
    const std::optional<QString> leftColumn = columnReference(left);
    const std::optional<QString> rightColumn = columnReference(right);

    // 5. Two columns: an ordering.
    if (leftColumn && rightColumn) {
        if (op->second == u"<" || op->second == u"<=") {
            out.orders.emplace_back(OrderFill::Fields{
                .Name = constraintName, .Lower = *leftColumn, .Upper = *rightColumn, .Strict = op->second == u"<"});
            return true;
        }
        if (op->second == u">" || op->second == u">=") {
            out.orders.emplace_back(OrderFill::Fields{
                .Name = constraintName, .Lower = *rightColumn, .Upper = *leftColumn, .Strict = op->second == u">"});
            return true;
        }
        return false;
    }

    // 6-7. One column against a literal, the column on either side; or a length test.
    QString opText = op->second.toString();
    QString column;
    QStringView literalText;
    if (leftColumn) {
        column = *leftColumn;
        literalText = right;
    } else if (rightColumn) {
        column = *rightColumn;
        opText = flipped(op->second);
        literalText = left;
    } else {
        return isLengthTest(left, op->second, CheckRules::ReadLiteral(right));
    }

    // 8-10.
    const std::optional<QString> literal = CheckRules::ReadLiteral(literalText);
    if (!literal)
        return false;
    if (opText == u"<>" || opText == u"!=")
        return literal->isEmpty();
    out.bounds.emplace_back(CheckBound::Fields{.Column = column, .Op = opText, .Literal = *literal});
    return true;
}

} // namespace

QStringView CheckRules::StripParentheses(QStringView text)
{
    text = text.trimmed();
    if (text.size() < 2 || text.front() != u'(')
        return text;
    // Find, once, the parenthesis closing each "(" that a strip can reach: the blanks and "("
    // stepped over hold no quote, so matches counted from the first character stay right for
    // every inner start. Parentheses inside quoted text do not count.
    std::vector<qsizetype> open;
    std::vector<qsizetype> closing(text.size(), -1);
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && c == u'(') {
            open.push_back(i);
        } else if (!quoted && c == u')' && !open.empty()) {
            closing[open.back()] = i;
            open.pop_back();
            if (open.empty())
                break; // the first "(" is closed: nothing further is needed
        }
    }
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (last - first + 1 >= 2 && text[first] == u'(' && closing[first] == last) {
        ++first;
        --last;
        while (first <= last && text[first].isSpace())
            ++first;
        while (last >= first && text[last].isSpace())
            --last;
    }
    return text.mid(first, last - first + 1);
}

std::optional<QString> CheckRules::ReadLiteral(QStringView text)
{
    text = text.trimmed();
    if (text.size() >= 2 && (text.front() == u'N' || text.front() == u'n') && text[1] == u'\'')
        text = text.mid(1);
    if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') {
        QString inside = text.mid(1, text.size() - 2).toString();
        inside.replace(QStringLiteral("''"), QStringLiteral("'"));
        return inside;
    }
    if (core::Decimal::TryParse(text))
        return text.toString();
    return std::nullopt;
}

CheckRead CheckRules::Read(const QString &name, QStringView definition)
{
    Collected collected;
    bool readable = true;
    for (QStringView term : split(StripParentheses(definition), u"AND")) {
        if (!readTerm(name, term, collected))
            readable = false;
    }
    return CheckRead({.Bounds = core::RecordList<CheckBound>(std::move(collected.bounds)),
                      .Lists = core::RecordList<CheckList>(std::move(collected.lists)),
                      .Orders = core::RecordList<OrderFill>(std::move(collected.orders)),
                      .Readable = readable});
}

} // namespace vintrell::engine
