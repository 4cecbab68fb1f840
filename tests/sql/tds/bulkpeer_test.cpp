// Bulk load checked by an independent client: tedious (pinned in tests/peers) bulk-loads the
// same rows into the test server as our BulkCopy does, and the two decoded tables must match
// value for value. Also the test server's counting-only tables that the bulk copy benchmark
// streams into.

#include "sql/tds/bulkcopy.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using json = nlohmann::ordered_json;

namespace {

/// One destination column: its SQL type in the fixture, and the tedious type and options that
/// declare the same column in tedious's bulk load.
struct Column
{
    const char *name;
    const char *sqlType;
    const char *tediousType;
    // Columns that need no length, precision or scale leave this as a JSON null, which is written
    // to the load file as it is.
    json tediousOptions;
    /// tedious declares 8-bit text in the collation the server named at sign-in.
    const char *collation = nullptr;
};

/// One value as each client is given it: ours as a SqlValue, tedious's as the JSON the peer
/// script turns into a JavaScript value (dates as {"date": ISO}, bytes as {"hex": ...}).
struct Cell
{
    SqlValue ours;
    json theirs;
};

// The order of this list is the layout of everything else here: the cells of each row, the fields
// of CellSource and the columns in the peer's load file all match it by position. A new column
// needs a cell at the same place in each written-out row.
const std::vector<Column> &columns()
{
    static const std::vector<Column> list = {
        {"i", "int", "Int", {}},
        {"big", "bigint", "BigInt", {}},
        {"small", "smallint", "SmallInt", {}},
        {"tiny", "tinyint", "TinyInt", {}},
        {"flag", "bit", "Bit", {}},
        {"amount", "decimal(18,4)", "Decimal", {{"precision", 18}, {"scale", 4}}},
        {"num", "numeric(10,2)", "Numeric", {{"precision", 10}, {"scale", 2}}},
        {"fl", "float", "Float", {}},
        {"re", "real", "Real", {}},
        {"name", "nvarchar(50)", "NVarChar", {{"length", 50}}},
        {"memo", "nvarchar(max)", "NVarChar", {{"length", "max"}}},
        {"code", "nchar(4)", "NChar", {{"length", 4}}},
        {"bytes", "varbinary(8)", "VarBinary", {{"length", 8}}},
        {"fixedbin", "binary(4)", "Binary", {{"length", 4}}},
        {"blob", "varbinary(max)", "VarBinary", {{"length", "max"}}},
        {"day", "date", "Date", {}},
        {"stamp", "datetime2(7)", "DateTime2", {{"scale", 7}}},
        {"stamp3", "datetime2(3)", "DateTime2", {{"scale", 3}}},
        {"id", "uniqueidentifier", "UniqueIdentifier", {}},
        {"cash", "money", "Money", {}},
        {"petty", "smallmoney", "SmallMoney", {}},
        {"label", "varchar(20)", "VarChar", {{"length", 20}}, "SQL_Latin1_General_CP1_CI_AS"},
        {"clock", "time(7)", "Time", {{"scale", 7}}},
        {"legacy", "datetime", "DateTime", {}},
        {"minute", "smalldatetime", "SmallDateTime", {}},
        {"moment", "datetimeoffset(7)", "DateTimeOffset", {{"scale", 7}}},
    };
    return list;
}

Cell null() { return {std::monostate{}, nullptr}; }
Cell text(const QString &s) { return {s, s.toStdString()}; }
Cell bytes(const QByteArray &b) { return {b, {{"hex", b.toHex().toStdString()}}}; }
// The peer's date is midnight UTC, so the calendar day cannot shift with the time zone of the
// machine.
Cell day(int y, int m, int d)
{
    return {core::Date(y, m, d), {{"date", QString::asprintf("%04d-%02d-%02dT00:00:00Z", y, m, d).toStdString()}}};
}
// Both sides stop at milliseconds because a JavaScript Date holds nothing finer, even where the
// column has seven digits.
Cell stamp(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return {core::DateTime(y, mo, d, h, mi, s, ms),
            {{"date", QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, mi, s, ms).toStdString()}}};
}
// JavaScript has no type for a time alone, so the peer gets that time on 1 January 1970 in UTC,
// and only the time part matters for the column.
Cell clock(int h, int mi, int s, int ms)
{
    return {core::TimeOfDay(h, mi, s, ms),
            {{"date", QString::asprintf("1970-01-01T%02d:%02d:%02d.%03dZ", h, mi, s, ms).toStdString()}}};
}
/// An instant at offset zero: tedious sends a JavaScript Date, which has no offset of its own.
Cell moment(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // Reuses the peer's JSON from stamp and replaces only our value, so both sides describe the
    // same UTC instant.
    Cell c = stamp(y, mo, d, h, mi, s, ms);
    c.ours = core::DateTimeOffset(std::get<core::DateTime>(c.ours), 0);
    return c;
}
Cell guid(const char *g) { return {core::Guid::Parse(QString::fromLatin1(g)), g}; }
// Ours is parsed from text and is exact, while the peer gets a double. The two literals must
// denote the same number, and the double must still round to it at the column's scale.
Cell decimal(const char *exact, double number) { return {core::Decimal::Parse(QString::fromLatin1(exact)), number}; }

/// Rows over every column above (tedious takes money as a JavaScript number and turns 12.3456
/// into 12.3455, so the money values here are exact in binary): ordinary values, the edges of each type, text past the packet
/// size, characters outside the BMP, and NULL in every column.
std::vector<std::vector<Cell>> rows()
{
    // The text has 3003 characters, a length the discard test relies on. Its "end" marks the tail,
    // so a cut or shifted value shows. The bytes are given with an explicit length because the
    // first of the last two is zero and would otherwise end the literal.
    const QString longText = QString(3000, QChar(u'é')) + QStringLiteral("end");
    const QByteArray longBytes = QByteArray(9000, '\x5A') + QByteArray("\x00\xFF", 2);
    // The bigint limits go to the peer as strings, since a JavaScript number is exact only up to
    // 2^53. The nchar and binary(4) values fill their columns exactly, so padding plays no part:
    // the emoji counts as two UTF-16 units, which makes "€😀ö" four. Time values keep to what the
    // column can store, such as .997 for datetime, which counts in steps of 1/300 second, and
    // whole minutes for smalldatetime.
    return {
        {{qint32(42), 42}, {qint64(1234567890123LL), 1234567890123LL}, {qint16(-7), -7}, {quint8(7), 7}, {true, true},
         decimal("12345.6789", 12345.6789), decimal("-0.05", -0.05), {2.5, 2.5}, {1.25f, 1.25},
         text(QStringLiteral("Customer 1")), text(QStringLiteral("short memo")), text(QStringLiteral("abcd")),
         bytes(QByteArray("\x01\x02\x03", 3)), bytes(QByteArray("\xDE\xAD\xBE\xEF", 4)), bytes(QByteArray("\x00", 1)),
         day(2021, 7, 15), stamp(2022, 12, 31, 23, 59, 59, 123), stamp(2024, 2, 29, 12, 34, 56, 789),
         guid("6F9619FF-8B86-D011-B42D-00C04FC964FF"), decimal("12.375", 12.375), decimal("-3.5", -3.5),
         text(QStringLiteral("plain text é")), clock(3, 25, 45, 678), stamp(2024, 2, 29, 13, 45, 30, 997),
         stamp(2024, 5, 6, 7, 8, 0, 0), moment(2024, 5, 6, 7, 8, 9, 123)},
        {{qint32(-2147483647 - 1), -2147483648LL}, {qint64(9223372036854775807LL), "9223372036854775807"},
         {qint16(-32768), -32768}, {quint8(255), 255}, {false, false}, decimal("-99999999.9999", -99999999.9999),
         decimal("99999999.99", 99999999.99), {-1.5e300, -1.5e300}, {-0.5f, -0.5}, text(QString()), text(longText),
         text(QStringLiteral("wxyz")), bytes(QByteArray()), bytes(QByteArray("\x00\x00\x00\x01", 4)), bytes(longBytes),
         day(1, 1, 1), stamp(9999, 12, 31, 23, 59, 59, 999), stamp(1, 1, 1, 0, 0, 0, 0),
         guid("00000000-0000-0000-0000-000000000000"), decimal("-1000000.25", -1000000.25),
         decimal("214748.3647", 214748.3647), text(QString()), clock(0, 0, 0, 0), stamp(1753, 1, 1, 0, 0, 0, 0),
         stamp(1900, 1, 1, 0, 0, 0, 0), moment(1, 1, 1, 0, 0, 0, 0)},
        {{qint32(2147483647), 2147483647}, {qint64(-9223372036854775807LL - 1), "-9223372036854775808"},
         {qint16(32767), 32767}, {quint8(0), 0}, {true, true}, decimal("0.0001", 0.0001), decimal("0", 0),
         {4.9e-324, 4.9e-324}, {3.4e38f, 3.4e38f}, text(QStringLiteral("naïve 😀 ÆØÅ ]] ' \"")),
         text(QStringLiteral("line\nbreak\ttab")), text(QStringLiteral("€😀ö")), bytes(QByteArray(8, '\xFF')),
         bytes(QByteArray("\x10\x20\x30\x40", 4)), bytes(QByteArray()), day(9999, 12, 31), stamp(1970, 1, 1, 0, 0, 0, 1),
         stamp(2000, 2, 29, 0, 0, 0, 500), guid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), decimal("0.0001", 0.0001),
         decimal("0", 0), text(QStringLiteral("x]y' \"q")), clock(23, 59, 59, 999),
         stamp(9999, 12, 31, 23, 59, 59, 997), stamp(2079, 6, 6, 23, 59, 0, 0), moment(9999, 12, 31, 23, 59, 59, 999)},
        std::vector<Cell>(columns().size(), null()),
    };
}

// Writes the collation and the discard mark only where they apply, so a plain column or a kept
// table has no such key in the fixture.
json tableJson(const char *name, bool discard = false)
{
    json cols = json::array();
    for (const Column &c : columns()) {
        cols.push_back({{"name", c.name}, {"type", c.sqlType}});
        if (c.collation)
            cols.back()["collation"] = c.collation;
    }
    json t = {{"name", name}, {"columns", cols}};
    if (discard)
        t["discard"] = true;
    return t;
}

/// Rows held in memory, handed out one at a time.
class CellSource : public BulkRowSource
{
public:
    // Takes its own copy of the rows, so the caller's cells stay available for building the peer's
    // load and for the size checks.
    explicit CellSource(std::vector<std::vector<Cell>> rows) : m_rows(std::move(rows)) {}
    // The count comes from the column list and not from the rows, so each row must have a cell for
    // each column or GetValue would index past its end.
    int FieldCount() const override { return int(columns().size()); }
    QString GetName(int i) const override { return QString::fromLatin1(columns()[size_t(i)].name); }
    bool Read() override { return ++m_current < qsizetype(m_rows.size()); }
    SqlValue GetValue(int i) const override { return m_rows[size_t(m_current)][size_t(i)].ours; }

private:
    std::vector<std::vector<Cell>> m_rows;
    qsizetype m_current = -1;
};

qint64 copy(Connection &c, const QString &table, BulkRowSource &source)
{
    BulkCopy bulk(c);
    bulk.DestinationTableName = table;
    return run(bulk.WriteToServerAsync(source));
}

} // namespace

TEST(BulkPeer, TediousBulkLoadGivesTheSameTableAsOurs)
{
    app();
    QString missing;
    const QString node = peerNode(QStringLiteral(DATA_DIR "/../../../peers"), &missing);
    // A missing Node or peer package fails the test with the reason instead of skipping it, so the
    // comparison cannot drop out unnoticed.
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();

    // Both tables are built from the same column list on one server, so a difference between them
    // can come only from what the two clients sent.
    ServerUnderTest server(json{{"tables", json::array({tableJson("[dbo].[Ours]"), tableJson("[dbo].[Theirs]")})}});
    const std::vector<std::vector<Cell>> cells = rows();
    auto c = server.open();
    CellSource source(cells);
    ASSERT_EQ(copy(*c, QStringLiteral("dbo.Ours"), source), qint64(cells.size()));

    QTemporaryDir dir;
    json load = {{"table", "[dbo].[Theirs]"}, {"columns", json::array()}, {"rows", json::array()}};
    for (const Column &col : columns())
        load["columns"].push_back({{"name", col.name}, {"type", col.tediousType}, {"options", col.tediousOptions}});
    for (const auto &row : cells) {
        json values = json::array();
        for (const Cell &cell : row)
            values.push_back(cell.theirs);
        load["rows"].push_back(values);
    }
    QFile loadFile(dir.filePath(QStringLiteral("load.json")));
    QFile caFile(dir.filePath(QStringLiteral("ca.pem")));
    ASSERT_TRUE(loadFile.open(QIODevice::WriteOnly) && caFile.open(QIODevice::WriteOnly));
    loadFile.write(QByteArray::fromStdString(load.dump()));
    caFile.write(certificates().caPem);
    // Closing writes out any buffered data; the peer opens both files by name and could otherwise
    // read them incomplete.
    loadFile.close();
    caFile.close();

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), server.password);
    peer.setProcessEnvironment(env);
    peer.start(node, {QStringLiteral(DATA_DIR "/../peers/tedious_bulk.js"), QString::number(server.server->port()),
                      caFile.fileName(), server.user, loadFile.fileName()});
    // Blocks this thread for up to 60 seconds without running its event loop, so the server has to
    // answer the peer from elsewhere.
    ASSERT_TRUE(peer.waitForFinished(60000));
    QByteArray out = peer.readAllStandardOutput() + peer.readAllStandardError();
    // Adds the batches that mention the peer's table to the output, so a failed run also shows the
    // statements the server received from it.
    for (const auto &r : server.server->requests())
        if (r.kind == QLatin1String("batch") && r.text.contains(QLatin1String("Theirs"), Qt::CaseInsensitive))
            out += "\nthe server received: " + r.text.toUtf8();
    ASSERT_EQ(peer.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains(QByteArray("tedious loaded ") + QByteArray::number(qint64(cells.size())) + " rows"))
        << out.constData();

    const auto ours = server.server->tableRows(QStringLiteral("[dbo].[Ours]"));
    const auto theirs = server.server->tableRows(QStringLiteral("[dbo].[Theirs]"));
    ASSERT_EQ(ours.size(), cells.size());
    ASSERT_EQ(theirs.size(), cells.size());
    for (size_t r = 0; r < cells.size(); ++r) {
        // These are ASSERTs because the loop below indexes by column; a short row has to end the
        // test before it is read out of range.
        ASSERT_EQ(ours[r].size(), qsizetype(columns().size()));
        ASSERT_EQ(theirs[r].size(), qsizetype(columns().size()));
        for (size_t i = 0; i < columns().size(); ++i)
            EXPECT_EQ(ours[r][qsizetype(i)].left(200), theirs[r][qsizetype(i)].left(200))
                << "row " << r << " column " << columns()[i].name << " (" << columns()[i].sqlType << ")"
                << (ours[r][qsizetype(i)] == theirs[r][qsizetype(i)] ? "" : " differs");
    }
    // Every value arrived: NULL only in the row of NULLs.
    for (size_t r = 0; r + 1 < cells.size(); ++r)
        EXPECT_FALSE(ours[r].contains(QStringLiteral("NULL"))) << "row " << r;
    // The last row is checked apart from the others, since agreement between the two clients would
    // not show that NULL was stored as NULL.
    EXPECT_EQ(ours.back(), QStringList(qsizetype(columns().size()), QStringLiteral("NULL")));
}

// A table marked "discard" decodes the shape of every row and counts it, but keeps no row:
// the same stream into a kept table and a discarding one gives the same count.
TEST(BulkDiscard, CountsEveryRowAndKeepsNone)
{
    struct Case
    {
        const char *table;
        bool discard;
        int batchSize;
    };
    // The second load into the sink uses batches of 700, so 2000 rows arrive as 700, 700 and 600.
    // The total must come out the same however the stream is divided.
    const Case cases[] = {{"[dbo].[Kept]", false, 0}, {"[dbo].[Sink]", true, 0}, {"[dbo].[Sink]", true, 700}};
    ServerUnderTest server(json{{"tables", json::array({tableJson("[dbo].[Kept]"), tableJson("[dbo].[Sink]", true)})}});
    const std::vector<std::vector<Cell>> pattern = rows();
    std::vector<std::vector<Cell>> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(pattern[size_t(i) % pattern.size()]);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.table);
        // The sink is loaded twice, so counts left over from the earlier case would double the sum
        // below.
        server.server->clearRequests();
        auto c = server.open();
        CellSource source(many);
        BulkCopyOptions options;
        options.batchSize = k.batchSize;
        BulkCopy bulk(*c, options);
        bulk.DestinationTableName = QString::fromLatin1(k.table);
        EXPECT_EQ(run(bulk.WriteToServerAsync(source)), qint64(many.size()));
        // Each batch is logged as its own request with its row count as text, so the counts have
        // to be added up before they can be compared with the total.
        qint64 counted = 0;
        for (const auto &r : server.server->requests())
            if (r.kind == QLatin1String("bulk")) {
                EXPECT_EQ(r.text, QString::fromLatin1(k.table));
                counted += r.detail.toLongLong();
            }
        EXPECT_EQ(counted, qint64(many.size()));
        const auto kept = server.server->tableRows(QString::fromLatin1(k.table));
        if (k.discard) {
            EXPECT_TRUE(kept.empty());
        } else {
            ASSERT_EQ(kept.size(), many.size());
            // 1997 % 4 is 1, so this row near the end repeats pattern row 1, the one with the long
            // text and the long bytes.
            EXPECT_EQ(kept[1997], kept[1]); // the long texts and bytes survived the packet splits
            // Column 10 is memo, and its text is 3000 characters followed by the three of "end".
            EXPECT_EQ(kept[1][10].size(), 3003);
        }
    }
}
