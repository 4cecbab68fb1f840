// The test server stands in for SQL Server, so it must take what real clients send and frame its
// answers as SQL Server does. These tests speak raw packets to it: wrong Lengths, loads without
// a closing DONE, RPCs our own client never sends.

#include "tests/sql/tds/rawclient.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <typeinfo>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using json = nlohmann::ordered_json;
namespace wire = vintrell::tds::testserver;

// Counts every NeedMoreData thrown in this process, whichever thread throws it: the server must
// wait for the rest of a bulk load without one.
static std::atomic<int> g_needMoreDataThrown{0};

namespace __cxxabiv1 {
// Stands in front of the C++ runtime's own function, which a throw expression calls, so that
// throws can be counted without touching the code that throws. Name, C linkage and signature must
// match the runtime's, and the call must be passed on or no exception in the process would work.
extern "C" void __cxa_throw(void *object, std::type_info *type, void (*destructor)(void *))
{
    using Throw = void (*)(void *, std::type_info *, void (*)(void *));
    // RTLD_NEXT finds the next definition after this one, the runtime's; a plain lookup by name
    // could return this function and recurse. Being static, it is looked up once, even when
    // several threads throw at the same time.
    static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    // Compares the exact type, so an exception class derived from NeedMoreData would not be
    // counted.
    if (type && *type == typeid(detail::NeedMoreData))
        ++g_needMoreDataThrown;
    next(object, type, destructor);
    // The runtime's function unwinds the stack and does not come back, so control can't reach this
    // point.
    __builtin_unreachable();
}
} // namespace __cxxabiv1

namespace {

json tableFixture(std::optional<int> packetSize = {})
{
    // The second query matches by prefix so that "SELECT 1" followed by a long comment, as the
    // framing test sends it, still gets its one row. The first query returns the rows 1 and 2,
    // which the RPC test looks for.
    json fixture = {{"tables", json::array({json{{"name", "[dbo].[T]"},
                                                 {"columns", json::array({json{{"name", "id"}, {"type", "int"}},
                                                                          json{{"name", "name"}, {"type", "varchar(40)"}}})}}})},
                    {"queries", json::array({json{{"text", "SELECT a FROM x"},
                                                  {"results", json::array({json{{"columns", json::array({json{{"name", "a"}, {"type", "int"}}})},
                                                                                {"rows", json::array({json::array({1}), json::array({2})})}}})}},
                                             json{{"text", "SELECT 1"}, {"match", "prefix"},
                                                  {"results", json::array({json{{"columns", json::array({json{{"name", "one"}, {"type", "int"}}})},
                                                                                {"rows", json::array({json::array({1})})}}})}}})}};
    if (packetSize)
        fixture["packetSize"] = *packetSize;
    return fixture;
}

// Copies the requests of one kind from the server's record, in the order they were recorded. The
// tests ask for "refused", whose text holds the reason, and for "rpc", whose text holds the
// statement.
std::vector<wire::RecordedRequest> requestsOf(const ServerUnderTest &s, const char *kind)
{
    std::vector<wire::RecordedRequest> out;
    for (const auto &r : s.server->requests())
        if (r.kind == QLatin1String(kind))
            out.push_back(r);
    return out;
}

// The connection still answers a batch.
void expectUsable(RawClient &client)
{
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(client.sendBatch(QStringLiteral("SELECT 1")));
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->errors.empty());
    EXPECT_EQ(answer->rows, (std::vector<QStringList>{{QStringLiteral("1")}}));
}

// The COLMETADATA of a bulk load of [dbo].[T]; `varcharCollation` is what the client declares
// for the text column.
QByteArray bulkMetadata(const QByteArray &varcharCollation)
{
    // Token 0x81 and a column count of 2, then for each column a four-byte user type, two bytes of
    // flags, the type description and the name. The int is the nullable form 0x26 with length 4,
    // so its values carry a length byte; the varchar is 0xA7 with maximum length 40 and a
    // collation. bulkRow must write its values in this order and with these length sizes.
    return QByteArray(1, char(0x81)) + wire::le(2, 2) + wire::le(0, 4) + wire::le(9, 2) + QByteArray("\x26\x04", 2)
           + wire::bVarchar(QStringLiteral("id")) + wire::le(0, 4) + wire::le(9, 2) + QByteArray("\xA7", 1) + wire::le(40, 2)
           + varcharCollation + wire::bVarchar(QStringLiteral("name"));
}

// The collation the login announces (SQL_Latin1_General_CP1_CI_AS).
const QByteArray LoginCollation("\x09\x04\xD0\x00\x34", 5);

// Builds one row to go after bulkMetadata: token 0xD1, the int behind a one-byte length, the text
// behind a two-byte length. Latin-1 gives one byte per character, so bulkRow(2, "two") takes 1 + 1
// + 4 + 2 + 3 = 11 bytes.
QByteArray bulkRow(int id, const QString &name)
{
    const QByteArray text = name.toLatin1();
    return QByteArray(1, char(0xD1)) + QByteArray(1, '\x04') + wire::le(quint64(id), 4) + wire::le(quint64(text.size()), 2) + text;
}

// A DONE token with status, command and an eight-byte row count all zero. It is optional at the
// end of a load.
const QByteArray BulkDone = QByteArray(1, char(0xFD)) + wire::le(0, 2) + wire::le(0, 2) + wire::le(0, 8);

// Starts a bulk load of [dbo].[T] on `client`.
void insertBulk(RawClient &client)
{
    // The answer to this batch has to be read before the load itself is sent as a separate
    // BulkLoad message on the same connection; otherwise the next readResponse would return this
    // answer instead of the load's.
    ASSERT_TRUE(client.sendBatch(QStringLiteral("INSERT BULK [dbo].[T] ([id] int, [name] varchar(40))")));
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->errors.empty());
}

} // namespace

TEST(ServerFraming, PacketsThatBreakTheNegotiatedFramingEndTheSession)
{
    const QByteArray text = wire::utf16(QStringLiteral("SELECT 1"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const QByteArray batch = RawClient::headers() + text;
    // 611 characters of text are 1222 bytes in UTF-16, too much for two packets of 512, which
    // carry 504 bytes each after their 8-byte headers.
    const QByteArray longBatch = RawClient::headers() + text + wire::utf16(QStringLiteral(" --") + QString(600, QLatin1Char('-')));
    // The optional fourth argument of packet() replaces the true Length and the fifth sets the
    // packet number. In the third case Length is 6 too small, so the message ends early and its
    // last 6 bytes are left over. In the fourth, status 0 keeps the message open when a packet of
    // type 0x03 arrives. In the last, twelve rows of 48 bytes make 576 bytes, over the limit even
    // without the metadata.
    const Case cases[] = {
        {"longer than the negotiated size", RawClient::packet(0x01, 1, longBatch), "longer than the negotiated 512"},
        {"Length shorter than the header", RawClient::packet(0x01, 1, batch, 4), "shorter than its header"},
        {"Length short of the bytes sent", RawClient::packet(0x01, 1, batch, quint16(batch.size() + 8 - 6)),
         "after the end of a message"},
        {"another type inside a message",
         RawClient::packet(0x01, 0, batch.left(30)) + RawClient::packet(0x03, 1, batch.mid(30), {}, 2), "inside a message"},
        {"bulk load packet past the size",
         RawClient::packet(0x07, 1, bulkMetadata(LoginCollation) + bulkRow(1, QString(40, QLatin1Char('x'))).repeated(12)),
         "longer than the negotiated 512"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new server for each case, because the session ends and exactly one refusal is expected
        // in the record.
        ServerUnderTest s(tableFixture(512));
        RawClient client(s, 512);
        // The server must already expect a load for this case to test the packet size. The choice
        // hangs on the case's name, so a new bulk case has to start with "bulk" too.
        if (QByteArray(k.name).startsWith("bulk"))
            insertBulk(client);
        ASSERT_TRUE(client.sendRaw(k.bytes));
        EXPECT_FALSE(client.readResponse(5000)) << "the session should have ended";
        const auto refused = requestsOf(s, "refused");
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_TRUE(refused[0].text.contains(QLatin1String(k.reason))) << refused[0].text.toStdString();
    }

    // Packets of exactly the negotiated size are what a client should send.
    ServerUnderTest s(tableFixture(512));
    RawClient client(s, 512);
    // Splits the batch at multiples of 504, which makes the first two packets exactly 512 bytes.
    // Only the last has status 1, the end of the message, and the packet numbers run 1, 2, 3.
    const QByteArray full = RawClient::packet(0x01, 0, longBatch.left(504)) + RawClient::packet(0x01, 0, longBatch.mid(504, 504), {}, 2)
                            + RawClient::packet(0x01, 1, longBatch.mid(1008), {}, 3);
    ASSERT_TRUE(client.sendRaw(full));
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rows, (std::vector<QStringList>{{QStringLiteral("1")}}));
    EXPECT_TRUE(requestsOf(s, "refused").empty());
}

TEST(ServerResponses, PacketsAreNumberedInOrderAndEachStatementEndsWithOneDone)
{
    // Besides the shared queries this needs one answer that fills many packets, one with two
    // result sets, one with a row count only and one that fails after sending rows.
    json fixture = tableFixture(512);
    auto column = json::array({json{{"name", "v"}, {"type", "nvarchar(100)"}}});
    auto rows = json::array({json::array({std::string(90, 'x')})});
    fixture["queries"].push_back({{"text", "SELECT many"}, {"results", json::array({json{{"columns", column}, {"rows", rows}, {"repeat", 200}}})}});
    fixture["queries"].push_back({{"text", "SELECT two"},
                                  {"results", json::array({json{{"columns", column}, {"rows", rows}}, json{{"columns", column}, {"rows", rows}}})}});
    fixture["queries"].push_back({{"text", "UPDATE t"}, {"rowsAffected", 3}});
    fixture["queries"].push_back({{"text", "SELECT fails"},
                                  {"results", json::array({json{{"columns", column}, {"rows", rows}}})},
                                  {"error", {{"number", 547}, {"message", "no"}}}});
    ServerUnderTest s(fixture);
    RawClient client(s, 512);

    ASSERT_TRUE(client.sendBatch(QStringLiteral("SELECT many")));
    const auto many = client.readResponse();
    ASSERT_TRUE(many);
    // 200 rows of 90 UTF-16 characters are 36000 bytes of text alone, or more than 71 packets of
    // 504 bytes, so the numbering is checked over a long run.
    ASSERT_GT(many->packets.size(), 40u);
    for (size_t i = 0; i < many->packets.size(); ++i) {
        // The packet number is a single byte that starts at 1 and would wrap to 0 at the 256th
        // packet.
        EXPECT_EQ(many->packets[i].packetId, quint8((i + 1) & 0xFF)) << "packet " << i;
        // Bit 1 of the status marks the end of the message, so the last packet must have it and no
        // earlier one may.
        EXPECT_EQ(bool(many->packets[i].status & 1), i + 1 == many->packets.size()) << "packet " << i;
    }
    EXPECT_EQ(many->rows.size(), 200u);

    struct Case
    {
        const char *batch;
        std::vector<std::pair<quint16, quint64>> dones; // status, count
    };
    // In the status, 0x10 says the count is valid, 0x01 that more results follow and 0x02 that the
    // statement failed. "SELECT two" therefore gives 0x11 for its first result and 0x10 for its
    // last, and "SELECT fails" closes its row with 0x11 before the failure's 0x02. A SET statement
    // has no count, hence 0x00.
    const Case cases[] = {
        {"SELECT many", {{0x10, 200}}},
        {"SELECT two", {{0x11, 1}, {0x10, 1}}},
        {"UPDATE t", {{0x10, 3}}},
        {"SELECT fails", {{0x11, 1}, {0x02, 0}}},
        {"set textsize 4096", {{0x00, 0}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.batch);
        ASSERT_TRUE(client.sendBatch(QString::fromLatin1(k.batch)));
        const auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        std::vector<std::pair<quint16, quint64>> dones;
        for (const auto &d : answer->dones) {
            // Plain batches end statements with DONE; the DONEINPROC and DONEPROC forms belong to
            // procedure calls.
            EXPECT_EQ(d.token, detail::TokenDone);
            dones.emplace_back(d.status, d.rowCount);
        }
        EXPECT_EQ(dones, k.dones);
        // Numbering begins again at 1 with each answer, although the cases share one connection.
        EXPECT_EQ(answer->packets.front().packetId, 1);
    }
}

TEST(ServerBulk, LoadsEndWithOrWithoutDoneInTheLoginsCollation)
{
    const QByteArray rows = bulkRow(1, QStringLiteral("one")) + bulkRow(2, QStringLiteral("two"));
    struct Case
    {
        const char *name;
        QByteArray message;
        int error; // 0: the rows are kept
    };
    // Differs from the login's collation in the sort id alone, so the server has to compare all
    // five bytes.
    const QByteArray latin1General("\x09\x04\xD0\x00\x00", 5);
    // Cutting two bytes leaves the second row announcing three characters and holding only the "t"
    // of "two". The first row is complete, yet it must not be kept either.
    const Case cases[] = {
        {"with DONE", bulkMetadata(LoginCollation) + rows + BulkDone, 0},
        {"without DONE", bulkMetadata(LoginCollation) + rows, 0},
        {"cut inside a row", bulkMetadata(LoginCollation) + rows.chopped(2), 4804},
        {"another collation than the column's", bulkMetadata(latin1General) + rows + BulkDone, 4816},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from an empty table, so rows kept by an earlier case can't pass for
        // this one's.
        ServerUnderTest s(tableFixture());
        RawClient client(s);
        insertBulk(client);
        ASSERT_TRUE(client.sendMessage(detail::PacketType::BulkLoad, k.message));
        const auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        if (k.error == 0) {
            EXPECT_TRUE(answer->errors.empty());
            ASSERT_EQ(answer->dones.size(), 1u);
            EXPECT_EQ(answer->dones[0].rowCount, 2u);
            EXPECT_EQ(s.server->tableRows(QStringLiteral("[dbo].[T]")),
                      (std::vector<QStringList>{{QStringLiteral("1"), QStringLiteral("one")}, {QStringLiteral("2"), QStringLiteral("two")}}));
        } else {
            ASSERT_EQ(answer->errors.size(), 1u);
            EXPECT_EQ(answer->errors[0].number, k.error);
            EXPECT_TRUE(s.server->tableRows(QStringLiteral("[dbo].[T]")).empty());
        }
        // Applies to refused loads as well: the error ends the load, not the session.
        expectUsable(client);
    }
}

TEST(ServerBulk, RowsSplitAcrossPacketsAreAwaitedWithoutAnException)
{
    ServerUnderTest s(tableFixture(512));
    RawClient client(s, 512);
    insertBulk(client);
    QByteArray message = bulkMetadata(LoginCollation);
    // The rows vary from 14 to 38 bytes with the number of digits and the 0 to 22 trailing
    // letters, so packet ends fall at different places within them.
    for (int i = 0; i < 400; ++i)
        message += bulkRow(i, QStringLiteral("row %1 %2").arg(i).arg(QString(i % 23, QLatin1Char('z'))));
    message += BulkDone;
    // The server runs in this process, so the hook sees its throws too. The counter is never reset
    // and other tests may have raised it, so only the difference counts, and it must be read
    // before the load is sent.
    const int before = g_needMoreDataThrown.load();
    ASSERT_TRUE(client.sendMessage(detail::PacketType::BulkLoad, message));
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->dones.size(), 1u);
    EXPECT_EQ(answer->dones[0].rowCount, 400u);
    EXPECT_EQ(s.server->tableRows(QStringLiteral("[dbo].[T]")).size(), 400u);
    EXPECT_EQ(g_needMoreDataThrown.load(), before);

    // The hook sees what is thrown: a client decoding a cut response throws one.
    detail::Transport unused;
    // Proves that the equality above means something. The stream gets a DONE token's first byte
    // and nothing after it, so tryNext has to give up for lack of data; if the hook were not in
    // place, the counter would stay still and the last check would fail.
    detail::TokenStream stream(unused);
    stream.feed(QByteArray(1, char(0xFD)), false);
    detail::Token t;
    EXPECT_FALSE(stream.tryNext(t));
    EXPECT_GT(g_needMoreDataThrown.load(), before);
}

namespace {

// Name, a status byte of 0, the type description with a maximum of 8000 bytes, then the value
// behind its length. That length counts bytes: "@p int" is 6 characters and is sent as 12.
QByteArray nvarcharParam(const QString &name, const QString &value)
{
    const QByteArray bytes = wire::utf16(value);
    return wire::bVarchar(name) + QByteArray(1, '\0') + QByteArray(1, char(0xE7)) + wire::le(8000, 2) + LoginCollation
           + wire::le(quint64(bytes.size()), 2) + bytes;
}
// Differs from nvarcharParam in having four-byte lengths. As a parameter, ntext carries neither
// the table name it has in column metadata nor the text pointer it has in a row.
QByteArray ntextParam(const QString &name, const QString &value)
{
    const QByteArray bytes = wire::utf16(value);
    return wire::bVarchar(name) + QByteArray(1, '\0') + QByteArray(1, char(0x63)) + wire::le(0x7FFFFFFF, 4) + LoginCollation
           + wire::le(quint64(bytes.size()), 4) + bytes;
}
// A missing value is sent as length 0 with no data, which is NULL. Status 1 marks an output
// parameter.
QByteArray intParam(const QString &name, std::optional<int> value, bool output = false)
{
    return wire::bVarchar(name) + QByteArray(1, char(output ? 1 : 0)) + QByteArray("\x26\x04", 2)
           + (value ? QByteArray(1, '\x04') + wire::le(quint64(*value), 4) : QByteArray(1, '\0'));
}
// A name length of 0xFFFF says that a procedure number follows in place of a name. The last two
// bytes are the option flags, and the parameters are appended after them.
QByteArray byId(quint16 id)
{
    return RawClient::headers() + wire::le(0xFFFF, 2) + wire::le(id, 2) + wire::le(0, 2);
}
// Unlike a parameter value's length, the name's length counts characters: "sp_who" is sent as 6
// followed by 12 bytes.
QByteArray byName(const QString &name)
{
    return RawClient::headers() + wire::le(quint64(name.size()), 2) + wire::utf16(name) + wire::le(0, 2);
}

} // namespace

TEST(ServerRpc, ParametersAreReadWithTheParameterGrammarAndAnyFailureIsAnError)
{
    struct Case
    {
        const char *name;
        QByteArray payload;
        int error;                    // 0: answered with the rows of "SELECT a FROM x"
        QStringList echo;             // the parameter echo's row
        bool handle = false;          // sp_prepexec hands back a handle
    };
    const QString select = QStringLiteral("SELECT a FROM x");
    // sp_executesql takes the statement first and the declarations second, while sp_prepexec takes
    // the handle, the declarations and then the statement. Where values are passed, the server
    // answers with a row echoing them ahead of the statement's rows. Cutting 3 bytes off the
    // statement leaves its length pointing past the end of the message, and 0xF3 is the type byte
    // of a table-valued parameter.
    const Case cases[] = {
        {"sp_executesql with an ntext statement", byId(10) + ntextParam(QStringLiteral("@stmt"), select), 0, {}},
        {"sp_executesql by name", byName(QStringLiteral("sp_executesql")) + nvarcharParam(QStringLiteral("@stmt"), select)
                                      + nvarcharParam(QStringLiteral("@params"), QStringLiteral("@p int")) + intParam(QStringLiteral("@p"), 7),
         0, {QStringLiteral("7")}},
        {"sys.sp_executesql, ntext value", byName(QStringLiteral("sys.sp_executesql")) + nvarcharParam(QStringLiteral("@stmt"), select)
                                               + nvarcharParam(QStringLiteral("@params"), QStringLiteral("@n ntext"))
                                               + ntextParam(QStringLiteral("@n"), QStringLiteral("long text")),
         0, {QStringLiteral("long text")}},
        {"sp_prepexec", byId(13) + intParam(QStringLiteral("@handle"), std::nullopt, true)
                            + nvarcharParam(QStringLiteral("@params"), QStringLiteral("@p int")) + nvarcharParam(QStringLiteral("@stmt"), select)
                            + intParam(QStringLiteral("@p"), 5),
         0, {QStringLiteral("5")}, true},
        {"an unknown procedure", byName(QStringLiteral("sp_who")), 2812, {}},
        {"sp_execute by number", byId(12) + intParam(QStringLiteral("@handle"), 1), 2812, {}},
        {"a statement that is no text", byId(10) + intParam(QStringLiteral("@stmt"), 1), 8009, {}},
        {"a parameter cut short", byId(10) + nvarcharParam(QStringLiteral("@stmt"), select).chopped(3), 8009, {}},
        {"a table-valued parameter", byId(10) + nvarcharParam(QStringLiteral("@stmt"), select) + nvarcharParam(QStringLiteral("@params"), QString())
                                         + wire::bVarchar(QStringLiteral("@t")) + QByteArray("\x00\xF3\x00\x00\x00\x00", 6),
         8009, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ServerUnderTest s(tableFixture());
        RawClient client(s);
        ASSERT_TRUE(client.sendMessage(detail::PacketType::Rpc, k.payload));
        const auto answer = client.readResponse();
        ASSERT_TRUE(answer) << "the connection was dropped";
        ASSERT_FALSE(answer->dones.empty());
        // Holds for failures too: a procedure call closes with DONEPROC whether or not it
        // succeeded.
        EXPECT_EQ(answer->dones.back().token, detail::TokenDoneProc);
        if (k.error) {
            ASSERT_EQ(answer->errors.size(), 1u);
            EXPECT_EQ(answer->errors[0].number, k.error);
        } else {
            EXPECT_TRUE(answer->errors.empty());
            std::vector<QStringList> expected;
            // Calls without parameter values have no echo row, so the statement's rows come first.
            if (!k.echo.isEmpty())
                expected.push_back(k.echo);
            expected.push_back({QStringLiteral("1")});
            expected.push_back({QStringLiteral("2")});
            EXPECT_EQ(answer->rows, expected);
            // Written as i + 1 < size to leave out the closing DONEPROC without subtracting from
            // an unsigned size.
            for (size_t i = 0; i + 1 < answer->dones.size(); ++i)
                EXPECT_EQ(answer->dones[i].token, detail::TokenDoneInProc);
            EXPECT_EQ(answer->returnStatuses, std::vector<qint32>{0});
            // The handle comes back as the one output value, and calls without an output parameter
            // must return none.
            ASSERT_EQ(answer->returnValues.size(), k.handle ? 1u : 0u);
            if (k.handle) {
                EXPECT_EQ(toText(answer->returnValues[0].value), QStringLiteral("1"));
            }
            const auto rpc = requestsOf(s, "rpc");
            ASSERT_EQ(rpc.size(), 1u);
            // The record holds the statement taken from the parameters, not the name or number of
            // the procedure.
            EXPECT_EQ(rpc[0].text, select);
        }
        expectUsable(client);
    }
}

TEST(ServerBatches, SessionSettingsInAnyCaseAndMetadataOnlySelects)
{
    struct Case
    {
        const char *batch;
        std::vector<QStringList> columns;
    };
    const Case cases[] = {
        {"set textsize 4096", {}},
        {"Set Quoted_Identifier On\nset ansi_nulls on", {}},
        {"SET FMTONLY ON select * from [dbo].[T] SET FMTONLY OFF", {{QStringLiteral("id"), QStringLiteral("name")}}},
        {"set fmtonly on; SELECT a FROM x; set fmtonly off", {{QStringLiteral("a")}}},
    };
    // One connection serves all cases, so a batch that left FMTONLY on would show up in the ones
    // after it.
    ServerUnderTest s(tableFixture());
    RawClient client(s);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.batch);
        ASSERT_TRUE(client.sendBatch(QString::fromLatin1(k.batch)));
        const auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->errors.empty());
        // One list of names per result set: the settings produce none, the metadata-only selects
        // exactly one, and that one without rows.
        EXPECT_EQ(answer->columnNames, k.columns);
        EXPECT_TRUE(answer->rows.empty());
        // Several statements in a batch still give a single DONE here, and it must not announce
        // more.
        ASSERT_EQ(answer->dones.size(), 1u);
        EXPECT_FALSE(answer->dones[0].status & detail::DoneMore);
    }
    // A select that is neither a table nor scripted stays an error under FMTONLY.
    ASSERT_TRUE(client.sendBatch(QStringLiteral("SET FMTONLY ON SELECT nothing SET FMTONLY OFF")));
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->errors.size(), 1u);
    EXPECT_EQ(answer->errors[0].number, 50000);
}
