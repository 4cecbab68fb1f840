// The reads a fill sends before and while it loads, answered from the server's tables: capped and
// filtered row reads, a column's maximum, the identity facts, emptying a table and the
// transaction count. Only the exact shapes the engine writes are recognised; names are quoted
// with brackets, "]" doubled inside.

#include "tests/tds/server/serverconnection.h"

#include "core/textutil.h"
#include "tests/tds/server/serverwire.h"

#include <algorithm>

namespace vintrell::tds::testserver {

namespace {

// Reads a statement from left to right. A failed literal(), quoted() or number() leaves the
// position alone, but table() and names() may already have consumed their first parts, so after a
// failure callers give up or start with a new Cursor.
class Cursor
{
public:
    explicit Cursor(QString text) : m_text(std::move(text)) {}

    // Letter case is ignored but blanks count: "select top (" matches "SELECT TOP (", while two
    // blanks between the words do not.
    bool literal(QStringView word)
    {
        if (!QStringView(m_text).mid(m_pos).startsWith(word, Qt::CaseInsensitive))
            return false;
        m_pos += word.size();
        return true;
    }
    // Undoes the bracket quoting: "[a]]b]" gives "a]b" and leaves the position behind the last
    // bracket. A name without its closing bracket gives nothing.
    std::optional<QString> quoted()
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('['))
            return std::nullopt;
        QString name;
        for (qsizetype i = m_pos + 1; i < m_text.size(); ++i) {
            if (m_text[i] != QLatin1Char(']')) {
                name += m_text[i];
            } else if (i + 1 < m_text.size() && m_text[i + 1] == QLatin1Char(']')) {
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
        // `after` must follow each name: with " AND " and " IS NOT NULL", the text "[a] IS NOT
        // NULL AND [b] IS NOT NULL" gives a and b. A separator with no name behind it fails the
        // whole list.
        QStringList out;
        do {
            auto name = quoted();
            if (!name || (!after.isEmpty() && !literal(after)))
                return std::nullopt;
            out << *name;
        } while (literal(separator));
        return out;
    }
    // Needs both parts: "[dbo].[Order]" gives "dbo" and "Order", a name without a schema gives
    // nothing.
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
    std::optional<qint64> number()
    {
        qsizetype end = m_pos;
        while (end < m_text.size() && m_text[end].isDigit())
            ++end;
        // toLongLong fails on an empty run of digits as well as on a number too large for 64 bits,
        // so both end as no number. A sign is not accepted, hence the result is not negative.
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
    if (fixture.contains("tables"))
        for (const json &t : fixture["tables"]) {
            // The fixture's own name is parsed the same way, so quoting and letter case do not
            // matter: "[DBO].[t]" finds "[dbo].[T]". Rows are stored under the fixture's spelling,
            // which is why callers go on with fixtureName; without a match it stays unchanged.
            const QString name = jsonText(t, "name");
            Cursor c(name);
            const auto own = c.table();
            if (own && c.atEnd() && core::EqualsOrdinalIgnoreCase((*own)[0], parts[0])
                && core::EqualsOrdinalIgnoreCase((*own)[1], parts[1])) {
                fixtureName = name;
                return t;
            }
        }
    return json();
}

// The pointer leads into `table`, so the caller has to keep that object alive while using it. The
// table must not be null, since its "columns" are read unchecked.
const json *findColumn(const json &table, const QString &name)
{
    for (const json &c : table["columns"])
        if (core::EqualsOrdinalIgnoreCase(jsonText(c, "name"), name))
            return &c;
    return nullptr;
}

// A row carries its own list of column names, which may be shorter than the table's. A column the
// row does not mention reads as NULL, as in rows made by DEFAULT VALUES.
SqlValue valueIn(const StoredRow &row, const QString &column)
{
    for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i)
        if (core::EqualsOrdinalIgnoreCase(row.columns->at(i), column))
            return row.values[size_t(i)];
    return std::monostate{};
}

// Fractions are cut off, not rounded: the number 12.7 and the text "12.70" both give 12. NULL, and
// text that has no whole number before the first point, give no value.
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

// Rows without a whole value are passed over, as MAX ignores NULL. No rows at all give no value,
// which orNull() turns into a NULL in the reply.
std::optional<qint64> maximum(const std::vector<StoredRow> &rows, const QString &column)
{
    std::optional<qint64> best;
    for (const StoredRow &row : rows)
        if (const auto v = wholeOf(valueIn(row, column)); v && (!best || *v > *best))
            best = v;
    return best;
}

bool isTextColumn(const json &column)
{
    // The type may carry a length, so "nvarchar(50)" is matched by "nvarchar(". Including the
    // parenthesis keeps a type that merely begins with the same letters from counting.
    const QString type = jsonText(column, "type").toLower();
    for (const char *name : {"char", "varchar", "nchar", "nvarchar", "text", "ntext", "sql_variant"})
        if (type == QLatin1String(name) || type.startsWith(QLatin1String(name) + u'('))
            return true;
    return false;
}

// A text as SQL Server casts it to bigint: blanks around, an optional sign, digits.
std::optional<qint64> wholeText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A sign counts only in first place: " -42 " gives -42, "4-2" and "4.2" give nothing. A lone
    // "-" passes this loop and then fails in toLongLong, as does a number beyond 64 bits.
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
        // Folding serves the comparison only; the text is returned as stored, since the conversion
        // error quotes it. On a tie the earlier row stays.
        if (!best || core::CompareOrdinal(folded(text), folded(*best)) > 0)
            best = text;
    }
    return best;
}

json bigints(int count)
{
    json columns = json::array();
    for (int i = 0; i < count; ++i)
        columns.push_back({{"name", ""}, {"type", "bigint"}});
    return columns;
}

json orNull(std::optional<qint64> v)
{
    return v ? json(*v) : json(nullptr);
}

json resultSet(json columns, json rows)
{
    return json{{"results", json::array({json{{"columns", std::move(columns)}, {"rows", std::move(rows)}}})}};
}

} // namespace

// What this connection sees of a table: the committed rows, unless its transaction has emptied the
// table, followed by its own uncommitted ones. `table` must be the name as the fixture spells it.
// The result is a copy, so it can be filtered and sorted without the lock.
std::vector<StoredRow> ServerConnection::visibleRows(const QString &table)
{
    std::vector<StoredRow> rows;
    if (!m_deleted.count(table)) {
        std::lock_guard lock(m_server.m_mutex);
        rows = m_server.committedRows(table, lock);
    }
    for (const auto &[name, row] : m_uncommitted)
        if (name == table)
            rows.push_back(row);
    return rows;
}

// Tries the known shapes one after another, each with a new Cursor. True means that a reply was
// handed to answer(); false means that nothing was sent and no row changed, so the caller may
// still answer the text in another way.
bool ServerConnection::serveTableRead(const QString &text, quint64 descriptor)
{
    const json fixture = m_server.fixture();
    Cursor c(text);
    if (c.literal(u"SELECT @@TRANCOUNT") && c.atEnd()) {
        answer(resultSet(json::array({json{{"name", ""}, {"type", "int"}}}), json::array({json::array({m_transaction != 0 ? 1 : 0})})),
               QByteArray());
        return true;
    }
    c = Cursor(text);
    QString name;
    if (c.literal(u"DELETE FROM ")) {
        const auto parts = c.table();
        if (!parts || !c.atEnd() || findTable(fixture, *parts, name).is_null())
            return false;
        // Counted before anything is removed, because this number is the reply's rowsAffected.
        const auto count = quint64(visibleRows(name).size());
        if (descriptor != 0) {
            // Inside a transaction the committed rows are only hidden from this connection. Its
            // own uncommitted rows must go too, since visibleRows() adds them even for an emptied
            // table; rows inserted later stay visible.
            m_deleted.insert(name);
            std::erase_if(m_uncommitted, [&](const auto &entry) { return entry.first == name; });
        } else {
            std::lock_guard lock(m_server.m_mutex);
            m_server.committedRows(name, lock).clear();
        }
        answer(json{{"rowsAffected", count}}, QByteArray());
        return true;
    }
    c = Cursor(text);
    if (c.literal(u"INSERT INTO ")) {
        // One or more "INSERT INTO [s].[t] DEFAULT VALUES;" statements, each adding a row that
        // holds no value (the server fills no default), counted as one batch.
        quint64 count = 0;
        // Targets are collected first and rows are added only once the whole batch has been read,
        // so a batch that fails in its third statement leaves no rows from the first two.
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
        // All the new rows share one empty column list, which makes each of their columns read as
        // NULL.
        const auto none = std::make_shared<const QStringList>();
        if (descriptor != 0) {
            for (const QString &target : targets)
                m_uncommitted.emplace_back(target, StoredRow{none, {}});
        } else {
            std::lock_guard lock(m_server.m_mutex);
            for (const QString &target : targets)
                m_server.committedRows(target, lock).push_back(StoredRow{none, {}});
        }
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
        // findColumn() indexes into the table, so the null check has to come first.
        const json *found = table.is_null() ? nullptr : findColumn(table, *column);
        if (!found)
            return false;
        // As SQL Server does, MAX of a text column compares texts, and the cast fails on one
        // that is not a whole number.
        if (isTextColumn(*found)) {
            // Text order decides here: of "9" and "10" the maximum is "9", so the reply is 9. If
            // the largest text is "abc" the reply is error 245, even when other rows hold numbers.
            // Without any value it is NULL.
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
        std::optional<qint64> best;
        // Each value is converted before it is compared, so "9" and "10" give 10 here and "abc" is
        // passed over without an error.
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
    if (!c.literal(u"SELECT TOP ("))
        return false;
    const auto top = c.number();
    if (!top || !c.literal(u") "))
        return false;
    const auto columns = c.names(u", ");
    if (!columns || !c.literal(u" FROM "))
        return false;
    const auto parts = c.table();
    if (!parts)
        return false;
    std::optional<QStringList> notNull, order;
    // The clause is optional, but once its keyword has matched, a list that cannot be read rejects
    // the statement. WHERE has to come before ORDER BY.
    if (c.literal(u" WHERE ") && !(notNull = c.names(u" AND ", u" IS NOT NULL")))
        return false;
    if (c.literal(u" ORDER BY ") && !(order = c.names(u", ")))
        return false;
    const json table = findTable(fixture, *parts, name);
    if (!c.atEnd() || table.is_null())
        return false;
    json columnList = json::array();
    for (const QString &column : *columns) {
        const json *found = findColumn(table, column);
        if (!found)
            return false;
        // The fixture's column goes into the reply, so the client sees the name and type given
        // there and not the spelling used in the query.
        columnList.push_back(*found);
    }
    std::vector<StoredRow> rows = visibleRows(name);
    // A row must have a value in all the named columns; a single NULL among them removes it.
    if (notNull)
        std::erase_if(rows, [&](const StoredRow &row) {
            return std::any_of(notNull->begin(), notNull->end(), [&](const QString &c) { return isNull(valueIn(row, c)); });
        });
    // Later columns decide only where earlier ones are equal, and full ties keep their stored
    // order.
    if (order)
        std::stable_sort(rows.begin(), rows.end(), [&](const StoredRow &a, const StoredRow &b) {
            for (const QString &c : *order)
                if (const int d = compareValues(valueIn(a, c), valueIn(b, c)); d != 0)
                    return d < 0;
            return false;
        });
    // The cap comes after filter and sort. For ids 3, 1, 2 with TOP (2) ordered by id the rows are
    // 1 and 2; capping first would leave 1 and 3.
    if (qint64(rows.size()) > *top)
        rows.resize(size_t(*top));
    json out = json::array();
    for (const StoredRow &row : rows) {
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
    // The identity comes from the table in the @table parameter, the maximum from the table
    // written in the statement. A missing, non-text or unreadable @table leaves no identity and so
    // no row.
    QString tableText;
    for (const auto &[name, value] : parameters)
        if (core::EqualsOrdinalIgnoreCase(name, u"@table"))
            if (const auto *text = std::get_if<QString>(&value))
                tableText = *text;
    const json fixture = m_server.fixture();
    QString name, identityName;
    Cursor named(tableText);
    const auto identityParts = named.table();
    const json identityTable = identityParts && named.atEnd() ? findTable(fixture, *identityParts, identityName) : json();
    // Points into identityTable, which therefore has to live until the row is built.
    const json *identity = nullptr;
    if (identityTable.is_object())
        for (const json &col : identityTable["columns"])
            if (col.contains("identity"))
                identity = &col["identity"];
    json rows = json::array();
    if (identity) {
        const json table = findTable(fixture, *parts, name);
        // An empty table, or a name the fixture does not know, gives NULL as the maximum while the
        // identity facts are still sent.
        const std::optional<qint64> max = table.is_null() ? std::nullopt : maximum(visibleRows(name), *column);
        rows.push_back(json::array({identity->contains("last") ? (*identity)["last"] : json(nullptr), identity->value("seed", 1),
                                    identity->value("increment", 1), orNull(max)}));
    }
    answer(resultSet(bigints(4), std::move(rows)), QByteArray(), QByteArray(), true);
    return true;
}

} // namespace vintrell::tds::testserver
