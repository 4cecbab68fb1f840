// The reads a fill sends before and while it loads, answered from the server's tables: capped and
// filtered row reads, a column's maximum, the identity facts, emptying a table (refused while
// another table's rows point at it), clearing key columns, switching triggers off and on, and
// the transaction count with the transaction statements a batch begins or ends with. Only the
// exact shapes the engine writes are recognised; names are quoted with brackets, "]" doubled
// inside.

#include "tests/sql/tds/server/serverconnection.h"

#include "core/textutil.h"
#include "tests/sql/tds/server/serverwire.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace vintrell::tds::testserver {

namespace {

// Reads a statement from left to right, moving past what it recognises. After a failed table() or
// names() the position may already have moved, so callers that try another shape start again with
// a new Cursor on the same text.
class Cursor
{
public:
    explicit Cursor(QString text) : m_text(std::move(text)) {}

    // Advances only on a match, so a failed try costs nothing and an optional part can be tested
    // with it. Letter case is ignored, but blanks must be exactly those in the word.
    bool literal(QStringView word)
    {
        if (!QStringView(m_text).mid(m_pos).startsWith(word, Qt::CaseInsensitive))
            return false;
        m_pos += word.size();
        return true;
    }
    // Gives the name without its brackets and with doubled ones undone: "[a]]b]" gives "a]b". A
    // name that is never closed gives nothing and leaves the position where it was.
    std::optional<QString> quoted()
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('['))
            return std::nullopt;
        QString name;
        for (qsizetype i = m_pos + 1; i < m_text.size(); ++i) {
            if (m_text[i] != QLatin1Char(']')) {
                name += m_text[i];
            } else if (i + 1 < m_text.size() && m_text[i + 1] == QLatin1Char(']')) {
                // A doubled "]" stands for one character of the name. Skipping its second half
                // keeps it from being taken for the closing bracket.
                name += QLatin1Char(']');
                ++i;
            } else {
                m_pos = i + 1;
                return name;
            }
        }
        return std::nullopt;
    }
    /// Quoted names joined by `separator`.
    std::optional<QStringList> names(QStringView separator, QStringView after = {})
    {
        // `after` is text that must follow each name. With " AND " and " IS NOT NULL", the text
        // "[a] IS NOT NULL AND [b] IS NOT NULL" gives a and b. At least one name is needed, and a
        // separator with no name behind it fails the whole list.
        QStringList out;
        do {
            auto name = quoted();
            if (!name || (!after.isEmpty() && !literal(after)))
                return std::nullopt;
            out << *name;
        } while (literal(separator));
        return out;
    }
    // Schema and name as a list of two. A third part is not read and stays in the text, where the
    // caller's next literal() or atEnd() refuses it.
    std::optional<QStringList> table()
    {
        auto schema = quoted();
        if (!schema || !literal(u"."))
            return std::nullopt;
        auto name = quoted();
        if (!name)
            return std::nullopt;
        return QStringList{*schema, *name};
    }
    // Reads digits without a sign, so the result is never negative. No digits at all, or a number
    // too large for qint64, fails in toLongLong and leaves the position alone.
    std::optional<qint64> number()
    {
        qsizetype end = m_pos;
        while (end < m_text.size() && m_text[end].isDigit())
            ++end;
        bool ok = false;
        const qint64 n = m_text.mid(m_pos, end - m_pos).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        m_pos = end;
        return n;
    }
    /// Only white space and semicolons are left.
    bool atEnd() const
    {
        for (qsizetype i = m_pos; i < m_text.size(); ++i)
            if (!m_text[i].isSpace() && m_text[i] != QLatin1Char(';'))
                return false;
        return true;
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

// The fixture table a two-part name means, with its name as the fixture gives it.
json findTable(const json &fixture, const QStringList &parts, QString &fixtureName)
{
    // Returns a copy of the table's entry, or a null json when no name matches, in which case
    // fixtureName keeps its old value. Both parts are compared without letter case.
    if (fixture.contains("tables"))
        for (const json &t : fixture["tables"]) {
            const QString name = jsonText(t, "name");
            Cursor c(name);
            const auto own = c.table();
            if (own && c.atEnd() && core::EqualsOrdinalIgnoreCase((*own)[0], parts[0])
                && core::EqualsOrdinalIgnoreCase((*own)[1], parts[1])) {
                // Rows, deletions and trigger states are keyed by this spelling and compared
                // exactly, so callers must go on with it and not with the name the statement used.
                fixtureName = name;
                return t;
            }
        }
    return json();
}

// The pointer leads into `table`, so the caller has to keep that json alive while it uses the
// result. The table must have a "columns" entry.
const json *findColumn(const json &table, const QString &name)
{
    for (const json &c : table["columns"])
        if (core::EqualsOrdinalIgnoreCase(jsonText(c, "name"), name))
            return &c;
    return nullptr;
}

// A row brings its own list of column names, which may be shorter than the table's. A column it
// does not hold reads as NULL, which is how a row added by DEFAULT VALUES comes out as all NULL.
SqlValue valueIn(const StoredRow &row, const QString &column)
{
    for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i)
        if (core::EqualsOrdinalIgnoreCase(row.columns->at(i), column))
            return row.values[size_t(i)];
    return std::monostate{};
}

// A value as a whole number, cut towards zero. Decimals arrive from fixtureValueOf as text, so
// "12.75" is cut at the point and gives 12; a text that does not start with a whole number before
// the point gives nothing.
std::optional<qint64> wholeOf(const SqlValue &v)
{
    if (isNull(v))
        return std::nullopt;
    const json j = fixtureValueOf(v);
    if (j.is_number_integer())
        return j.get<qint64>();
    if (j.is_number())
        return qint64(j.get<double>());
    bool ok = false;
    const qint64 n = QString::fromStdString(j.is_string() ? j.get<std::string>() : std::string()).section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Values that wholeOf cannot read are passed over like NULL. With no row left the result is empty,
// which orNull turns into a NULL in the answer.
std::optional<qint64> maximum(const std::vector<StoredRow> &rows, const QString &column)
{
    std::optional<qint64> best;
    for (const StoredRow &row : rows)
        if (const auto v = wholeOf(valueIn(row, column)); v && (!best || *v > *best))
            best = v;
    return best;
}

// The name must be the whole type or be followed at once by "(", so "varchar(20)" counts while a
// longer word that merely begins the same way does not.
bool isTextColumn(const json &column)
{
    const QString type = jsonText(column, "type").toLower();
    for (const char *name : {"char", "varchar", "nchar", "nvarchar", "text", "ntext", "sql_variant"})
        if (type == QLatin1String(name) || type.startsWith(QLatin1String(name) + u'('))
            return true;
    return false;
}

// A text as SQL Server casts it to bigint: blanks around, an optional sign, digits.
std::optional<qint64> wholeText(const QString &text)
{
    // " +42 " gives 42, while "4.0" and a blank text give nothing. A lone sign passes the loop and
    // is refused by toLongLong, as is a number beyond the bigint range.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i)
        if (!trimmed[i].isDigit() && !(i == 0 && (trimmed[i] == u'+' || trimmed[i] == u'-')))
            return std::nullopt;
    bool ok = false;
    const qint64 n = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// MAX of a text column under a case-insensitive collation: texts compared without trailing blanks
// and letter case.
std::optional<QString> textMaximum(const std::vector<StoredRow> &rows, const QString &column)
{
    // The winner is returned as stored, not folded, because the caller quotes it in the conversion
    // error. Among texts that fold alike the first one stays. Since texts are compared and not
    // numbers, "9" beats "10".
    std::optional<QString> best;
    const auto folded = [](const QString &t) {
        QString f = t;
        while (f.endsWith(u' '))
            f.chop(1);
        return core::ToUpperInvariant(f);
    };
    for (const StoredRow &row : rows) {
        const SqlValue value = valueIn(row, column);
        if (isNull(value))
            continue;
        const json j = fixtureValueOf(value);
        const QString text = j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString::fromStdString(j.dump());
        if (!best || core::CompareOrdinal(folded(text), folded(*best)) > 0)
            best = text;
    }
    return best;
}

// The columns have empty names because the expressions in these statements have no alias.
json bigints(int count)
{
    json columns = json::array();
    for (int i = 0; i < count; ++i)
        columns.push_back({{"name", ""}, {"type", "bigint"}});
    return columns;
}

// An empty optional has to become a JSON null, which is sent as NULL and not as 0.
json orNull(std::optional<qint64> v)
{
    return v ? json(*v) : json(nullptr);
}

// Wraps columns and rows in the shape of a fixture entry with one result, so that computed answers
// and written ones go through the same answer().
json resultSet(json columns, json rows)
{
    return json{{"results", json::array({json{{"columns", std::move(columns)}, {"rows", std::move(rows)}}})}};
}

} // namespace

// What this connection sees of a table: the committed rows, unless its own transaction has emptied
// the table, followed by its own uncommitted rows in the order they were added. The result is a
// copy, so callers may change it freely.
std::vector<StoredRow> ServerConnection::visibleRows(const QString &table)
{
    std::vector<StoredRow> rows;
    if (!m_deleted.count(table)) {
        // The lock lasts just for the copy. Callers must not hold the server's mutex when they
        // call this, since it is taken here.
        std::lock_guard lock(m_server.m_mutex);
        rows = m_server.committedRows(table, lock);
    }
    for (const auto &[name, row] : m_uncommitted)
        if (name == table)
            rows.push_back(row);
    return rows;
}

// Returns how many rows the connection saw before they went. With 3 committed and 2 uncommitted
// rows that is 5.
quint64 ServerConnection::emptyTable(const QString &name, quint64 descriptor)
{
    // Counted first, both because the rows are gone afterwards and because visibleRows takes the
    // mutex that is locked below.
    const auto count = quint64(visibleRows(name).size());
    if (descriptor != 0) {
        // Inside a transaction the committed rows stay and are merely hidden from this connection.
        // Its own uncommitted rows must be erased as well, since visibleRows adds them whether or
        // not the table is marked as deleted.
        m_deleted.insert(name);
        std::erase_if(m_uncommitted, [&](const auto &entry) { return entry.first == name; });
    } else {
        std::lock_guard lock(m_server.m_mutex);
        m_server.committedRows(name, lock).clear();
    }
    return count;
}

// Lets a fixture entry with a fixed answer still empty the table it names under "empties". A name
// that does not parse or is not in the fixture is ignored, and foreign keys are not consulted.
void ServerConnection::playWrites(const json &entry, quint64 descriptor)
{
    if (!entry.contains("empties"))
        return;
    Cursor c(jsonText(entry, "empties"));
    const auto parts = c.table();
    QString name;
    if (parts && !findTable(*m_server.sharedFixture(), *parts, name).is_null())
        emptyTable(name, descriptor);
}

// Tries the known shapes one after another. False means that nothing was sent and no row was
// changed, so the caller can still answer in another way; true means the answer is out, even if it
// was an error.
bool ServerConnection::serveTableRead(const QString &text, quint64 descriptor)
{
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
    Cursor c(text);
    // The count is the one playTransactionStatement keeps, nested levels included.
    if (c.literal(u"SELECT @@TRANCOUNT") && c.atEnd()) {
        answer(resultSet(json::array({json{{"name", ""}, {"type", "int"}}}), json::array({json::array({m_tranCount})})),
               QByteArray());
        return true;
    }
    if (serveClearColumns(text, descriptor) || serveTriggerSwitch(text, descriptor))
        return true;
    // The TRANCOUNT test may have moved the cursor, so the next shape starts from the beginning
    // again.
    c = Cursor(text);
    QString name;
    if (c.literal(u"DELETE FROM ")) {
        const auto parts = c.table();
        if (!parts || !c.atEnd() || findTable(fixture, *parts, name).is_null())
            return false;
        // Checked before anything is emptied, so that a refused DELETE leaves the rows in place.
        if (const json conflict = deleteConflict(name); !conflict.is_null()) {
            answer(json{{"error", conflict}}, QByteArray());
            return true;
        }
        answer(json{{"rowsAffected", emptyTable(name, descriptor)}}, QByteArray());
        return true;
    }
    c = Cursor(text);
    if (c.literal(u"INSERT INTO ")) {
        // One or more "INSERT INTO [s].[t] DEFAULT VALUES;" statements, each adding a row that
        // holds no value (the server fills no default), counted as one batch.
        quint64 count = 0;
        // Targets are gathered first and rows stored after the whole batch has parsed. A batch
        // whose second statement names an unknown table therefore adds nothing for its first one
        // either.
        std::vector<QString> targets;
        do {
            const auto parts = c.table();
            if (!parts || !c.literal(u" DEFAULT VALUES;") || findTable(fixture, *parts, name).is_null())
                return false;
            targets.push_back(name);
            ++count;
        } while (c.literal(u"INSERT INTO "));
        if (!c.atEnd())
            return false;
        // The new rows share one empty column list, and valueIn answers NULL for whatever column
        // is asked of them.
        const auto none = std::make_shared<const QStringList>();
        if (descriptor != 0) {
            for (const QString &target : targets)
                m_uncommitted.emplace_back(target, StoredRow{none, {}});
        } else {
            // The lock ends with this block, before fireTriggers, which takes the same mutex.
            std::lock_guard lock(m_server.m_mutex);
            for (const QString &target : targets)
                m_server.committedRows(target, lock).push_back(StoredRow{none, {}});
        }
        // Statements are counted per table, so three inserts into one table and one into another
        // call fireTriggers twice, with 3 and with 1. The map hands the tables over in name order,
        // not in the order of the batch.
        std::map<QString, quint64> perTable;
        for (const QString &target : targets)
            ++perTable[target];
        for (const auto &[target, statements] : perTable)
            fireTriggers(target, statements);
        answer(json{{"rowsAffected", count}}, QByteArray());
        return true;
    }
    c = Cursor(text);
    if (c.literal(u"SELECT CAST(MAX(")) {
        const auto column = c.quoted();
        if (!column || !c.literal(u") AS bigint) FROM "))
            return false;
        const auto parts = c.table();
        if (!parts || !c.atEnd())
            return false;
        const json table = findTable(fixture, *parts, name);
        // `found` points into `table`, so the copy in `table` has to stay in scope until the type
        // has been tested.
        const json *found = table.is_null() ? nullptr : findColumn(table, *column);
        if (!found)
            return false;
        // As SQL Server does, MAX of a text column compares texts, and the cast fails on one
        // that is not a whole number.
        if (isTextColumn(*found)) {
            // With "10" and "9" the answer is 9; with "10" and "abc" it is the error quoting abc.
            // If there is no row or all values are NULL, there is no text to cast and the answer
            // is NULL.
            const std::optional<QString> most = textMaximum(visibleRows(name), *column);
            if (most && !wholeText(*most)) {
                answer(json{{"error", {{"number", 245}, {"class", 16},
                                       {"message", QStringLiteral("Conversion failed when converting the nvarchar value '%1' to data type bigint.")
                                                       .arg(*most).toStdString()}}}},
                       QByteArray());
                return true;
            }
            answer(resultSet(bigints(1), json::array({json::array({most ? json(*wholeText(*most)) : json(nullptr)})})), QByteArray());
            return true;
        }
        // Other types are compared as whole numbers, so decimals lose their fraction before the
        // comparison, which does not change the largest whole part.
        answer(resultSet(bigints(1), json::array({json::array({orNull(maximum(visibleRows(name), *column))})})), QByteArray());
        return true;
    }
    c = Cursor(text);
    if (c.literal(u"SELECT MAX(TRY_CAST(CAST(")) {
        // The largest of the values whose text reads as a whole number; the others count as NULL.
        const auto column = c.quoted();
        if (!column || !c.literal(u" AS nvarchar(4000)) AS bigint)) FROM "))
            return false;
        const auto parts = c.table();
        if (!parts || !c.atEnd())
            return false;
        const json table = findTable(fixture, *parts, name);
        if (table.is_null() || !findColumn(table, *column))
            return false;
        // Here the numbers are compared, not the texts: "10", "9" and "x" give 10, where the plain
        // MAX above would pick x and fail.
        std::optional<qint64> best;
        for (const StoredRow &row : visibleRows(name)) {
            const SqlValue value = valueIn(row, *column);
            if (isNull(value))
                continue;
            const json j = fixtureValueOf(value);
            const QString text = j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString::fromStdString(j.dump());
            if (const auto whole = wholeText(text); whole && (!best || *whole > *best))
                best = whole;
        }
        answer(resultSet(bigints(1), json::array({json::array({orNull(best)})})), QByteArray());
        return true;
    }
    c = Cursor(text);
    // This is the last shape, so every mismatch from here on makes the function return false.
    if (!c.literal(u"SELECT TOP ("))
        return false;
    // TOP (0) is valid and yields the column descriptions with no rows.
    const auto top = c.number();
    if (!top || !c.literal(u") "))
        return false;
    const auto columns = c.names(u", ");
    if (!columns || !c.literal(u" FROM "))
        return false;
    const auto parts = c.table();
    if (!parts)
        return false;
    // Both clauses are optional but must come in this order. Once the keyword has matched, a list
    // that does not parse refuses the statement instead of being skipped.
    std::optional<QStringList> notNull, order;
    if (c.literal(u" WHERE ") && !(notNull = c.names(u" AND ", u" IS NOT NULL")))
        return false;
    if (c.literal(u" ORDER BY ") && !(order = c.names(u", ")))
        return false;
    const json table = findTable(fixture, *parts, name);
    if (!c.atEnd() || table.is_null())
        return false;
    // The descriptions are collected in the order the statement asks for. One column the fixture
    // does not know refuses the whole read, before any row is touched.
    json columnList = json::array();
    for (const QString &column : *columns) {
        const json *found = findColumn(table, column);
        if (!found)
            return false;
        columnList.push_back(*found);
    }
    std::vector<StoredRow> rows = visibleRows(name);
    // Filter, order and cap must follow one another as here, because TOP counts the rows that
    // passed the filter, in their sorted order.
    if (notNull)
        std::erase_if(rows, [&](const StoredRow &row) {
            return std::any_of(notNull->begin(), notNull->end(), [&](const QString &c) { return isNull(valueIn(row, c)); });
        });
    // The first column that differs decides, and NULL sorts lowest through compareValues. The sort
    // is stable, so rows with equal keys keep the order in which they were stored.
    if (order)
        std::stable_sort(rows.begin(), rows.end(), [&](const StoredRow &a, const StoredRow &b) {
            for (const QString &c : *order)
                if (const int d = compareValues(valueIn(a, c), valueIn(b, c)); d != 0)
                    return d < 0;
            return false;
        });
    if (qint64(rows.size()) > *top)
        rows.resize(size_t(*top));
    json out = json::array();
    for (const StoredRow &row : rows) {
        // Values are looked up by name because a row's own column order need not be the one
        // selected.
        json values = json::array();
        for (const QString &column : *columns)
            values.push_back(fixtureValueOf(valueIn(row, column)));
        out.push_back(std::move(values));
    }
    answer(resultSet(std::move(columnList), std::move(out)), QByteArray());
    return true;
}

// The identity facts: last value, seed and increment of the table that @table names, and the
// largest value of the column the statement names, in one row; no row for a table without an
// identity column. Answered without the parameter echo, since the reader takes the first row.
bool ServerConnection::serveIdentityFacts(const QString &statement, const std::vector<std::pair<QString, SqlValue>> &parameters)
{
    // Two names are involved: the parameter decides whose identity facts are given, and the FROM
    // clause inside the statement decides whose rows the maximum is taken from.
    Cursor c(statement);
    if (!c.literal(u"SELECT CAST(last_value AS bigint), CAST(seed_value AS bigint), CAST(increment_value AS bigint), "
                   u"(SELECT CAST(MAX("))
        return false;
    const auto column = c.quoted();
    if (!column || !c.literal(u") AS bigint) FROM "))
        return false;
    const auto parts = c.table();
    if (!parts || !c.literal(u") FROM sys.identity_columns WHERE object_id = OBJECT_ID(@table)") || !c.atEnd())
        return false;
    QString tableText;
    // A value that is not text is passed over. The table text then stays empty, does not parse as
    // a name, and the answer has no rows.
    for (const auto &[name, value] : parameters)
        if (core::EqualsOrdinalIgnoreCase(name, u"@table"))
            if (const auto *text = std::get_if<QString>(&value))
                tableText = *text;
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
    QString name, identityName;
    Cursor named(tableText);
    const auto identityParts = named.table();
    // The pointer `identity` leads into this copy, so it must outlive the building of the row
    // below. When the name does not parse or match, the json is null and the test for an object
    // skips the search.
    const json identityTable = identityParts && named.atEnd() ? findTable(fixture, *identityParts, identityName) : json();
    const json *identity = nullptr;
    if (identityTable.is_object())
        for (const json &col : identityTable["columns"])
            if (col.contains("identity"))
                identity = &col["identity"];
    json rows = json::array();
    // Without a "last" entry the last value is NULL, while seed and increment fall back to 1. The
    // maximum is NULL when the table is unknown or holds no whole number in the column.
    if (identity) {
        const json table = findTable(fixture, *parts, name);
        const std::optional<qint64> max = table.is_null() ? std::nullopt : maximum(visibleRows(name), *column);
        rows.push_back(json::array({identity->contains("last") ? (*identity)["last"] : json(nullptr), identity->value("seed", 1),
                                    identity->value("increment", 1), orNull(max)}));
    }
    answer(resultSet(bigints(4), std::move(rows)), QByteArray(), QByteArray(), true);
    return true;
}

namespace {

// None stands for an ordinary statement, which also ends the runs counted at both ends of a batch.
enum class TransactionStatement { None, Begin, Commit, Rollback };

// BEGIN TRAN[SACTION], COMMIT [TRAN[SACTION] | WORK] and ROLLBACK [TRAN[SACTION] | WORK] without
// a name (a named ROLLBACK goes to a savepoint, which the server does not play).
TransactionStatement transactionStatement(const QString &statement)
{
    // The pattern is anchored at both ends, so it has to cover the trimmed statement completely.
    // COMMIT alone matches, while BEGIN alone does not, since that opens a block and not a
    // transaction.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(BEGIN\s+TRAN(?:SACTION)?|COMMIT(?:\s+(?:TRAN(?:SACTION)?|WORK))?|ROLLBACK(?:\s+(?:TRAN(?:SACTION)?|WORK))?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = shape.match(statement);
    if (!m.hasMatch())
        return TransactionStatement::None;
    // The pattern lets through just three leading words, so their first letter is enough to tell
    // them apart.
    const QString word = m.captured(1).left(1).toUpper();
    return word == u"B" ? TransactionStatement::Begin : word == u"C" ? TransactionStatement::Commit : TransactionStatement::Rollback;
}

// Where each statement of a batch starts and ends: split at semicolons outside quoted text,
// bracketed names and comments; empty statements are dropped.
std::vector<std::pair<qsizetype, qsizetype>> statementSpans(const QString &text)
{
    // Positions are kept instead of texts so that the caller can cut several statements out of the
    // batch in one piece, with the semicolons and comments between them.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    // Trims white space at both ends and drops the span if nothing remains, as between two
    // semicolons in a row. Comments are not trimmed and stay part of the statement.
    const auto close = [&](qsizetype end) {
        qsizetype from = start, to = end;
        while (from < to && text[from].isSpace())
            ++from;
        while (to > from && text[to - 1].isSpace())
            --to;
        if (to > from)
            spans.emplace_back(from, to);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\'' || ch == u'[' || ch == u'"') {
            const QChar end = ch == u'[' ? u']' : ch;
            // A doubled end character belongs to the content, so the semicolon in 'it''s; here'
            // does not split. A quote that is never closed runs to the end of the batch.
            for (++i; i < text.size(); ++i) {
                if (text[i] != end)
                    continue;
                if (i + 1 < text.size() && text[i + 1] == end)
                    ++i;
                else
                    break;
            }
        } else if (ch == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
            while (i < text.size() && text[i] != u'\n')
                ++i;
        } else if (ch == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
        } else if (ch == u';') {
            close(i);
            start = i + 1;
        }
    }
    // The last statement needs no semicolon.
    close(text.size());
    return spans;
}

// The fixture's triggers of a table, each as its quoted name.
QStringList triggersOf(const json &table)
{
    QStringList out;
    if (table.contains("triggers"))
        for (const json &t : table["triggers"])
            out << jsonText(t, "name");
    return out;
}

} // namespace

// Plays the transaction statements at the start and end of a batch and serves what lies between.
// "BEGIN TRAN; SELECT 1; COMMIT" has lead 1 and tail 2, which leaves the SELECT as the middle.
// False means there were none at either end, and nothing was done.
bool ServerConnection::serveTransactionStatements(const QString &text, quint64 descriptor)
{
    const auto spans = statementSpans(text);
    const auto statement = [&](size_t i) { return text.mid(spans[i].first, spans[i].second - spans[i].first); };
    size_t lead = 0;
    while (lead < spans.size() && transactionStatement(statement(lead)) != TransactionStatement::None)
        ++lead;
    // Stops at `lead`, so a batch made up of transaction statements alone is not counted from both
    // ends.
    size_t tail = spans.size();
    while (tail > lead && transactionStatement(statement(tail - 1)) != TransactionStatement::None)
        --tail;
    if (lead == 0 && tail == spans.size())
        return false;
    // Nothing else is in the batch, so the tokens form a whole message. The last one alone is told
    // that it is last, which leaves the "more" flag off its done token.
    if (lead == spans.size()) {
        QByteArray tokens;
        for (size_t i = 0; i < spans.size(); ++i)
            tokens += playTransactionStatement(statement(i), i + 1 == spans.size());
        sendMessage(0x04, tokens);
        return true;
    }
    // These are played at once, so that the transaction is open before the middle runs. None of
    // them is last, because the answer to the middle follows.
    for (size_t i = 0; i < lead; ++i)
        m_lead += playTransactionStatement(statement(i), false);
    QStringList after;
    for (size_t i = tail; i < spans.size(); ++i)
        after << statement(i);
    // The closing statements are put off until the trailer is called, so that a COMMIT or ROLLBACK
    // does not end the transaction before the middle has made its changes. The list is captured by
    // value because it is local to this call.
    if (!after.isEmpty())
        m_trailer = [this, after] {
            QByteArray tokens;
            for (qsizetype i = 0; i < after.size(); ++i)
                tokens += playTransactionStatement(after[i], i + 1 == after.size());
            return tokens;
        };
    // The rest runs inside whatever transaction the leading statements left open.
    const QString middle = text.mid(spans[lead].first, spans[tail - 1].second - spans[lead].first);
    // The descriptor passed in dates from before the leading statements. After a leading BEGIN it
    // would not name the new transaction, and the changes of the middle would be stored as
    // committed.
    const quint64 inner = lead > 0 ? m_transaction : descriptor;
    // An entry written in the fixture takes precedence over the tables. Its side effects are
    // played before the answer goes out, and findEntry is asked when neither of the two knows the
    // text.
    if (auto entry = matchQuery(middle)) {
        playWrites(*entry, inner);
        answer(*entry, QByteArray());
    } else if (!serveTableRead(middle, inner))
        answer(findEntry(middle), QByteArray());
    return true;
}

// Carries out one statement on the connection's count and transaction and returns the tokens that
// report it. Unless it is the last, its done token announces that more follows.
QByteArray ServerConnection::playTransactionStatement(const QString &statement, bool last)
{
    const quint16 more = last ? 0 : DoneMore;
    // Taken before the transaction ends, because the change sent for COMMIT and ROLLBACK has to
    // name the one that was ended.
    const quint64 current = m_transaction;
    switch (transactionStatement(statement)) {
    case TransactionStatement::Begin:
        // Only the outermost BEGIN starts a transaction the client hears of; a nested one
        // raises the count.
        if (m_tranCount++ > 0)
            return doneToken(more);
        {
            // The counter belongs to the server and is shared by its connections, so it is read
            // and raised under the mutex.
            std::lock_guard lock(m_server.m_mutex);
            m_transaction = m_server.m_nextDescriptor++;
        }
        // A begin sends the descriptor as the new value with an empty old one; commit and rollback
        // send it the other way round.
        return envChange(8, le(m_transaction, 8), QByteArray()) + doneToken(more);
    case TransactionStatement::Commit:
        // The count is tested before it is lowered, so a stray COMMIT reports an error and leaves
        // the count at zero.
        if (m_tranCount == 0)
            return messageToken(true, 3902, 16, 1, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."))
                   + doneToken(more | DoneError);
        // A COMMIT inside a nested level only lowers the count; the outermost one commits.
        if (--m_tranCount > 0)
            return doneToken(more);
        endTransaction(true);
        return envChange(9, QByteArray(), le(current, 8)) + doneToken(more);
    case TransactionStatement::Rollback:
        if (m_tranCount == 0)
            return messageToken(true, 3903, 16, 1, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."))
                   + doneToken(more | DoneError);
        // Without a savepoint's name it ends every level.
        endTransaction(false);
        return envChange(10, QByteArray(), le(current, 8)) + doneToken(more);
    case TransactionStatement::None:
        break;
    }
    return doneToken(more);
}

// Recognises "DISABLE TRIGGER [s].[tr] ON [s].[t]" and its ENABLE twin. A statement of this shape
// is always answered, with error 3701 if the table or the trigger is unknown.
bool ServerConnection::serveTriggerSwitch(const QString &text, quint64 descriptor)
{
    Cursor c(text);
    bool disable = false;
    if (c.literal(u"DISABLE TRIGGER "))
        disable = true;
    else if (!c.literal(u"ENABLE TRIGGER "))
        return false;
    const auto trigger = c.table();
    if (!trigger || !c.literal(u" ON "))
        return false;
    const auto parts = c.table();
    QString name;
    if (!parts || !c.atEnd())
        return false;
    const json table = findTable(*m_server.sharedFixture(), *parts, name);
    // Stays empty when the table is unknown as well as when none of its triggers matches, so both
    // cases end in the same error.
    QString found;
    if (!table.is_null())
        for (const QString &candidate : triggersOf(table)) {
            Cursor own(candidate);
            const auto ownParts = own.table();
            if (ownParts && core::EqualsOrdinalIgnoreCase((*ownParts)[0], (*trigger)[0])
                && core::EqualsOrdinalIgnoreCase((*ownParts)[1], (*trigger)[1]))
                found = candidate;
        }
    if (found.isEmpty()) {
        answer(json{{"error",
                     {{"number", 3701},
                      {"class", 11},
                      {"message", QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have "
                                                 "permissions.").arg((*trigger)[1]).toStdString()}}}},
               QByteArray());
        return true;
    }
    // Built from the fixture's spellings, so a switch written in other letter case meets the same
    // entry. fireTriggers forms its key in the same way, and the two must stay alike.
    const QString key = name + u'|' + found;
    // Inside a transaction the switch is kept with the connection, where other connections do not
    // see it; otherwise it goes to the server and holds for all of them.
    if (descriptor != 0) {
        m_triggerChanges[key] = disable;
    } else {
        std::lock_guard lock(m_server.m_mutex);
        m_server.m_triggersDisabled[key] = disable;
    }
    answer(json::object(), QByteArray());
    return true;
}

// Records one "fired" entry for each enabled trigger of the table, however many statements there
// were; their number is part of the entry, as in "[dbo].[t]|3".
void ServerConnection::fireTriggers(const QString &table, quint64 statements)
{
    QString name;
    Cursor c(table);
    const auto parts = c.table();
    if (!parts)
        return;
    const json entry = findTable(*m_server.sharedFixture(), *parts, name);
    if (entry.is_null() || !entry.contains("triggers"))
        return;
    for (const json &trigger : entry["triggers"]) {
        const QString key = name + u'|' + jsonText(trigger, "name");
        // The connection's own switch wins over the server's, and the server's over the state
        // given in the fixture.
        bool disabled = trigger.value("disabled", false);
        if (const auto change = m_triggerChanges.find(key); change != m_triggerChanges.end()) {
            disabled = change->second;
        } else {
            std::lock_guard lock(m_server.m_mutex);
            if (const auto stored = m_server.m_triggersDisabled.find(key); stored != m_server.m_triggersDisabled.end())
                disabled = stored->second;
        }
        if (!disabled)
            m_server.record({QStringLiteral("fired"), jsonText(trigger, "name"), name + u'|' + QString::number(statements),
                             m_transaction, m_encrypted});
    }
}

// Returns the error for the first foreign key that blocks emptying the table, or a null json if
// none does. `table` must be in the fixture's spelling, because it is compared exactly.
json ServerConnection::deleteConflict(const QString &table)
{
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
    if (!fixture.contains("tables"))
        return json();
    for (const json &child : fixture["tables"]) {
        const QString childName = jsonText(child, "name");
        // A table that refers to itself does not block, since the referring rows are deleted
        // together with the others.
        if (childName == table || !child.contains("foreignKeys"))
            continue;
        for (const json &key : child["foreignKeys"]) {
            // The reference is resolved through findTable, so it may be written in other letter
            // case than the parent's own name.
            Cursor c(jsonText(key, "references"));
            const auto parts = c.table();
            QString parent;
            if (!parts || findTable(fixture, *parts, parent).is_null() || parent != table)
                continue;
            QStringList columns;
            for (const json &column : key["columns"])
                columns << QString::fromStdString(column.get<std::string>());
            // Every row of the parent goes, so any row whose key is whole points at one of them.
            for (const StoredRow &row : visibleRows(childName)) {
                // A key with a NULL in it refers to nothing, as in SQL Server, so a row with (5,
                // NULL) does not block. Rows are taken as this connection sees them, so a child
                // emptied earlier in the same transaction does not block either.
                const bool whole = std::none_of(columns.begin(), columns.end(),
                                                [&](const QString &column) { return isNull(valueIn(row, column)); });
                if (!whole)
                    continue;
                Cursor named(childName);
                const QStringList childParts = named.table().value_or(QStringList{childName, QString()});
                return json{{"number", 547},
                            {"class", 16},
                            {"state", 0},
                            {"message", QStringLiteral("The DELETE statement conflicted with the REFERENCE constraint \"%1\". The "
                                                       "conflict occurred in table \"%2.%3\", column '%4'.")
                                            .arg(jsonText(key, "name"), childParts[0], childParts[1], columns.value(0))
                                            .toStdString()}};
            }
        }
    }
    return json();
}

// Plays "UPDATE [s].[t] SET [a] = NULL, [b] = NULL WHERE [a] IS NOT NULL OR [b] IS NOT NULL". It
// works on a copy of the visible rows and then puts the changed copy back.
bool ServerConnection::serveClearColumns(const QString &text, quint64 descriptor)
{
    Cursor c(text);
    if (!c.literal(u"UPDATE "))
        return false;
    const auto parts = c.table();
    if (!parts || !c.literal(u" SET "))
        return false;
    const auto set = c.names(u", ", u" = NULL");
    if (!set || !c.literal(u" WHERE "))
        return false;
    const auto where = c.names(u" OR ", u" IS NOT NULL");
    QString name;
    if (!where || !c.atEnd() || findTable(*m_server.sharedFixture(), *parts, name).is_null())
        return false;
    std::vector<StoredRow> rows = visibleRows(name);
    quint64 count = 0;
    for (StoredRow &row : rows) {
        // A row is affected if at least one column of the WHERE list holds a value. Of the rows
        // (1, NULL) and (NULL, NULL), the first alone is counted.
        if (std::all_of(where->begin(), where->end(), [&](const QString &column) { return isNull(valueIn(row, column)); }))
            continue;
        ++count;
        // Columns the row does not carry need no change, as they read as NULL already.
        for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i)
            if (set->contains(row.columns->at(i), Qt::CaseInsensitive))
                row.values[size_t(i)] = std::monostate{};
    }
    if (descriptor != 0) {
        // Inside a transaction the table's rows are replaced as a whole, so a rollback brings
        // the old ones back.
        m_deleted.insert(name);
        // The copy already contains the connection's own uncommitted rows, so the old ones must go
        // before it is added, or they would appear twice.
        std::erase_if(m_uncommitted, [&](const auto &entry) { return entry.first == name; });
        for (StoredRow &row : rows)
            m_uncommitted.emplace_back(name, std::move(row));
    } else {
        std::lock_guard lock(m_server.m_mutex);
        m_server.committedRows(name, lock) = std::move(rows);
    }
    answer(json{{"rowsAffected", count}}, QByteArray());
    return true;
}

} // namespace vintrell::tds::testserver
