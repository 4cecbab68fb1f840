// Bulk copy into the test server: every written type round trips, batches, values that do not
// fit, cancellation in the middle of a stream, quoting of names, and the one sending thread a
// connection keeps across its loads.

#include "sql/tds/bulkcopy.h"
#include "sql/tds/detail/packetwriter.h"
#include "tests/sql/tds/tdstestsupport.h"

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using json = nlohmann::ordered_json;

namespace {

const QString Everything = QStringLiteral("[dbo].[Everything]");
// Inside brackets a closing bracket is written twice, so this is the table whose plain name is
// Odd]Name.
const QString Odd = QStringLiteral("[dbo].[Odd]]Name]");

// Describes both destination tables to the test server. The quoted names are also the keys later
// passed to tableRows. The 512-byte packet size makes even modest loads span several packets,
// which the tests that stop in the middle of a stream depend on.
json fixture()
{
    json cols = json::array();
    for (auto [n, t] : std::vector<std::pair<const char *, const char *>>{
             {"i", "int"}, {"big", "bigint"}, {"small", "smallint"}, {"tiny", "tinyint"}, {"flag", "bit"},
             {"amount", "decimal(10,3)"}, {"fl", "float"}, {"re", "real"}, {"name", "nvarchar(10)"},
             {"memo", "nvarchar(max)"}, {"code", "nchar(4)"}, {"bytes", "varbinary(4)"}, {"day", "date"},
             {"stamp", "datetime2(3)"}, {"id", "uniqueidentifier"}})
        cols.push_back({{"name", n}, {"type", t}});
    json tables = json::array();
    tables.push_back({{"name", Everything.toStdString()}, {"columns", cols}});
    tables.push_back({{"name", Odd.toStdString()}, {"columns", json::array({{{"name", "x]y"}, {"type", "int"}}})}});
    return json{{"packetSize", 512}, {"tables", tables}};
}

/// Rows held in memory, handed out one at a time; counts how many were pulled.
class ListSource : public BulkRowSource
{
public:
    ListSource(QStringList names, std::vector<std::vector<SqlValue>> rows) : m_names(std::move(names)), m_rows(std::move(rows)) {}
    int FieldCount() const override { return int(m_names.size()); }
    QString GetName(int i) const override { return m_names[i]; }
    // Counts calls rather than rows, so a source read to its end has pulled one more than it
    // holds. The callback runs before the position moves, which means a test can act in the middle
    // of a given pull. The position starts at -1, so the first call lands on row 0.
    bool Read() override
    {
        ++pulled;
        if (onRead)
            onRead(pulled);
        return ++m_current < qsizetype(m_rows.size());
    }
    // Valid only after Read has returned true, since the position is used as an index without a
    // check.
    SqlValue GetValue(int i) const override { return m_rows[size_t(m_current)][size_t(i)]; }
    int pulled = 0;
    std::function<void(int)> onRead;

private:
    QStringList m_names;
    std::vector<std::vector<SqlValue>> m_rows;
    qsizetype m_current = -1;
};

class BulkCopyTest : public ::testing::Test
{
protected:
    ServerUnderTest server{fixture()};

    // Waits for the whole load before returning, so the local BulkCopy and the caller's source
    // outlive the task that uses them. The progress callback is set only when the caller passes a
    // list.
    qint64 copy(Connection &c, const QString &table, BulkRowSource &source, BulkCopyOptions options = {},
                core::CancellationToken token = {}, QList<qint64> *progress = nullptr)
    {
        BulkCopy bulk(c, options);
        bulk.DestinationTableName = table;
        if (progress)
            bulk.BatchCopied = [progress](qint64 n) { progress->append(n); };
        return run(bulk.WriteToServerAsync(source, token));
    }
};

} // namespace

TEST_F(BulkCopyTest, EveryTypeRoundTripsWithNullsAndRescaling)
{
    const QStringList names = {"i", "big", "small", "tiny", "flag", "amount", "fl", "re", "name", "memo", "code",
                               "bytes", "day", "stamp", "id"};
    const QString longText(5000, QLatin1Char('x'));
    // The first row holds the edges of several types, the second holds values that need
    // converting, and the third is all NULL. The last time stamp adds 9994999 ticks, or .9994999
    // s, one tick below the midpoint between .999 and the next second, so rounding to three digits
    // stays within year 9999.
    std::vector<std::vector<SqlValue>> rows = {
        {qint32(-2147483647 - 1), qint64(9223372036854775807LL), qint16(-32768), quint8(255), true,
         core::Decimal::Parse(u"1.5"), 1.5e300, 3.25f, QStringLiteral("héllo"), longText, QStringLiteral("ab"),
         QByteArray("\x01\x02", 2), core::Date(2024, 2, 29), core::DateTime(2024, 2, 29, 12, 34, 56, 123),
         core::Guid::Parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        // Values of a narrower kind widen into their column; decimals round to the column's scale.
        {qint16(7), qint32(-5), quint8(3), quint8(0), false, core::Decimal::Parse(u"-1234567.8905"), qint32(2), 0.5,
         QString(), QString(), QStringLiteral("abcd"), QByteArray(), core::Date(1, 1, 1),
         core::DateTime(core::DateTime(9999, 12, 31, 23, 59, 59).Ticks() + 9994999), core::Guid()},
        {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
         std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
         std::monostate{}, std::monostate{}, std::monostate{}},
    };
    ListSource source(names, rows);
    auto c = server.open();
    EXPECT_EQ(copy(*c, QStringLiteral("dbo.Everything"), source), 3);

    const auto stored = server.server->tableRows(Everything);
    ASSERT_EQ(stored.size(), 3u);
    // The server returns stored values as text: 1.5 gains the zeros of scale 3, "ab" is padded
    // with blanks to the four characters of nchar(4), and bytes appear as hex digits.
    const QStringList first = {"-2147483648", "9223372036854775807", "-32768", "255", "true", "1.500", "1.5e+300",
                               "3.25", "héllo", longText, "ab  ", "0102", "2024-02-29", "2024-02-29T12:34:56.1230000",
                               "6F9619FF-8B86-D011-B42D-00C04FC964FF"};
    // A default QString or QByteArray is stored as an empty value, not as NULL; only
    // std::monostate means NULL. The decimal -1234567.8905 lies exactly between two values of
    // scale 3 and is expected to end in .890.
    const QStringList second = {"7", "-5", "3", "0", "false", "-1234567.890", "2", "0.5", "", "", "abcd", "",
                                "0001-01-01", "9999-12-31T23:59:59.9990000", "00000000-0000-0000-0000-000000000000"};
    EXPECT_EQ(stored[0], first);
    EXPECT_EQ(stored[1], second);
    EXPECT_EQ(stored[2], QStringList(15, QStringLiteral("NULL")));
}

TEST_F(BulkCopyTest, BatchesAreSeparateExchangesWithProgressAndHints)
{
    std::vector<std::vector<SqlValue>> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({qint32(i)});
    ListSource source({"I"}, rows); // matched by name, ignoring case
    auto c = server.open();
    run(c->BeginTransactionAsync());
    QList<qint64> progress;
    BulkCopyOptions options;
    options.batchSize = 2;
    options.keepNulls = options.checkConstraints = options.fireTriggers = options.keepIdentity = true;
    EXPECT_EQ(copy(*c, QStringLiteral("dbo.Everything"), source, options, {}, &progress), 5);
    // Progress reports the running total after each batch, not the size of the batch: five rows in
    // batches of two give 2, 4 and 5.
    EXPECT_EQ(progress, (QList<qint64>{2, 4, 5}));
    EXPECT_TRUE(server.server->tableRows(Everything).empty()); // not committed yet
    run(c->CommitAsync());

    QStringList bulkCounts, inserts;
    for (const auto &r : server.server->requests()) {
        if (r.kind == QLatin1String("bulk")) {
            bulkCounts << r.detail;
            // Each load must carry the descriptor of the open transaction; zero would mean that it
            // ran outside the transaction and could not be rolled back with it.
            EXPECT_NE(r.transactionDescriptor, 0u);
        }
        if (r.text.startsWith(QLatin1String("INSERT BULK")))
            inserts << r.text;
    }
    EXPECT_EQ(bulkCounts, (QStringList{"2", "2", "1"}));
    ASSERT_EQ(inserts.size(), 3);
    // The statement names only the mapped column, spelled as the destination spells it although
    // the source said "I". The hints have a fixed order that does not follow the order in which
    // the options were set.
    EXPECT_EQ(inserts[0], QStringLiteral("INSERT BULK [dbo].[Everything] ([i] int) WITH (KEEP_NULLS, "
                                         "CHECK_CONSTRAINTS, FIRE_TRIGGERS, KEEP_IDENTITY)"));
    const auto stored = server.server->tableRows(Everything);
    ASSERT_EQ(stored.size(), 5u);
    // A stored row holds just the columns that were loaded, so it has one value here and not
    // fifteen.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored[size_t(i)], QStringList{QString::number(i + 1)});
}

TEST_F(BulkCopyTest, ValueThatDoesNotFitFailsBeforeItsRowIsSent)
{
    struct Case
    {
        const char *column;
        SqlValue value;
        const char *why;
    };
    // Each value lies just past a limit or is of the wrong kind. "eleven char" has 11 characters
    // for a column of 10, and decimal(10,3) leaves seven digits before the point while 10000000
    // needs eight. The last field must appear word for word in the error message.
    const std::vector<Case> cases = {
        {"name", QStringLiteral("eleven char"), "longer than nvarchar(10)"},
        {"bytes", QByteArray(5, 'x'), "longer than varbinary(4)"},
        {"tiny", qint32(256), "out of range for tinyint"},
        {"small", qint32(40000), "out of range for smallint"},
        {"amount", core::Decimal::Parse(u"10000000"), "out of range for decimal(10,3)"},
        {"i", QStringLiteral("12"), "a text value cannot go into a int column"},
        {"re", 1e300, "out of range for real"},
        {"day", QStringLiteral("2024-01-01"), "a text value cannot go into a date column"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.column);
        // All cases share one server, so its log is emptied first; otherwise the request checks
        // below would also see the loads of earlier cases.
        server.server->clearRequests();
        // A row that fits, then the one that does not: packets of the first may already be out.
        std::vector<std::vector<SqlValue>> rows = {{std::monostate{}}, {k.value}, {std::monostate{}}};
        ListSource source({QString::fromLatin1(k.column)}, rows);
        auto c = server.open();
        run(c->BeginTransactionAsync());
        try {
            copy(*c, Everything, source);
            ADD_FAILURE() << "no failure";
        } catch (const core::ArgumentError &e) {
            const QString m = e.message();
            // Rows are numbered from one in the message, so the second row of the source is "Row
            // 2".
            EXPECT_TRUE(m.contains(QStringLiteral("Row 2"))) << m.toStdString();
            EXPECT_TRUE(m.contains(Everything)) << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("[%1]").arg(QLatin1String(k.column)))) << m.toStdString();
            EXPECT_TRUE(m.contains(QLatin1String(k.why))) << m.toStdString();
        }
        EXPECT_EQ(source.pulled, 2); // the third row was never pulled
        bool ignored = false;
        for (const auto &r : server.server->requests()) {
            EXPECT_NE(r.kind, QStringLiteral("bulk")); // the server never took a load
            ignored = ignored || r.kind == QLatin1String("ignored");
        }
        // The packets sent before the failure are logged as one abandoned message, so the client
        // has to end the message in a way that makes the server discard it.
        EXPECT_TRUE(ignored);
        // The rollback goes over the same connection, which shows that the failed load left it in
        // step with the server and its transaction still open.
        run(c->RollbackAsync());
        EXPECT_FALSE(c->InTransaction());
        EXPECT_TRUE(server.server->tableRows(Everything).empty());
    }
}

TEST_F(BulkCopyTest, CancellationMidStreamLeavesTheConnectionReadyForRollback)
{
    std::vector<std::vector<SqlValue>> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({qint32(i), QStringLiteral("row %1").arg(i)});
    ListSource source({"i", "name"}, rows);
    core::CancellationSource cancel;
    // Cancels from inside the 1500th pull, 500 rows into the second batch of 1000, so one batch is
    // already complete and part of another has been sent.
    source.onRead = [&](int pulled) {
        if (pulled == 1500)
            cancel.cancel();
    };
    auto c = server.open();
    run(c->BeginTransactionAsync());
    BulkCopyOptions options;
    options.batchSize = 1000; // the first batch completes, the second is cut short
    EXPECT_THROW(copy(*c, Everything, source, options, cancel.token()), core::OperationCancelled);
    QStringList kinds;
    for (const auto &r : server.server->requests())
        kinds << r.kind;
    EXPECT_EQ(kinds.count(QStringLiteral("bulk")), 1);
    EXPECT_TRUE(kinds.contains(QStringLiteral("ignored")));
    // Cancellation ends with an attention signal to the server. It must be the last request
    // logged, so nothing more of the load may follow it.
    EXPECT_EQ(kinds.last(), QStringLiteral("attention"));
    // The load may read a few more rows before it notices the token, so the bound leaves a little
    // room above 1500 while still ruling out a read to the end.
    EXPECT_LT(source.pulled, 1510);

    run(c->RollbackAsync());
    EXPECT_FALSE(c->InTransaction());
    EXPECT_TRUE(server.server->tableRows(Everything).empty()); // the finished batch went too

    // The same connection copies again.
    ListSource again({"i"}, {{qint32(42)}});
    EXPECT_EQ(copy(*c, Everything, again), 1);
    EXPECT_EQ(server.server->tableRows(Everything), (std::vector<QStringList>{{"42"}}));
}

TEST_F(BulkCopyTest, AConnectionKeepsOneSendingThreadAcrossItsLoadsUntilItCloses)
{
    using tds::detail::PacketWriter;
    // The counters cover the whole process, and other tests may already have started threads, so
    // the checks below compare differences from these starting values.
    const qint64 started = PacketWriter::threadsStarted();
    const qint64 running = PacketWriter::threadsRunning();
    auto c = server.open();
    std::vector<std::vector<SqlValue>> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({qint32(i)});
    BulkCopyOptions batches;
    batches.batchSize = 2;
    ListSource first({"i"}, rows);
    EXPECT_EQ(copy(*c, Everything, first, batches), 5); // three loads
    // A query between loads is sent and read by the connection itself.
    EXPECT_EQ(run(c->ExecuteNonQueryAsync(SqlCommand(QStringLiteral("DELETE FROM [dbo].[Everything];")))), 5);
    ListSource second({"i"}, rows);
    EXPECT_EQ(copy(*c, Everything, second, batches), 5);
    EXPECT_EQ(PacketWriter::threadsStarted() - started, 1);
    EXPECT_EQ(PacketWriter::threadsRunning() - running, 1);
    // The DELETE emptied the table between the two copies, so these five rows come from the second
    // copy alone.
    EXPECT_EQ(server.server->tableRows(Everything).size(), 5u);

    auto other = server.open(); // its own thread
    ListSource third({"i"}, {{qint32(6)}});
    EXPECT_EQ(copy(*other, Everything, third), 1);
    EXPECT_EQ(PacketWriter::threadsStarted() - started, 2);
    EXPECT_EQ(PacketWriter::threadsRunning() - running, 2);

    // Closing a connection ends its sending thread at once, while the object still exists; for the
    // other connection, destroying the object has the same effect.
    c->Close();
    EXPECT_EQ(PacketWriter::threadsRunning() - running, 1);
    other.reset();
    EXPECT_EQ(PacketWriter::threadsRunning() - running, 0);
}

TEST(BulkCopyLostConnection, AFailedLoadIsReportedAndTheNextConnectionLoadsWithAFreshThread)
{
    using tds::detail::PacketWriter;
    json f = fixture();
    // The server closes the connection in the middle of loads into the second table.
    f["tables"][1]["bulkFault"] = {{"afterRows", 50}, {"drop", true}};
    ServerUnderTest server(f);
    const qint64 started = PacketWriter::threadsStarted();
    const qint64 running = PacketWriter::threadsRunning();
    std::vector<std::vector<SqlValue>> many;
    // 2000 integers are 8000 bytes of values alone, more than fifteen packets of 512 bytes, so the
    // drop after 50 rows comes while the load is still far from its end.
    for (int i = 0; i < 2000; ++i)
        many.push_back({qint32(i)});
    {
        // The inner scope destroys this connection before the thread count is checked.
        auto lost = server.open();
        ListSource source({"x]y"}, many);
        BulkCopy bulk(*lost, {});
        bulk.DestinationTableName = Odd;
        EXPECT_THROW(run(bulk.WriteToServerAsync(source, {})), TdsError);
        // The connection stays failed: a second load on it fails too.
        ListSource again({"i"}, {{qint32(1)}});
        BulkCopy more(*lost, {});
        more.DestinationTableName = Everything;
        EXPECT_THROW(run(more.WriteToServerAsync(again, {})), TdsError);
    }
    EXPECT_EQ(PacketWriter::threadsRunning() - running, 0); // closed with its connection

    auto next = server.open();
    ListSource source({"i"}, {{qint32(1)}, {qint32(2)}, {qint32(3)}});
    BulkCopyOptions batches;
    batches.batchSize = 2;
    BulkCopy bulk(*next, batches);
    bulk.DestinationTableName = Everything;
    EXPECT_EQ(run(bulk.WriteToServerAsync(source, {})), 3);
    EXPECT_EQ(server.server->tableRows(Everything).size(), 3u);
    // One thread belonged to the lost connection and one to the new one. The second load on the
    // failed connection must therefore not have started a thread of its own.
    EXPECT_EQ(PacketWriter::threadsStarted() - started, 2);
    EXPECT_EQ(PacketWriter::threadsRunning() - running, 1);
}

TEST_F(BulkCopyTest, NamesWithClosingBracketsAreQuoted)
{
    // The source gives the plain column name, while the table name passed to the copy is already
    // quoted. Both must come out with the inner bracket doubled exactly once.
    ListSource source({"x]y"}, {{qint32(1)}, {qint32(2)}});
    auto c = server.open();
    EXPECT_EQ(copy(*c, QStringLiteral("dbo.[Odd]]Name]"), source), 2);
    EXPECT_EQ(server.server->tableRows(Odd), (std::vector<QStringList>{{"1"}, {"2"}}));
    // Without this flag the test would pass even if no INSERT BULK had been logged, because the
    // comparison inside the loop would never run.
    bool seen = false;
    for (const auto &r : server.server->requests())
        if (r.text.startsWith(QLatin1String("INSERT BULK"))) {
            EXPECT_EQ(r.text, QStringLiteral("INSERT BULK [dbo].[Odd]]Name] ([x]]y] int)"));
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST(BulkCopyNames, QuotesEachPartAndRefusesBrokenNames)
{
    // An empty second string means that the name must be refused. Quoted parts are unquoted and
    // quoted again, so [x]]y] comes back unchanged, while the bare a]b gains the doubled bracket.
    // An empty middle part, as in dbo..T, is an error and does not select a default schema.
    const std::vector<std::pair<QString, QString>> good = {
        {"T", "[T]"},
        {"dbo.T", "[dbo].[T]"},
        {"[dbo].[a.b]", "[dbo].[a.b]"},
        {"[x]]y]", "[x]]y]"},
        {"a]b", "[a]]b]"},
        {"db.[s ch].t", "[db].[s ch].[t]"},
        {"[T]; DROP TABLE x", ""}, // text after a closing bracket
        {"[T", ""},
        {"dbo..T", ""},
        {"", ""},
    };
    for (const auto &[in, out] : good) {
        SCOPED_TRACE(in.toStdString());
        if (out.isEmpty())
            EXPECT_THROW(quoteMultipartName(in), core::ArgumentError);
        else
            EXPECT_EQ(quoteMultipartName(in), out);
    }
}

TEST_F(BulkCopyTest, UnknownColumnAndUnknownTableFailClearly)
{
    auto c = server.open();
    ListSource missingColumn({"nope"}, {{qint32(1)}});
    try {
        copy(*c, Everything, missingColumn);
        ADD_FAILURE() << "no failure";
    } catch (const core::ArgumentError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("[nope]")));
    }
    ListSource rows({"i"}, {{qint32(1)}});
    EXPECT_THROW(copy(*c, QStringLiteral("dbo.Missing"), rows), TdsError); // the server knows no such table
    // The same source is used again after the failed load. It holds a single row and cannot
    // rewind, so a result of 1 also proves that the missing table was reported before any row was
    // pulled.
    EXPECT_EQ(copy(*c, Everything, rows), 1); // still usable
}

// A row of one long nvarchar(max) value puts the end of the message around 65,536 bytes, where a
// 16-bit packet length wraps; the load must still arrive whole in packets of the negotiated size.
TEST(BulkCopyLongRows, TailsAround64KiBArriveWhole)
{
    json tables = json::array();
    tables.push_back({{"name", "[dbo].[Memo]"}, {"columns", json::array({{{"name", "memo"}, {"type", "nvarchar(max)"}}})}});
    ServerUnderTest server(json{{"packetSize", 8000}, {"tables", tables}});
    auto c = server.open();
    // At two bytes a character these lengths take 65,456 to 65,464 bytes, which leaves 80 down to
    // 72 bytes below 65,536 for everything else in the message. Stepping by one character moves
    // the end of the message two bytes at a time.
    for (int length = 32728; length <= 32732; ++length) {
        SCOPED_TRACE(length);
        QString text(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            text[i] = QChar(u'a' + i % 26);
        for (int rowsInLoad : {1, 3}) {
            std::vector<std::vector<SqlValue>> rows(size_t(rowsInLoad), std::vector<SqlValue>{text});
            ListSource source({"memo"}, rows);
            BulkCopy bulk(*c);
            bulk.DestinationTableName = QStringLiteral("dbo.Memo");
            EXPECT_EQ(run(bulk.WriteToServerAsync(source)), rowsInLoad);
        }
    }
    const auto stored = server.server->tableRows(QStringLiteral("[dbo].[Memo]"));
    ASSERT_EQ(stored.size(), 5u * 4u);
    // Each length is loaded once with one row and once with three, so four stored rows share a
    // length: row 7 gives 7 / 4 = 1 and must hold 32,729 characters.
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i].value(0).size(), 32728 + int(i / 4)) << "row " << i;
    EXPECT_TRUE(c->IsOpen());
}
