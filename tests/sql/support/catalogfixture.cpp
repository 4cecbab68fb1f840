/*
 * Turns a JSON fixture into typed, in-memory server replies and plays them back through the reader
 * interface. The parsing helpers pass a path string along, so a bad value is reported with its
 * place, and each cell is converted by the SQL type its column declares. The connection picks a
 * batch by command text and hands the reader a shared, constant pointer to it, so readers move
 * independently over the same data. A reader keeps a result index and a row index that starts
 * before the first row, so a caller has to read before fetching a value.
 */
#include "tests/sql/support/catalogfixture.h"

#include <QtCore/QFile>

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace vintrell::sql::testing {

namespace {

using Json = nlohmann::json;

// The helpers rely on this not coming back: cell() ends with a call to it and has no return
// statement after that.
[[noreturn]] void bad(const std::string &where, const std::string &what)
{
    throw std::runtime_error("Fixture " + where + ": " + what);
}

QString text(const Json &value, const std::string &where)
{
    if (!value.is_string())
        bad(where, "expected a string");
    return QString::fromStdString(value.get<std::string>());
}

qint64 integer(const Json &value, qint64 min, qint64 max, const std::string &where)
{
    // Without this test get<qint64>() would quietly cut 1.5 down to 1. A number written as 5.0
    // counts as floating point and is rejected too.
    if (!value.is_number_integer())
        bad(where, "expected an integer");
    const qint64 n = value.get<qint64>();
    if (n < min || n > max)
        bad(where, "integer out of range for the column type");
    return n;
}

// The value of a JSON cell for a column of the given SQL type.
SqlValue cell(const Json &value, const QString &sqlType, const std::string &where)
{
    if (value.is_null())
        return std::monostate{};
    // Drops the length or precision and the case, so "NVarChar(200)" is compared below as
    // "nvarchar".
    const QString base = sqlType.section(u'(', 0, 0).trimmed().toLower();
    if (base == u"bit") {
        if (!value.is_boolean())
            bad(where, "expected true or false");
        return value.get<bool>();
    }
    // The cast selects the SqlValue alternative that holds the number. The range check runs before
    // it, so 256 is reported instead of wrapping to 0.
    if (base == u"tinyint")
        return quint8(integer(value, 0, 255, where));
    if (base == u"smallint")
        return qint16(integer(value, -32768, 32767, where));
    if (base == u"int")
        return qint32(integer(value, std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max(), where));
    if (base == u"bigint")
        return integer(value, std::numeric_limits<qint64>::min(),
                       std::numeric_limits<qint64>::max(), where);
    if (base == u"float" || base == u"real") {
        if (!value.is_number())
            bad(where, "expected a number");
        return value.get<double>();
    }
    if (base == u"nvarchar" || base == u"varchar" || base == u"nchar" || base == u"char"
        || base == u"sysname" || base == u"ntext" || base == u"text" || base == u"xml")
        return text(value, where);
    if (base == u"datetime" || base == u"datetime2" || base == u"smalldatetime" || base == u"date") {
        const auto parsed = DateTime::TryParse(text(value, where));
        if (!parsed)
            bad(where, "expected a date-time yyyy-MM-ddTHH:mm:ss[.fffffff]");
        return *parsed;
    }
    if (base == u"varbinary" || base == u"binary")
    {
        QString hex = text(value, where);
        // fromHex() skips the x but would take the 0 before it as a digit, so the prefix has to go
        // first: "0x0A" becomes "0A", a single byte.
        if (hex.startsWith(u"0x", Qt::CaseInsensitive))
            hex.remove(0, 2);
        return QByteArray::fromHex(hex.toLatin1());
    }
    bad(where, "unsupported column type " + sqlType.toStdString());
}

FixtureResult result(const Json &json, const std::string &where)
{
    FixtureResult r;
    // Columns are read before rows because each cell is converted by its column's type and each
    // row is checked against the column count.
    const Json &columns = json.at("columns");
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string at = where + ".columns[" + std::to_string(i) + "]";
        r.Columns.push_back({text(columns[i].at("name"), at + ".name"),
                             text(columns[i].at("type"), at + ".type")});
    }
    const Json &rows = json.at("rows");
    r.Rows.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string at = where + ".rows[" + std::to_string(i) + "]";
        const Json &row = rows[i];
        // Equal width is what lets FixtureReader::GetValue() check an ordinal against Columns and
        // then index the row without a further check.
        if (!row.is_array() || row.size() != r.Columns.size())
            bad(at, "expected an array of " + std::to_string(r.Columns.size()) + " values");
        std::vector<SqlValue> values;
        values.reserve(row.size());
        // The path grows with the nesting: the fourth cell of the third row can be reported as
        // queries[0].results[1].rows[2][3].
        for (size_t c = 0; c < row.size(); ++c)
            values.push_back(cell(row[c], r.Columns[c].Type, at + "[" + std::to_string(c) + "]"));
        r.Rows.push_back(std::move(values));
    }
    return r;
}

} // namespace

Fixture Fixture::parse(const QByteArray &data)
{
    Json json;
    try {
        json = Json::parse(data.constData(), data.constData() + data.size());
    } catch (const Json::exception &error) {
        // Syntax errors leave as the same std::runtime_error that the value checks use, with the
        // parser's message kept.
        bad("file", error.what());
    }
    Fixture fixture;
    fixture.DataSource = json.contains("dataSource") ? text(json.at("dataSource"), "dataSource")
                                                     : QStringLiteral("localhost");
    const Json &queries = json.at("queries");
    for (size_t b = 0; b < queries.size(); ++b) {
        const std::string where = "queries[" + std::to_string(b) + "]";
        const Json &query = queries[b];
        auto batch = std::make_shared<FixtureBatch>();
        batch->Name = query.contains("name") ? text(query.at("name"), where + ".name") : QString();
        batch->Text = text(query.at("text"), where + ".text");
        // A missing "match", or a string other than "prefix", means the whole command text has to
        // be equal.
        batch->Prefix = query.contains("match") && text(query.at("match"), where + ".match") == u"prefix";
        if (query.contains("results")) {
            const Json &results = query.at("results");
            for (size_t r = 0; r < results.size(); ++r)
                batch->Results.push_back(result(results[r], where + ".results[" + std::to_string(r) + "]"));
        }
        // Handled after the results because their count is both the default and the upper limit of
        // "afterResultSet". With two result sets and no such key, the error falls due at index 2,
        // once both have been passed.
        if (query.contains("error")) {
            const Json &e = query.at("error");
            const std::string at = where + ".error";
            // The defaults are wrapped in Json so that value() returns raw JSON and integer()
            // still checks the type and range of what the file holds.
            batch->Error = FixtureError{
                int(integer(e.at("number"), 0, 1 << 30, at + ".number")),
                int(integer(e.value("class", Json(16)), 0, 25, at + ".class")),
                int(integer(e.value("state", Json(1)), 0, 255, at + ".state")),
                text(e.at("message"), at + ".message"),
                size_t(integer(e.value("afterResultSet", Json(batch->Results.size())), 0,
                               qint64(batch->Results.size()), at + ".afterResultSet"))};
        }
        fixture.Batches.push_back(std::move(batch));
    }
    return fixture;
}

Fixture Fixture::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open fixture " + path.toStdString());
    return parse(file.readAll());
}

FixtureConnection::FixtureConnection(Fixture fixture) : m_fixture(std::move(fixture)) { }

// A cancelled call leaves no trace in the logs, while a command without an answer is still
// recorded. Text and time-out are appended together, so the same index in commands() and
// timeouts() refers to the same call.
QCoro::Task<std::unique_ptr<ResultReader>> FixtureConnection::ExecuteReaderAsync(
    QString commandText, int commandTimeoutSeconds, core::CancellationToken cancellation)
{
    cancellation.throwIfCancellationRequested();
    m_commands.push_back(commandText);
    m_timeouts.push_back(commandTimeoutSeconds);
    std::shared_ptr<const FixtureBatch> reply;
    // The first match wins, so a prefix batch placed before a longer exact one hides it: "SELECT"
    // as a prefix would also answer "SELECT 1".
    for (const auto &batch : m_fixture.Batches) {
        if (batch->Prefix ? commandText.startsWith(batch->Text) : commandText == batch->Text) {
            reply = batch;
            break;
        }
    }
    if (!reply)
        throw SqlServerError(50000, 16, 1, QStringLiteral("The test server has no answer for this batch."));
    auto reader = std::make_unique<FixtureReader>(reply, m_closed);
    // An error due before the first result set surfaces from the execute call itself, and such a
    // reader is not counted as opened.
    reader->throwIfError();
    ++m_opened;
    co_return reader;
}

FixtureReader::FixtureReader(std::shared_ptr<const FixtureBatch> batch,
                             std::shared_ptr<int> closedCounter)
    : m_batch(std::move(batch)), m_closedCounter(std::move(closedCounter))
{
}

// Compares for equality, so the error is raised when the reader stands exactly at AfterResultSet,
// not while earlier results are being read.
void FixtureReader::throwIfError() const
{
    const auto &e = m_batch->Error;
    if (e && m_result == e->AfterResultSet)
        throw SqlServerError(e->Number, e->Class, e->State, e->Message);
}

// An error cuts the batch short: with three recorded results and AfterResultSet 1, just the first
// can be reached.
size_t FixtureReader::resultCount() const
{
    return m_batch->Error ? m_batch->Error->AfterResultSet : m_batch->Results.size();
}

const FixtureResult *FixtureReader::current() const
{
    return m_result < resultCount() ? &m_batch->Results[m_result] : nullptr;
}

void FixtureReader::requireOpen() const
{
    if (m_closed)
        throw ResultReadError(ResultReadError::Kind::InvalidOperation,
                              QStringLiteral("The reader is closed."));
}

// With two rows m_row goes from -1 to 0, 1 and then 2. It stops at the row count, so further calls
// keep returning false and GetValue() finds no current row.
QCoro::Task<bool> FixtureReader::ReadAsync(core::CancellationToken cancellation)
{
    requireOpen();
    cancellation.throwIfCancellationRequested();
    const FixtureResult *r = current();
    if (!r)
        co_return false;
    if (m_row < qint64(r->Rows.size()))
        ++m_row;
    co_return m_row < qint64(r->Rows.size());
}

QCoro::Task<bool> FixtureReader::NextResultAsync(core::CancellationToken cancellation)
{
    requireOpen();
    cancellation.throwIfCancellationRequested();
    // Already past the last result: the index stays put, so repeated calls give the same false or
    // raise the same error again.
    if (m_result >= resultCount()) {
        throwIfError();
        co_return false;
    }
    ++m_result;
    // Each result set starts before its first row again; a leftover index would skip rows of the
    // new set.
    m_row = -1;
    throwIfError();
    co_return current() != nullptr;
}

QCoro::Task<void> FixtureReader::CloseAsync()
{
    // The reader's own flag makes a second close harmless to the count. The counter is shared with
    // the connection and may be absent when a reader is built on its own.
    if (!m_closed && m_closedCounter)
        ++*m_closedCounter;
    m_closed = true;
    co_return;
}

int FixtureReader::FieldCount() const
{
    const FixtureResult *r = current();
    return r ? int(r->Columns.size()) : 0;
}

QString FixtureReader::GetName(int ordinal) const
{
    // A negative ordinal turns into a huge size_t, so at() rejects it with std::out_of_range just
    // like one past the last column.
    return current()->Columns.at(size_t(ordinal)).Name;
}

QString FixtureReader::GetDataTypeName(int ordinal) const
{
    return current()->Columns.at(size_t(ordinal)).Type;
}

SqlValue FixtureReader::GetValue(int ordinal) const
{
    requireOpen();
    const FixtureResult *r = current();
    // Covers both ends: m_row is -1 before the first ReadAsync() and equals the row count after
    // the last row.
    if (!r || m_row < 0 || m_row >= qint64(r->Rows.size()))
        throw ResultReadError(ResultReadError::Kind::InvalidOperation,
                              QStringLiteral("There is no current row."));
    if (ordinal < 0 || ordinal >= int(r->Columns.size()))
        throw ResultReadError(ResultReadError::Kind::InvalidOperation,
                              QStringLiteral("Column %1 is out of range.").arg(ordinal));
    return r->Rows[size_t(m_row)][size_t(ordinal)];
}

} // namespace vintrell::sql::testing
