/*
 * Parses the INSERT lines of a script back into rows of literal texts per table, and turns such a
 * literal either into a text that two sources can be compared by or into the typed value a column
 * would hold. LiteralText strips quotes, casts and character codes; StoredValue builds on it,
 * while Comparable expects a text already free of them. Both of these choose by the type name
 * without its length. Rows and literals that can not be read throw std::runtime_error, but
 * Comparable answers with an "unreadable" text, so the trouble shows up as a difference in the
 * comparison.
 */
#include "tests/engine/support/scriptrows.h"

#include "core/date.h"
#include "core/decimal.h"
#include "core/guid.h"
#include "core/sqlclock.h"
#include "sql/collations.h"

#include <QtCore/QRegularExpression>

#include <stdexcept>

namespace vintrell::engine::testing {

namespace {

const QString InsertHead = QStringLiteral("INSERT INTO ");

// The pieces of a row "(a, b, c)," at the ", " that stand outside quotes and parentheses.
QStringList splitRow(const QString &line)
{
    // Rows end in a comma, the last one of a statement in a semicolon; one such sign is taken off
    // before the parentheses are checked.
    QString inner = line;
    if (inner.endsWith(u',') || inner.endsWith(u';'))
        inner.chop(1);
    if (!inner.startsWith(u'(') || !inner.endsWith(u')'))
        throw std::runtime_error("not a row line: " + line.left(200).toStdString());
    inner = inner.mid(1, inner.size() - 2);
    QStringList out;
    // With these two, "(1, N'a, b', NCHAR(10))," gives the three pieces 1, N'a, b' and NCHAR(10):
    // the comma in the text is passed over because `quoted` is on there.
    bool quoted = false;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == u'\'')
            quoted = !quoted; // a doubled quote turns it off and on again
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        else if (!quoted && depth == 0 && c == u',' && i + 1 < inner.size() && inner[i + 1] == u' ') {
            // The next piece starts behind the comma and the space; the extra step of `i` and the
            // loop's own step land exactly there.
            out << inner.mid(start, i - start);
            start = i + 2;
            ++i;
        }
    }
    // The last piece has no separator behind it. For the same reason "()" gives one empty piece
    // rather than none.
    out << inner.mid(start);
    return out;
}

// The names of a bracketed, comma-separated column list "[a], [b]]c]".
QStringList bracketNames(const QString &list)
{
    // Characters outside brackets are skipped, so the caller may leave the list's own parentheses
    // on. "([a], [b]]c])" gives a and b]c.
    QStringList names;
    QString current;
    bool inside = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (!inside) {
            if (c == u'[')
                inside = true;
            continue;
        }
        if (c == u']') {
            // A doubled "]" is one letter of the name; taking the first for the end would cut the
            // name in two.
            if (i + 1 < list.size() && list[i + 1] == u']') {
                current += u']';
                ++i;
                continue;
            }
            names << current;
            current.clear();
            inside = false;
            continue;
        }
        current += c;
    }
    return names;
}

// One quoted run 'it''s' (with or without N) or a CHAR/NCHAR code, from `i` on.
bool readPart(const QString &text, qsizetype &i, QString &out)
{
    // Appends the decoded letters to `out` and leaves `i` just behind the part. On false both may
    // already have moved, so a caller has to give up rather than try another reading.
    for (const QString &code : {QStringLiteral("NCHAR("), QStringLiteral("CHAR(")}) {
        if (text.mid(i).startsWith(code)) {
            const qsizetype close = text.indexOf(u')', i);
            if (close < 0)
                return false;
            // The decimal code becomes one UTF-16 unit, so NCHAR(10) is a line feed and a letter
            // outside the basic plane takes two parts.
            out += QChar(char16_t(text.mid(i + code.size(), close - i - code.size()).toInt()));
            i = close + 1;
            return true;
        }
    }
    if (i < text.size() && text[i] == u'N')
        ++i;
    if (i >= text.size() || text[i] != u'\'')
        return false;
    ++i;
    for (;;) {
        if (i >= text.size())
            return false;
        if (text[i] == u'\'') {
            // Two quotes in a row stand for one in the text; a single one closes the run.
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        out += text[i++];
    }
}

// Counts 100 ns ticks: the day number times 864,000,000,000 (86,400 s of 10,000,000 ticks) plus
// the time of day. A text of another form gives none, and the caller decides whether that is an
// error.
std::optional<qint64> ticksOf(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,7}))?)?$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 day = core::Date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).DayNumber();
    qint64 ticks = day * 864000000000LL;
    // A date without a time counts as midnight.
    if (m.capturedLength(4) > 0) {
        ticks += (m.captured(4).toLongLong() * 3600 + m.captured(5).toLongLong() * 60 + m.captured(6).toLongLong()) * 10000000LL;
        // The fraction is padded on the right to seven digits, so ".5" reads as 5000000 ticks,
        // half a second. A missing fraction becomes seven zeros.
        ticks += m.captured(7).leftJustified(7, u'0').toLongLong();
    }
    return ticks;
}

// "Decimal(10, 2)" becomes "decimal", the form the type comparisons below expect.
QString baseType(const QString &type)
{
    return type.section(u'(', 0, 0).trimmed().toLower();
}

} // namespace

// Each row has to stand on one line. When several statements insert into the same table their rows
// are gathered in one entry, with the column names of the latest head.
std::map<QString, ScriptTable> ReadScriptRows(const QString &script)
{
    std::map<QString, ScriptTable> tables;
    // Points into the map; std::map keeps its entries in place, so adding further tables does not
    // invalidate it.
    ScriptTable *current = nullptr;
    for (const QString &line : script.split(u'\n')) {
        const QString text = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (text.startsWith(InsertHead) && text.endsWith(QStringLiteral(") VALUES"))) {
            const qsizetype open = text.indexOf(QStringLiteral("] ("));
            if (open < 0)
                throw std::runtime_error("not an INSERT head: " + text.toStdString());
            // `open` is the "]" that ends the table name and is kept: "INSERT INTO [s].[t] ([a],
            // [b]) VALUES" gives "[s].[t]".
            const QString name = text.mid(InsertHead.size(), open + 1 - InsertHead.size());
            current = &tables[name];
            // Takes the text from the opening parenthesis on and drops " VALUES", which leaves
            // "([a], [b])".
            current->columns = bracketNames(text.mid(open + 2, text.size() - open - 2 - int(qstrlen(" VALUES"))));
            continue;
        }
        if (current && text.startsWith(u'(')) {
            const QStringList values = splitRow(text);
            // Besides a malformed script this catches a line cut at the wrong commas.
            if (values.size() != current->columns.size())
                throw std::runtime_error("a row of another width: " + text.left(200).toStdString());
            current->rows.push_back(values);
            continue;
        }
        // A line that is neither head nor row ends the table, so a later line that happens to
        // start with a parenthesis is not taken for one of its rows.
        current = nullptr;
    }
    return tables;
}

std::optional<QString> LiteralText(const QString &literal)
{
    // Bare NULL is the missing value; the quoted text N'NULL' goes on to the text branch.
    if (literal == u"NULL")
        return std::nullopt;
    // Has to come before the general CAST branch, which knows the casts to varchar(max) and
    // nvarchar(max) and would throw on a date.
    static const QRegularExpression castOfTime(QStringLiteral(R"(^CAST\('([^']*)' AS (date|datetime|smalldatetime|datetime2\(7\)|datetimeoffset\(7\)|time\(7\))\)$)"));
    if (const auto m = castOfTime.match(literal); m.hasMatch())
        return m.captured(1);
    QString out;
    qsizetype i = 0;
    if (literal.startsWith(QStringLiteral("CAST("))) {
        i = 5;
        if (!readPart(literal, i, out))
            throw std::runtime_error("not a text literal: " + literal.left(200).toStdString());
        // The cast wraps the first part and the others follow with " + ": CAST(N'a' AS
        // nvarchar(max)) + NCHAR(10) + N'b' gives a, a line feed and b.
        for (const QString &close : {QStringLiteral(" AS nvarchar(max))"), QStringLiteral(" AS varchar(max))")})
            if (literal.mid(i).startsWith(close)) {
                i += close.size();
                break;
            }
        while (i < literal.size()) {
            if (!literal.mid(i).startsWith(QStringLiteral(" + ")))
                throw std::runtime_error("not a text literal: " + literal.left(200).toStdString());
            i += 3;
            if (!readPart(literal, i, out))
                throw std::runtime_error("not a text literal: " + literal.left(200).toStdString());
        }
        return out;
    }
    if (literal.startsWith(u'\'') || literal.startsWith(QStringLiteral("N'"))) {
        // Anything left behind the closing quote makes the literal unreadable rather than being
        // dropped.
        if (!readPart(literal, i, out) || i != literal.size())
            throw std::runtime_error("not a text literal: " + literal.left(200).toStdString());
        return out;
    }
    return literal; // a number, a bit, bytes
}

std::optional<QString> Comparable(const std::optional<QString> &text, const QString &type)
{
    if (!text || text->isNull())
        return std::nullopt;
    const QString t = baseType(type);
    const QString &v = *text;
    if (t == u"bit")
        return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0 ? QStringLiteral("1") : QStringLiteral("0");
    if (t == u"float" || t == u"real") {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Seventeen significant digits tell any two doubles apart, so 0.5 and 5E-1 give one text
        // while neighbouring values stay different.
        return ok ? QString::number(d, 'g', 17) : QStringLiteral("unreadable float ") + v;
    }
    // The ending "int" covers tinyint, smallint, int and bigint.
    if (t == u"decimal" || t == u"numeric" || t == u"money" || t == u"smallmoney" || t.endsWith(u"int")) {
        const auto d = core::Decimal::TryParse(v);
        if (!d)
            return QStringLiteral("unreadable number ") + v;
        QString n = d->ToString();
        if (n.contains(u'.')) {
            // Zeros go only when there is a decimal point: 1.50 becomes 1.5 and 2.00 becomes 2,
            // but 100 stays 100.
            while (n.endsWith(u'0'))
                n.chop(1);
            if (n.endsWith(u'.'))
                n.chop(1);
        }
        return n == u"-0" ? QStringLiteral("0") : n;
    }
    if (t == u"uniqueidentifier")
        return v.toUpper();
    if (t == u"date")
        return v.left(10);
    if (t == u"datetime" || t == u"smalldatetime" || t == u"datetime2") {
        const auto ticks = ticksOf(v);
        if (!ticks)
            return QStringLiteral("unreadable date-time ") + v;
        // A text with finer digits and the value the server rounded fall on the same step count,
        // so they compare as equal.
        if (t == u"datetime") // the 1/300 s the type keeps
            return QString::number(core::ThreeHundredthsOf(*ticks));
        if (t == u"smalldatetime")
            return QString::number(core::SmallDateTimeMinutesOf(*ticks));
        return QString::number(*ticks);
    }
    return v;
}

tds::SqlValue StoredValue(const QString &literal, const QString &type, const QString &collation)
{
    const std::optional<QString> text = LiteralText(literal);
    if (!text)
        return {};
    const QString t = baseType(type);
    const QString &v = *text;
    const auto unreadable = [&]() -> std::runtime_error {
        return std::runtime_error("not a " + type.toStdString() + " literal: " + literal.left(200).toStdString());
    };
    if (t == u"varchar" || t == u"char" || t == u"text") {
        const int codePage = sql::CollationCodePage(collation);
        return sql::StoredText(v, codePage);
    }
    if (t == u"nvarchar" || t == u"nchar" || t == u"ntext" || t == u"xml")
        return v;
    if (t == u"bit")
        return v == u"1";
    if (t == u"float" || t == u"real") {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw unreadable();
        return d;
    }
    // Whole numbers come back as decimals too, so a test compares one kind of value for these
    // types.
    if (t == u"decimal" || t == u"numeric" || t == u"money" || t == u"smallmoney" || t.endsWith(u"int")) {
        const auto d = core::Decimal::TryParse(v);
        if (!d)
            throw unreadable();
        return *d;
    }
    if (t == u"uniqueidentifier") {
        const auto g = core::Guid::TryParse(v);
        if (!g)
            throw unreadable();
        return *g;
    }
    if (t == u"date") {
        const auto d = core::Date::TryParse(v.left(10));
        if (!d)
            throw unreadable();
        return *d;
    }
    if (t == u"datetime" || t == u"smalldatetime" || t == u"datetime2") {
        const auto ticks = ticksOf(v);
        if (!ticks)
            throw unreadable();
        // Rounded to the step of the type and turned back into ticks, so the result equals what is
        // read from the column.
        qint64 kept = *ticks;
        if (t == u"datetime") // to the nearest 1/300 s
            kept = core::TicksOfThreeHundredths(core::ThreeHundredthsOf(kept));
        else if (t == u"smalldatetime") // to the nearest minute
            kept = core::SmallDateTimeMinutesOf(kept) * core::TimeSpan::TicksPerMinute;
        return core::DateTime(kept);
    }
    return v; // time, datetimeoffset and bytes stay as their texts
}

// Goes through the value's text, so stored values and literals are brought into form by the same
// rules.
std::optional<QString> Comparable(const tds::SqlValue &value, const QString &type)
{
    if (tds::isNull(value))
        return std::nullopt;
    return Comparable(std::optional<QString>(tds::toText(value)), type);
}

} // namespace vintrell::engine::testing
