/*
 * Checks a filled database against its schema and its plan and returns what is broken as
 * sentences. Rows come either from the test server or from a script's inserts laid over earlier
 * rows, both keyed by schema and table name, and CheckFill then compares the rows before and
 * after. Its checks meet in a few helpers: ValueOf finds a column's value, Folded turns a value
 * into the text that equality goes by, and a small evaluator reads index filters and check
 * constraints. A filter or check the evaluator can not read is reported as such and does not count
 * as kept.
 */
#include "tests/engine/support/fillchecks.h"

#include "core/textutil.h"

#include "sql/collations.h"
#include "tests/engine/support/scriptrows.h"
#include "tests/sql/tds/server/serverwire.h"

#include <QtCore/QSet>

#include <cmath>
#include <limits>
#include <map>
#include <variant>

namespace vintrell::engine::testing {

using tds::SqlValue;
using tds::testserver::StoredRow;

namespace {

// Gives schema.name without brackets, the key of DatabaseRows and the name that plans and results
// are searched by.
QString fullName(const TableDescription &t)
{
    return t.schema + QLatin1Char('.') + t.name;
}

// Brings bits, whole numbers, floats and decimals to one type so that they can be compared with
// each other. Texts, dates and NULL give none, so a quoted '5' is not a number here.
std::optional<core::Decimal> number(const SqlValue &value)
{
    return std::visit(
        [](const auto &v) -> std::optional<core::Decimal> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return core::Decimal(v ? 1 : 0);
            else if constexpr (std::is_integral_v<T>)
                return core::Decimal(static_cast<long long>(v));
            else if constexpr (std::is_floating_point_v<T>)
                return core::Decimal(double(v));
            else if constexpr (std::is_same_v<T, core::Decimal>)
                return v;
            else
                return std::nullopt;
        },
        value);
}

// The key of a row's values of some columns as their collations compare them; NULL as "\0"
// (a unique index holds one NULL, as SQL Server counts them alike). None when the row was
// loaded without one of the columns. `table`, when given, names the columns' collations.
std::optional<QString> keyOf(const StoredRow &row, const QStringList &columns, const TableDescription *table = nullptr)
{
    QString key;
    for (const QString &c : columns) {
        const std::optional<SqlValue> v = ValueOf(row, c);
        if (!v)
            return std::nullopt;
        // With a table, the column's collation decides whether case matters; without one, case is
        // folded away.
        const std::optional<QString> folded = table ? Folded(*v, table->collation(c)) : Folded(*v);
        key += folded.value_or(QString(QChar(u'\0')));
        // Closes each value so that neighbours can not run together: "ab", "c" and "a", "bc" would
        // otherwise share the key "abc".
        key += QChar(u'\x01');
    }
    return key;
}

// A column the row was loaded without counts as NULL too, so callers pass over a row they could
// not look up in full.
bool anyNull(const StoredRow &row, const QStringList &columns)
{
    for (const QString &c : columns) {
        const std::optional<SqlValue> v = ValueOf(row, c);
        if (!v || tds::isNull(*v))
            return true;
    }
    return false;
}

// Writes a row for the messages, as in {Id=1, Name=x}, and stops at the shorter of the names and
// the values.
QString shown(const StoredRow &row)
{
    QStringList parts;
    for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i)
        parts << row.columns->at(i) + QLatin1Char('=') + tds::toText(row.values[size_t(i)]);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// --- the check evaluator, for the forms the generator writes -----------------------------------

QString stripped(QString text)
{
    // Takes off one outer pair a turn until none is left: "(([a]>(1)))" becomes "([a]>(1))" and
    // then "[a]>(1)".
    for (;;) {
        text = text.trimmed();
        if (text.size() < 2 || !text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
            return text;
        int depth = 0;
        bool closesAtEnd = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            depth += text[i] == QLatin1Char('(') ? 1 : text[i] == QLatin1Char(')') ? -1 : 0;
            // Depth back at zero before the last character means that the first parenthesis closes
            // early, as in "([a]=1) OR ([b]=2)". Cutting the ends there would leave unbalanced
            // text, so it is returned as it is.
            if (depth == 0 && i < text.size() - 1) {
                closesAtEnd = false;
                break;
            }
        }
        if (!closesAtEnd)
            return text;
        text = text.mid(1, text.size() - 2);
    }
}

// A column reference "[name]" with "]]" for "]", or none.
std::optional<QString> columnName(const QString &text)
{
    // Three characters are the least for a name, so "[]" is no column.
    if (text.size() < 3 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return std::nullopt;
    return text.mid(1, text.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
}

// A literal: a number or a quoted text (with or without N).
std::optional<SqlValue> literal(QString text)
{
    text = stripped(text);
    // The N goes just when a quote follows it; any other word starting with N is left whole.
    if (text.startsWith(QLatin1Char('N')) && text.size() > 1 && text[1] == QLatin1Char('\''))
        text = text.mid(1);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        return SqlValue(text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
    // Tried after the quoted form, so '5' stays a text while 5 and (5) become decimals.
    if (const auto d = core::Decimal::TryParse(text))
        return SqlValue(*d);
    return std::nullopt;
}

// The operator of a comparison outside brackets and quotes, longest first at each position.
struct Comparison
{
    QString left, op, right;
};
// Walks from the left and cuts at the first operator found, so "[Qty]>=(0)" gives "[Qty]", ">="
// and "0", with both sides freed of their outer parentheses.
std::optional<Comparison> splitComparison(const QString &text)
{
    bool bracket = false, quote = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A doubled quote ends the text and opens it again at the next character, so what follows
        // stays hidden from the search without a special case.
        if (quote) {
            quote = c != QLatin1Char('\'');
            continue;
        }
        if (bracket) {
            if (c == QLatin1Char(']')) {
                // "]]" is a bracket within the name; both characters are skipped and the name goes
                // on.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char(']'))
                    ++i;
                else
                    bracket = false;
            }
            continue;
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('\'')) {
            bracket = c == QLatin1Char('[');
            quote = c == QLatin1Char('\'');
            continue;
        }
        // With ">" ahead of ">=", the text "[a]>=(1)" would be cut into "[a]" and "=(1)", and the
        // right side could no longer be read as a literal.
        for (const char *op : {">=", "<=", "<>", "=", ">", "<"}) {
            const QString o = QString::fromLatin1(op);
            if (text.mid(i, o.size()) == o)
                return Comparison{stripped(text.left(i)), o, stripped(text.mid(i + o.size()))};
        }
    }
    return std::nullopt;
}

// -1, 0 or 1; none when the two can not be compared.
std::optional<int> compare(const SqlValue &a, const SqlValue &b)
{
    const auto na = number(a), nb = number(b);
    // Numbers compare by value whatever their types, so a bit or an int column can be held against
    // a decimal literal.
    if (na && nb)
        return core::Decimal::Compare(*na, *nb);
    if (std::holds_alternative<QString>(a) || std::holds_alternative<QString>(b)) {
        // Folding makes the comparison blind to case and trailing blanks. The caller has already
        // set NULLs aside, so the empty fallback does not stand for one.
        const QString fa = Folded(a).value_or(QString()), fb = Folded(b).value_or(QString());
        // Dates against a quoted date compare as their invariant texts, which sort by date.
        return fa < fb ? -1 : fa > fb ? 1 : 0;
    }
    // Two dates or two date-times: their invariant texts have one width and sort by time.
    if (a.index() != b.index())
        return std::nullopt;
    const QString ta = tds::toText(a), tb = tds::toText(b);
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

// One comparison against a row: true, false, or none for unknown (a NULL), which the
// constraint lets pass; not readable when the form is not one the evaluator reads.
struct Judged
{
    // Empty for SQL's unknown, which is not the same as false: a check passes on it and a filter
    // leaves the row out.
    std::optional<bool> holds;
    bool readable = true;
};
Judged judge(const QString &text, const StoredRow &row)
{
    const auto cmp = splitComparison(text);
    if (!cmp)
        return {std::nullopt, false};
    // The column has to stand on the left; a form such as "(0)<[a]" is answered as not readable.
    const auto leftColumn = columnName(cmp->left);
    if (!leftColumn)
        return {std::nullopt, false};
    const auto left = ValueOf(row, *leftColumn);
    std::optional<SqlValue> right;
    if (const auto rightColumn = columnName(cmp->right))
        right = ValueOf(row, *rightColumn);
    else
        right = literal(cmp->right);
    // A missing left value gives unknown if the right side was found. Without a right side the
    // answer is not readable, whatever the left one holds.
    if (!left || !right)
        return {std::nullopt, bool(right)}; // a column the load did not write: nothing to judge
    if (tds::isNull(*left) || tds::isNull(*right))
        return {std::nullopt, true};
    const auto order = compare(*left, *right);
    // Two kinds with no common order make the comparison unreadable instead of false, so the
    // caller reports the form and not the row.
    if (!order)
        return {std::nullopt, false};
    const int o = *order;
    const QString &op = cmp->op;
    // The operator is one of the six that splitComparison looks for, so the last branch stands for
    // "<".
    const bool holds = op == u">=" ? o >= 0 : op == u"<=" ? o <= 0 : op == u"<>" ? o != 0 : op == u"=" ? o == 0 : op == u">" ? o > 0 : o < 0;
    return {holds, true};
}

// A filter's truth for a row: SQL's three values, and unreadable for forms it does not know.
enum class Tri { False, True, Unknown, Unreadable };

// Splits at top-level " word " (outside brackets, quotes and parentheses).
QStringList splitTop(const QString &text, const QString &word)
{
    // The blanks belong to the separator, so "OR" is not found inside a longer word.
    const QString separator = QLatin1Char(' ') + word + QLatin1Char(' ');
    QStringList pieces;
    bool bracket = false, quote = false;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote) {
            quote = c != QLatin1Char('\'');
            continue;
        }
        if (bracket) {
            bracket = c != QLatin1Char(']');
            continue;
        }
        // Checked ahead of the bracket and quote tracking, at depth zero, so an OR within
        // parentheses stays in its piece and is split when evaluate has stripped that piece.
        if (depth == 0 && text.mid(i, separator.size()).compare(separator, Qt::CaseInsensitive) == 0) {
            pieces << text.mid(start, i - start);
            start = i + separator.size();
            // One less than the separator's length, as the loop adds the last step itself.
            i += separator.size() - 1;
            continue;
        }
        bracket = c == QLatin1Char('[');
        quote = c == QLatin1Char('\'');
        depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
    }
    // The rest after the last separator. Text without a separator comes back as one piece, which
    // is how evaluate tells that there is nothing to split.
    pieces << text.mid(start);
    return pieces;
}

Tri evaluate(const QString &text, const StoredRow &row, int depth)
{
    // Bounds the recursion; text nested deeper counts as unreadable.
    if (depth > 20)
        return Tri::Unreadable;
    // OR is split before AND because AND binds tighter: "a AND b OR c" has to become "a AND b" and
    // "c".
    const QStringList branches = splitTop(text, QStringLiteral("OR"));
    if (branches.size() > 1) {
        // Starts from the weakest answer of an OR. The loop does not stop at a true branch,
        // because a later branch that can not be read must still make the whole unreadable.
        Tri out = Tri::False;
        for (const QString &b : branches) {
            const Tri t = evaluate(stripped(b), row, depth + 1);
            if (t == Tri::Unreadable)
                return t;
            // True wins over all else, and unknown replaces just a false, as in SQL's three-valued
            // OR.
            if (t == Tri::True)
                out = Tri::True;
            else if (t == Tri::Unknown && out == Tri::False)
                out = Tri::Unknown;
        }
        return out;
    }
    const QStringList terms = splitTop(text, QStringLiteral("AND"));
    if (terms.size() > 1) {
        // The mirror of the OR above: it starts true, a false term settles it, and unknown
        // replaces just a true.
        Tri out = Tri::True;
        for (const QString &term : terms) {
            const Tri t = evaluate(stripped(term), row, depth + 1);
            if (t == Tri::Unreadable)
                return t;
            if (t == Tri::False)
                out = Tri::False;
            else if (t == Tri::Unknown && out == Tri::True)
                out = Tri::Unknown;
        }
        return out;
    }
    // Null tests are handled before the comparisons, as they hold no operator and judge could not
    // read them. Their answer is true or false and not unknown, even for a NULL.
    for (const auto &[suffix, wantNull] : {std::pair{QStringLiteral(" IS NOT NULL"), false}, std::pair{QStringLiteral(" IS NULL"), true}}) {
        if (!text.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        const auto column = columnName(stripped(text.left(text.size() - suffix.size())));
        if (!column)
            return Tri::Unreadable;
        const auto v = ValueOf(row, *column);
        if (!v)
            return Tri::Unreadable; // a column the load did not write
        // One equality serves both forms: for IS NOT NULL the wanted answer is false, so a value
        // that is not null gives true.
        return tds::isNull(*v) == wantNull ? Tri::True : Tri::False;
    }
    const Judged j = judge(text, row);
    if (!j.readable)
        return Tri::Unreadable;
    return !j.holds ? Tri::Unknown : *j.holds ? Tri::True : Tri::False;
}

} // namespace

// The server is asked by the quoted name, but the rows are filed under the plain one. Each
// described table gets an entry, which CheckFill relies on when it looks tables up with at().
DatabaseRows ReadDatabase(const tds::testserver::TestServer &server, const SchemaDescription &description)
{
    DatabaseRows out;
    for (const TableDescription &t : description.tables)
        out[fullName(t)] = server.storedRows(t.quotedName());
    return out;
}

// Gives the rows as they would stand after the script ran on top of `before`. New rows go behind
// the old ones, the order CheckFill counts on when it separates them; a table without inserts
// keeps its rows as they were.
DatabaseRows ScriptDatabase(const QString &script, const SchemaDescription &description, const DatabaseRows &before)
{
    const std::map<QString, ScriptTable> inserts = ReadScriptRows(script);
    DatabaseRows out = before;
    for (const TableDescription &t : description.tables) {
        const auto found = inserts.find(t.quotedName());
        if (found == inserts.end())
            continue;
        // One list of names is shared by all the new rows of the table, and the pointer keeps it
        // alive for as long as a row does.
        const auto columns = std::make_shared<const QStringList>(found->second.columns);
        QStringList types;
        // Lines the types up with the script's own column order, which may differ from the
        // table's, so that types[i] belongs to literals[i].
        for (const QString &c : *columns) {
            QString type;
            for (const ColumnDescription &d : t.columns)
                if (d.name == c)
                    type = d.type;
            types << type;
        }
        StoredRows &rows = out[fullName(t)];
        for (const QStringList &literals : found->second.rows) {
            StoredRow row{columns, {}};
            for (qsizetype i = 0; i < literals.size(); ++i)
                row.values.push_back(StoredValue(literals[i], types[i], t.collation(columns->at(i))));
            rows.push_back(std::move(row));
        }
    }
    return out;
}

// Finds a value by column name without regard to case. None means that the row was loaded without
// the column; a NULL that was loaded comes back as a null value, and callers treat the two
// differently.
std::optional<SqlValue> ValueOf(const StoredRow &row, const QString &column)
{
    for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i)
        if (core::EqualsOrdinalIgnoreCase(row.columns->at(i), column))
            return row.values[size_t(i)];
    return std::nullopt;
}

// Gives equal text for values that SQL Server would call equal under a collation blind to case,
// and none for NULL.
std::optional<QString> Folded(const SqlValue &value)
{
    if (tds::isNull(value))
        return std::nullopt;
    if (const auto *text = std::get_if<QString>(&value)) {
        QString t = *text;
        // SQL Server ignores trailing blanks when it compares, so "Ab  " and "AB" both end as
        // "AB"; leading blanks count and stay.
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        for (QChar &c : t)
            c = c.toUpper();
        return t;
    }
    // Scale does not matter to equality: 1.50 becomes "1.5" and 2.00 becomes "2", the same as a
    // whole 2. Bits are kept out and take their plain text below.
    if (const auto n = number(value); n && !std::holds_alternative<bool>(value)) {
        QString t = n->ToString();
        // Zeros are cut just behind a decimal point; without this test 100 would shrink to 1.
        if (t.contains(QLatin1Char('.'))) {
            while (t.endsWith(QLatin1Char('0')))
                t.chop(1);
            if (t.endsWith(QLatin1Char('.')))
                t.chop(1);
        }
        return t;
    }
    return tds::toText(value);
}

std::optional<QString> Folded(const SqlValue &value, const QString &collation)
{
    // A case-sensitive or binary collation compares the text as it is, but for trailing blanks.
    const bool keepsCase = collation.contains(QStringLiteral("_CS"), Qt::CaseInsensitive)
                           || collation.contains(QStringLiteral("_BIN"), Qt::CaseInsensitive);
    if (const auto *text = std::get_if<QString>(&value); text && keepsCase) {
        QString t = *text;
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        return t;
    }
    // Case-blind collations come here, and so do numbers and dates under any collation, since case
    // does not touch them.
    return Folded(value);
}

// None tells that the filter could not be read, which the caller must not take for a row outside
// the index.
std::optional<bool> InsideFilter(const QString &filter, const StoredRow &row)
{
    const Tri t = evaluate(stripped(filter), row, 0);
    if (t == Tri::Unreadable)
        return std::nullopt;
    return t == Tri::True; // unknown (a NULL compared) leaves the row out, as for WHERE
}

// Returns the reason why a value does not fit, or none when it fits. NULL fits any type here, and
// a type that no branch names passes.
std::optional<QString> OutOfRange(const SqlValue &value, const QString &type, const QString &collation)
{
    if (tds::isNull(value))
        return std::nullopt;
    const auto t = tds::testserver::ColumnType::Parse(type);
    const QString &b = t.base;
    const auto bad = [&](const QString &why) {
        return std::optional<QString>(QStringLiteral("%1 is out of %2: %3").arg(tds::toText(value), type, why));
    };
    static const std::map<QString, std::pair<qint64, qint64>> whole = {
        {QStringLiteral("tinyint"), {0, 255}},
        {QStringLiteral("smallint"), {-32768, 32767}},
        {QStringLiteral("int"), {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}},
        {QStringLiteral("bigint"), {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}},
    };
    if (const auto range = whole.find(b); range != whole.end()) {
        const auto n = number(value);
        // A value is whole when cutting its decimals changes nothing: 3.0 passes and 3.5 does not.
        // A text in a whole number column has no number and fails here as well.
        if (!n || core::Decimal::Compare(*n, core::Decimal::Truncate(*n)) != 0)
            return bad(QStringLiteral("not a whole number"));
        // Compared as decimals, because a double could not hold the limits of bigint exactly.
        if (*n < core::Decimal(static_cast<long long>(range->second.first))
            || *n > core::Decimal(static_cast<long long>(range->second.second)))
            return bad(QStringLiteral("outside the type's range"));
        return std::nullopt;
    }
    if (b == u"bit") {
        const auto n = number(value);
        return n && (*n == core::Decimal(0) || *n == core::Decimal(1)) ? std::nullopt : bad(QStringLiteral("not 0 or 1"));
    }
    if (b == u"decimal" || b == u"numeric" || b == u"money" || b == u"smallmoney") {
        const auto n = number(value);
        if (!n)
            return bad(QStringLiteral("not a number"));
        // The money types name no scale or precision, so theirs are set here: four decimals, with
        // 19 digits for money and 10 for smallmoney.
        const int scale = b == u"decimal" || b == u"numeric" ? t.scale : 4;
        const int precision = b == u"decimal" || b == u"numeric" ? t.precision : b == u"money" ? 19 : 10;
        // Rounding to the scale must leave the value as it is: at scale 2, 1.250 passes and 1.255
        // does not.
        if (core::Decimal::Compare(core::Decimal::Round(*n, scale), *n) != 0)
            return bad(QStringLiteral("more decimals than the type keeps"));
        const core::Decimal whole = core::Decimal::Truncate(*n);
        QString digits = (whole < core::Decimal(0) ? -whole : whole).ToString();
        // A lone 0 before the point takes no digit, so 0.25 fits decimal(2,2), which leaves no
        // room for whole digits.
        if (digits == u"0")
            digits.clear();
        // For decimal(5,2) three whole digits are left, so 999.99 fits and 1000 does not.
        if (digits.size() > precision - scale)
            return bad(QStringLiteral("more whole digits than the type keeps"));
        return std::nullopt;
    }
    if (b == u"date" || b == u"datetime" || b == u"smalldatetime" || b == u"datetime2") {
        QString text = tds::toText(value);
        if (const auto *s = std::get_if<QString>(&value))
            text = *s;
        // The first ten characters are the day as year, month and day, and in that form text order
        // is date order. The time of day is not checked.
        const QString day = text.left(10);
        const QString least = b == u"datetime" ? QStringLiteral("1753-01-01") : b == u"smalldatetime" ? QStringLiteral("1900-01-01")
                                                                                                       : QStringLiteral("0001-01-01");
        const QString most = b == u"smalldatetime" ? QStringLiteral("2079-06-06") : QStringLiteral("9999-12-31");
        // The length test comes first, since a shorter text could still sort between the two
        // limits.
        if (day.size() != 10 || day < least || day > most)
            return bad(QStringLiteral("outside the type's dates"));
        return std::nullopt;
    }
    const auto *text = std::get_if<QString>(&value);
    // Values that are not texts end here without a complaint, and a negative length sets no limit.
    if (!text || t.length < 0)
        return std::nullopt;
    if (b == u"nvarchar" || b == u"nchar") {
        // Counts UTF-16 units as nvarchar does, so a character outside the basic plane takes two.
        if (text->size() > t.length)
            return bad(QStringLiteral("longer than the column"));
    } else if (b == u"varchar" || b == u"char") {
        // The limit of varchar and char is in bytes, and how many a character takes depends on the
        // collation's code page.
        const int codePage = sql::CollationCodePage(collation);
        if (sql::EncodedLength(*text, codePage) > t.length)
            return bad(QStringLiteral("more bytes than the column holds in code page %1").arg(codePage));
    }
    return std::nullopt;
}

// Reads the definition as groups of OR joined by AND. For "([a]>=(1) AND [a]<=(9))" and a row with
// 12, the first term holds and the second does not, so the check is broken; with NULL both are
// unknown and it is kept. None means that a piece could not be read.
std::optional<bool> KeepsCheck(const QString &definition, const StoredRow &row)
{
    bool all = true;
    for (const QString &termText : stripped(definition).split(QStringLiteral(" AND "))) {
        const QStringList pieces = stripped(termText).split(QStringLiteral(" OR "));
        bool any = false, unknown = false;
        for (const QString &piece : pieces) {
            // A piece that can not be read ends the whole check at once, even if another piece of
            // its term already held.
            const Judged j = judge(stripped(piece), row);
            if (!j.readable)
                return std::nullopt;
            if (!j.holds)
                unknown = true;
            else if (*j.holds)
                any = true;
        }
        // A term that is unknown (a NULL, or a column the load left to SQL Server) passes.
        if (!any && !unknown)
            all = false;
    }
    return all;
}

// Runs in two passes. The first compares each planned table with what was asked and reported: row
// counts, NULL shares and identity values. The second looks at the rows as they now stand, old
// ones included, and tests keys, types and checks. Failures are gathered and the run goes on, so
// one call can report several.
QStringList CheckFill(const FillOutcome &o)
{
    QStringList broken;
    const auto fail = [&](const QString &text) { broken << text; };
    const SchemaDescription &d = o.schema->description;

    for (const TableDescription &t : d.tables) {
        const QString name = fullName(t);
        const StoredRows &before = o.before.at(name);
        const StoredRows &after = o.after.at(name);
        const TableFill *planned = o.plan->Find(name);
        const TableResult *result = nullptr;
        for (const TableResult &r : o.results)
            if (core::EqualsOrdinalIgnoreCase(r.Table(), name))
                result = &r;

        // Rows: the requested count, or fewer with the row maker's note; tables not filled keep
        // their rows.
        const size_t kept = planned && o.emptied ? 0 : before.size();
        if (!planned) {
            if (after.size() != before.size())
                fail(QStringLiteral("%1 is not filled but went from %2 to %3 rows.").arg(name).arg(before.size()).arg(after.size()));
            continue;
        }
        if (!result) {
            fail(QStringLiteral("%1 is planned but has no result.").arg(name));
            continue;
        }
        // Holds the engine's own count against the rows that are really there.
        if (after.size() != kept + size_t(result->Rows()))
            fail(QStringLiteral("%1 reports %2 new rows but holds %3 after keeping %4.")
                     .arg(name).arg(result->Rows()).arg(after.size()).arg(kept));
        if (result->Requested() != planned->Rows())
            fail(QStringLiteral("%1 reports %2 requested rows; the plan asked %3.").arg(name).arg(result->Requested()).arg(planned->Rows()));
        if (result->Rows() > result->Requested())
            fail(QStringLiteral("%1 got more rows than asked.").arg(name));
        // Getting fewer rows is allowed if a note explains it; the note must begin with the
        // table's name and "got" and hold " rows, as ".
        if (result->Rows() < result->Requested()) {
            bool noted = false;
            for (const QString &note : result->Notes())
                noted = noted || (note.startsWith(name + QStringLiteral(" got ")) && note.contains(QStringLiteral(" rows, as ")));
            if (!noted)
                fail(QStringLiteral("%1 got %2 of %3 rows without a note saying why.").arg(name).arg(result->Rows()).arg(result->Requested()));
        }
        // The new rows are those behind the kept ones. The smaller of the two sizes keeps the
        // start within the list when rows have gone missing.
        const StoredRows made(after.begin() + qsizetype(std::min(kept, after.size())), after.end());

        // NULL shares of the written nullable columns, within four standard deviations; 0 and
        // 100 exact. A self reference's first row has no parent yet, so it may add one NULL.
        const qint64 n = qint64(made.size());
        for (const ColumnFill &c : planned->Written()) {
            if (!c.Column().Nullable() || n == 0)
                continue;
            const int percent = c.Rule().NullPercent();
            qint64 nulls = 0;
            for (const StoredRow &row : made) {
                const auto v = ValueOf(row, c.Name());
                // A column the row was loaded without is not counted as a NULL.
                nulls += v && tds::isNull(*v) ? 1 : 0;
            }
            bool selfKey = false;
            for (const KeyFill &k : planned->Keys())
                for (const QString &kc : k.Columns())
                    selfKey = selfKey || (k.IsSelf() && core::EqualsOrdinalIgnoreCase(kc, c.Name()));
            const double p = percent / 100.0, expected = double(n) * p;
            // For 1000 rows at 20 percent, 200 NULLs are expected and the spread is 4 * sqrt(160),
            // about 50.6, so 150 to 250 of them pass.
            const double spread = 4.0 * std::sqrt(double(n) * p * (1.0 - p)) + (selfKey ? 1.0 : 0.0);
            const bool ok = percent == 0 ? nulls <= (selfKey ? 1 : 0) : percent == 100 ? nulls == n : std::abs(double(nulls) - expected) <= spread;
            if (!ok)
                fail(QStringLiteral("%1.%2 has %3 NULLs in %4 new rows; the share asked is %5%.")
                         .arg(name, c.Name()).arg(nulls).arg(n).arg(percent));
        }

        // Identity values go on from the old ones in the increment's direction, never repeating.
        for (const ColumnDescription &c : t.columns) {
            if (!c.identity)
                continue;
            const qint64 step = c.identity->increment;
            QSet<qint64> seen;
            std::optional<qint64> edge; // the furthest old value in the increment's direction
            const auto valueOf = [&](const StoredRow &row) -> std::optional<qint64> {
                const auto v = ValueOf(row, c.name);
                const auto num = v ? number(*v) : std::nullopt;
                return num ? std::optional<qint64>(qint64(num->ToDouble())) : std::nullopt;
            };
            for (size_t i = 0; i < kept && i < after.size(); ++i)
                if (const auto v = valueOf(after[i])) {
                    seen.insert(*v);
                    // With a rising increment the largest old value counts, with a falling one the
                    // smallest: old values 1, 5, 3 and step 1 give 5.
                    edge = !edge ? *v : step > 0 ? std::max(*edge, *v) : std::min(*edge, *v);
                }
            std::optional<qint64> previous;
            for (const StoredRow &row : made) {
                const auto v = valueOf(row);
                if (!v) {
                    fail(QStringLiteral("%1.%2 has a new row without an identity value.").arg(name, c.name));
                    break;
                }
                if (seen.contains(*v))
                    fail(QStringLiteral("%1.%2 hands out %3 again.").arg(name, c.name).arg(*v));
                // The first new row is held against the old rows' edge, each later one against the
                // row before it.
                const std::optional<qint64> from = previous ? previous : edge;
                // Looks at the direction alone and not at the distance, so gaps pass: 5 followed
                // by 9 is fine for an increment of 1.
                if (from && (step > 0 ? *v <= *from : *v >= *from))
                    fail(QStringLiteral("%1.%2 goes from %3 to %4 against its increment %5.").arg(name, c.name).arg(*from).arg(*v).arg(step));
                // Reached with no earlier value to go by. The seed is demanded just after
                // emptying, because a table that merely holds no rows may have used up values
                // before.
                if (!from && o.emptied && *v != c.identity->seed)
                    fail(QStringLiteral("%1.%2 starts at %3 after emptying, not at its seed %4.").arg(name, c.name).arg(*v).arg(c.identity->seed));
                seen.insert(*v);
                previous = *v;
            }
        }
    }

    for (const TableDescription &t : d.tables) {
        const QString name = fullName(t);
        const StoredRows &rows = o.after.at(name);

        // Unique sets: the primary key and the unique indexes, old rows included; a filter of
        // the form ([c] IS NOT NULL) leaves out the rows it names.
        std::vector<std::pair<QString, QStringList>> sets;
        // Runs in step with the sets: the same index gives a set's filter, and the primary key
        // gets an empty one.
        std::vector<QString> filters;
        if (!t.primaryKey.isEmpty()) {
            sets.emplace_back(t.primaryKeyName, t.primaryKey);
            filters.emplace_back();
        }
        for (const IndexDescription &u : t.uniqueIndexes) {
            sets.emplace_back(u.name, u.columns);
            filters.push_back(u.filter);
        }
        for (size_t s = 0; s < sets.size(); ++s) {
            QSet<QString> keys;
            for (const StoredRow &row : rows) {
                // A filtered index holds the rows its filter is true for; NULLs inside it count
                // as equal, as SQL Server counts them.
                if (!filters[s].isEmpty()) {
                    const std::optional<bool> inside = InsideFilter(filters[s], row);
                    if (!inside) {
                        fail(QStringLiteral("%1 has a filter the checks can not read: %2").arg(name, filters[s]));
                        // One message is enough for the set, as the same filter would fail on the
                        // next row too.
                        break;
                    }
                    if (!*inside)
                        continue;
                }
                const auto key = keyOf(row, sets[s].second, &t);
                // A row loaded without one of the columns can not be judged, for instance when the
                // server fills that column itself.
                if (!key)
                    continue;
                if (keys.contains(*key))
                    fail(QStringLiteral("%1 breaks its unique set %2 with %3.").arg(name, sets[s].first, shown(row)));
                keys.insert(*key);
            }
        }

        // Foreign keys: every tuple without a NULL names a row of its parent.
        for (const ForeignKeyDescription &f : t.foreignKeys) {
            const QString parentName = f.referencedSchema + QLatin1Char('.') + f.referencedTable;
            QSet<QString> parents;
            const TableDescription *parentTable = nullptr;
            for (const TableDescription &p : d.tables)
                if (fullName(p) == parentName)
                    parentTable = &p;
            for (const StoredRow &row : o.after.at(parentName))
                if (const auto key = keyOf(row, f.referencedColumns, parentTable))
                    parents.insert(*key);
            for (const StoredRow &row : rows) {
                // A NULL in one column is enough to free the whole tuple from the constraint, as
                // SQL Server does by default.
                if (anyNull(row, f.columns))
                    continue;
                const auto key = keyOf(row, f.columns, parentTable);
                if (key && !parents.contains(*key))
                    fail(QStringLiteral("%1 points through %2 at no row of %3: %4").arg(name, f.name, parentName, shown(row)));
            }
        }

        // A one-per-parent key names each parent row at most once.
        if (const TableFill *planned = o.plan->Find(name)) {
            for (const KeyFill &k : planned->Keys()) {
                if (!k.OnePerParent())
                    continue;
                const QStringList columns(k.Columns().begin(), k.Columns().end());
                QSet<QString> used;
                for (const StoredRow &row : rows) {
                    // A row with a NULL names no parent, so several of them may stand side by
                    // side.
                    if (anyNull(row, columns))
                        continue;
                    const auto key = keyOf(row, columns);
                    if (key && used.contains(*key))
                        fail(QStringLiteral("%1 shares a parent through the one-per-parent key %2: %3").arg(name, k.Name(), shown(row)));
                    if (key)
                        used.insert(*key);
                }
            }
        }

        // Every value is one its column's type holds: whole numbers in range, decimals within
        // precision and scale, dates within the type's years, text within the column's length
        // (bytes of its code page for char and varchar).
        for (const ColumnDescription &c : t.columns) {
            for (const StoredRow &row : rows) {
                const auto v = ValueOf(row, c.name);
                if (!v)
                    continue;
                if (const auto why = OutOfRange(*v, c.type, t.collation(c.name))) {
                    fail(QStringLiteral("%1.%2 holds a value its type can not: %3").arg(name, c.name, *why));
                    // Stops at the column's first bad value, so a wrong generator gives one
                    // message and not one for each row.
                    break;
                }
            }
        }

        // Check constraints hold on every row.
        for (const CheckDescription &k : t.checks) {
            for (const StoredRow &row : rows) {
                const auto keeps = KeepsCheck(k.definition, row);
                if (!keeps) {
                    fail(QStringLiteral("%1: the checks can not read %2 %3.").arg(name, k.name, k.definition));
                    // An unreadable definition is reported once for the constraint, while a broken
                    // one is reported for each row that breaks it.
                    break;
                }
                if (!*keeps)
                    fail(QStringLiteral("%1 breaks %2 %3 with %4.").arg(name, k.name, k.definition, shown(row)));
            }
        }
    }
    return broken;
}

} // namespace vintrell::engine::testing
