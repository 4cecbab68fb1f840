// The client against the test server over loopback: login, TLS, every type, result sets,
// errors, faults, time-outs, cancellation, parameters and transactions.

#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;

namespace {

class ClientTest : public ::testing::Test
{
protected:
    // Each test gets its own server with this fixture. Tests that need other behaviour load the
    // same file, change it and call setFixture() before they open a connection.
    ServerUnderTest server{loadFixture("types.json")};
};

} // namespace

TEST_F(ClientTest, SignsInOverTlsAndReportsTheServer)
{
    auto c = server.open();
    EXPECT_TRUE(c->IsOpen());
    EXPECT_EQ(c->ServerVersion(), QStringLiteral("16.0.4135"));
    EXPECT_EQ(c->Database(), QStringLiteral("Sales"));
    const auto requests = server.server->requests();
    // An assertion that stops the test, because the lines below index the first two requests.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, QStringLiteral("login"));
    EXPECT_EQ(requests[0].text, server.user);
    // The server notes whether the login came over the secure channel. The login carries the
    // credentials, so it must not travel in the clear.
    EXPECT_TRUE(requests[0].encrypted);
    // Just the start of the detail is compared: database, application name and host. Whatever
    // follows them is left open.
    EXPECT_TRUE(requests[0].detail.startsWith(QStringLiteral("Sales|Vintrell|localhost")));
    // The session options that keep catalog text whole follow the login.
    EXPECT_EQ(requests[1].kind, QStringLiteral("batch"));
    EXPECT_TRUE(requests[1].text.contains(QStringLiteral("SET TEXTSIZE 2147483647")));
    EXPECT_TRUE(requests[1].text.contains(QStringLiteral("SET QUOTED_IDENTIFIER ON")));
}

TEST_F(ClientTest, ReadsEveryTypeIntoValues)
{
    auto c = server.open();
    const auto rows = readAll(*c, SqlCommand{QStringLiteral("SELECT * FROM dbo.AllTypes")});
    ASSERT_EQ(rows.size(), 2);
    // There are 29 values for ordinals 0 to 28, in the column order of the fixture. Many sit at
    // the edge of their type, such as the lowest int and money values and the last 100 ns of a
    // day, so that a wrong width, sign or scale shows up. DescribesColumns relies on the same
    // ordinals.
    const QStringList expected = {
        "-2147483648", "9223372036854775807", "-32768", "255", "true", "-12345678901234.5678",
        "12345678901234567890123456.78", "-922337203685477.5808", "214748.3647", "1.5e+300", "3.25",
        QStringLiteral("Grüße, 世界"), QStringLiteral("café"), "abc", "00FF10", "0001-01-01", "23:59:59.9999999",
        "2024-02-29T13:45:30.9970000", "2079-06-06T23:59:00.0000000", "9999-12-31T23:59:59.9990000",
        "2024-05-06T07:08:09.1234567+05:30", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "long text", "CAFEBABE",
        "<a>1</a>", "old text", QStringLiteral("old ntext ✓"), "0102", "-1.250"};
    // The sizes are compared first with an assertion, so the loop cannot index past a short row.
    ASSERT_EQ(rows[0].size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows[0][i], expected[i]) << "column " << i;
    // The second row comes as NBCROW with most columns null.
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_EQ(rows[1][1], "NULL");
    EXPECT_EQ(rows[1][6], "0.01");
    // An empty string must stay empty and not turn into NULL. In an NBCROW a null is a bit in the
    // bitmap at the head of the row, while an empty value is still sent with its zero length.
    EXPECT_EQ(rows[1][11], "");
    EXPECT_EQ(rows[1][28], "NULL");
}

TEST_F(ClientTest, DescribesColumns)
{
    auto c = server.open();
    auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT * FROM dbo.AllTypes")}));
    // The names have to be rebuilt from the column metadata. For nvarchar the wire carries the
    // length in bytes, so 100 must be shown as nvarchar(50), and the large types are shown as max.
    const std::vector<std::pair<int, QString>> cases = {
        {0, "int"}, {5, "decimal(18,4)"}, {6, "numeric(38,2)"}, {11, "nvarchar(50)"}, {12, "varchar(20)"},
        {16, "time(7)"}, {19, "datetime2(3)"}, {22, "nvarchar(max)"}, {23, "varbinary(max)"}, {28, "sql_variant"}};
    for (const auto &[ordinal, name] : cases)
        EXPECT_EQ(reader->GetDataTypeName(ordinal), name);
    EXPECT_EQ(reader->GetName(21), "g");
    // The reader is closed without having read a row, so the names above come from the metadata
    // alone.
    run(reader->CloseAsync());
}

TEST_F(ClientTest, SmallPacketsSplitTokensAndChunks)
{
    auto fixture = loadFixture("types.json");
    // At 512 bytes tokens and value chunks fall across packet borders, which the parser must
    // bridge. The fixture has to be set before the connection opens.
    fixture["packetSize"] = 512;
    server.server->setFixture(fixture);
    auto normal = ServerUnderTest(loadFixture("types.json"));
    auto small = server.open();
    auto big = normal.open();
    const SqlCommand q{QStringLiteral("SELECT * FROM dbo.AllTypes")};
    // The two servers differ in packet size alone, so the rows must be equal. The values
    // themselves are checked in ReadsEveryTypeIntoValues.
    EXPECT_EQ(readAll(*small, q), readAll(*big, q));
}

TEST_F(ClientTest, ReadsSeveralResultSets)
{
    auto c = server.open();
    auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}));
    QStringList seen;
    int sets = 0;
    // ExecuteReaderAsync already stands on the first result set, so the body has to run once
    // before NextResultAsync moves on. Calling it first would skip set "a".
    do {
        ++sets;
        seen << reader->GetName(0);
        while (run(reader->ReadAsync()))
            seen << toText(reader->GetValue(0));
    } while (run(reader->NextResultAsync()));
    EXPECT_EQ(sets, 3);
    // Set "a" has one row, "b" has two and "c" none, so the last set adds just its column name.
    // Column names are available before any row is read.
    EXPECT_EQ(seen, (QStringList{"a", "1", "b", "two", "deux", "c"}));
    EXPECT_FALSE(reader->HasRows());
}

TEST_F(ClientTest, ServerErrorCarriesEveryFieldAndTheConnectionStaysUsable)
{
    auto c = server.open();
    const TdsError e = expectTdsError([&] { readAll(*c, SqlCommand{QStringLiteral("SELECT * FROM dbo.Missing")}); });
    EXPECT_EQ(e.kind(), TdsError::Kind::Server);
    EXPECT_EQ(e.serverNumber(), 208);
    // The indexing below needs exactly one entry, so the test stops here if the list has another
    // size.
    ASSERT_EQ(e.errors().size(), 1);
    EXPECT_EQ(e.errors()[0].severity, 16);
    EXPECT_EQ(e.errors()[0].state, 1);
    EXPECT_EQ(e.errors()[0].server, "VINTRELLTEST");
    EXPECT_EQ(e.message(), QStringLiteral("Invalid object name 'dbo.Missing'."));
    // Three is the number of rows over all the result sets of this query, 1 + 2 + 0. Later tests
    // use the same query to show that a connection still works after a failure, a cancellation or
    // an early close.
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
}

TEST_F(ClientTest, ErrorAfterSecondResultSetArrivesAfterTheRowsBeforeIt)
{
    auto c = server.open();
    auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("EXEC dbo.FailsAfterTwo")}));
    // The rows sent before the error must be delivered first. The error surfaces when the reader
    // moves past the second result set, not when the command starts.
    ASSERT_TRUE(run(reader->ReadAsync()));
    EXPECT_EQ(toText(reader->GetValue(0)), "1");
    ASSERT_TRUE(run(reader->NextResultAsync()));
    ASSERT_TRUE(run(reader->ReadAsync()));
    EXPECT_EQ(toText(reader->GetValue(0)), "2");
    const TdsError e = expectTdsError([&] { run(reader->NextResultAsync()); });
    EXPECT_EQ(e.serverNumber(), 547);
    EXPECT_EQ(e.errors()[0].line, 7);
    // The reader is destroyed before the same connection runs its next command.
    reader.reset();
    EXPECT_EQ(toText(run(c->ExecuteScalarAsync(SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}))), "1");
}

TEST_F(ClientTest, RefusedLoginIs18456)
{
    auto o = server.options();
    // The right user with a wrong password, so the refusal comes from the server's own check and
    // not from the fixture, unlike the next test.
    o.credential = SqlCredential{server.user, SecretText(QStringLiteral("not-") + server.password)};
    // The connection is built by hand because opening it has to fail, and the object is still
    // needed afterwards to check its state.
    Connection c(o);
    const TdsError e = expectTdsError([&] { run(c.OpenAsync()); });
    EXPECT_EQ(e.kind(), TdsError::Kind::Server);
    EXPECT_EQ(e.serverNumber(), 18456);
    EXPECT_FALSE(c.IsOpen());
}

TEST_F(ClientTest, ForcedLoginErrorFromTheFixture)
{
    auto fixture = loadFixture("types.json");
    // The credentials are correct here; the fixture makes the server answer the login with this
    // error regardless.
    fixture["login"]["error"] = 18456;
    server.server->setFixture(fixture);
    Connection c(server.options());
    EXPECT_EQ(expectTdsError([&] { run(c.OpenAsync()); }).serverNumber(), 18456);
}

TEST_F(ClientTest, CertificateChecks)
{
    struct Case
    {
        const char *name;
        QByteArray ca;
        QString host;
        bool trust;
        bool opens;
    };
    QTemporaryDir other;
    // A second certificate authority made for this test. It did not sign the server's certificate,
    // so trusting it alone must not be enough.
    testserver::TestCertificates strangers;
    ASSERT_TRUE(testserver::TestCertificates::Make(other.path(), strangers));
    // Each failing case changes one thing from the first, either the authority or the name. The
    // last case uses the wrong authority again and opens solely because of the trust flag.
    const Case cases[] = {
        {"trusted CA and matching name", certificates().caPem, "localhost", false, true},
        {"IP address in the certificate", certificates().caPem, "127.0.0.1", false, true},
        {"unknown CA", strangers.caPem, "localhost", false, false},
        {"name not in the certificate", certificates().caPem, "db.example.com", false, false},
        {"unknown CA but trusted on purpose", strangers.caPem, "localhost", true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto o = server.options();
        o.trustedCaPem = k.ca;
        // Sets the name the certificate is checked against. The rest of the options still point to
        // the test server, so db.example.com is never looked up.
        o.certificateHostName = k.host;
        o.trustServerCertificate = k.trust;
        Connection c(o);
        if (k.opens) {
            run(c.OpenAsync());
            EXPECT_TRUE(c.IsOpen());
        } else {
            const TdsError e = expectTdsError([&] { run(c.OpenAsync()); });
            EXPECT_EQ(e.kind(), TdsError::Kind::Tls);
            EXPECT_TRUE(e.message().contains(QStringLiteral("certificate"))) << e.message().toStdString();
        }
    }
}

TEST_F(ClientTest, ServerWithoutEncryptionIsRefused)
{
    auto fixture = loadFixture("types.json");
    // The server says that it cannot encrypt. The client has to give up with a TLS error and not
    // carry on with an unencrypted login.
    fixture["login"]["noEncryption"] = true;
    server.server->setFixture(fixture);
    Connection c(server.options());
    EXPECT_EQ(expectTdsError([&] { run(c.OpenAsync()); }).kind(), TdsError::Kind::Tls);
}

TEST_F(ClientTest, TimeoutSendsAttentionAndKeepsTheConnection)
{
    auto c = server.open();
    // The last field is the time-out in seconds: one second against a statement that takes five.
    SqlCommand slow{QStringLiteral("WAITFOR DELAY '00:00:05'"), {}, 1};
    QElapsedTimer t;
    t.start();
    const TdsError e = expectTdsError([&] { run(c->ExecuteNonQueryAsync(slow)); });
    EXPECT_EQ(e.kind(), TdsError::Kind::Timeout);
    // Below the statement's five seconds, which shows that the client did not wait for it to end,
    // with about three seconds to spare for a slow machine.
    EXPECT_LT(t.elapsed(), 4000);
    const auto requests = server.server->requests();
    // Attention is the TDS request that cancels a running command. The client must also consume
    // the server's reply to it, or the query at the end of this test would read leftovers.
    EXPECT_EQ(requests.back().kind, QStringLiteral("attention"));
    EXPECT_TRUE(c->IsOpen());
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
}

TEST_F(ClientTest, CancellationSendsAttentionAndIsAnOutcome)
{
    auto c = server.open();
    core::CancellationSource source;
    // The timer needs a running event loop, which run() provides while it waits. The cancellation
    // therefore arrives in the middle of the statement.
    QTimer::singleShot(200, [&] { source.cancel(); });
    // A cancellation asked for by the caller is thrown as OperationCancelled and not as a
    // TdsError, so callers can tell it from a failure.
    EXPECT_THROW(run(c->ExecuteNonQueryAsync(SqlCommand{QStringLiteral("WAITFOR DELAY '00:00:05'")}, source.token())),
                 core::OperationCancelled);
    EXPECT_EQ(server.server->requests().back().kind, QStringLiteral("attention"));
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
}

TEST_F(ClientTest, DroppedConnectionIsAnIoFailure)
{
    auto c = server.open();
    const TdsError e = expectTdsError([&] { readAll(*c, SqlCommand{QStringLiteral("SELECT 'drop'")}); });
    EXPECT_EQ(e.kind(), TdsError::Kind::Io);
    // After a lost connection the object must report itself closed, in contrast to the time-out
    // and cancellation tests, where it stays open.
    EXPECT_FALSE(c->IsOpen());
}

TEST_F(ClientTest, ClosingAReaderEarlyLeavesTheConnectionUsable)
{
    auto c = server.open();
    {
        auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT TOP (1000000) * FROM dbo.Big")}));
        // One row out of a very long result is read, so nearly all of the response is still
        // outstanding when the reader is closed.
        ASSERT_TRUE(run(reader->ReadAsync()));
        run(reader->CloseAsync());
    }
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
    {
        // Dropped without closing: the next command drains first.
        auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT TOP (1000000) * FROM dbo.Big")}));
        // This time the reader goes out of scope with its rows pending and CloseAsync() is never
        // called.
        ASSERT_TRUE(run(reader->ReadAsync()));
    }
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
}

TEST_F(ClientTest, CountsRowsAffected)
{
    auto c = server.open();
    EXPECT_EQ(run(c->ExecuteNonQueryAsync(SqlCommand{QStringLiteral("UPDATE dbo.T SET x = 1")})), 3);
}

TEST_F(ClientTest, ClrTypeFailsClearlyButTheRowStillReads)
{
    auto c = server.open();
    auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT geo FROM dbo.Places")}));
    ASSERT_TRUE(run(reader->ReadAsync()));
    // The result has two columns although the query text names one: an integer at ordinal 0 and
    // the geography value at ordinal 1.
    EXPECT_EQ(toText(reader->GetValue(0)), "1");
    // The unsupported type is reported when its value is asked for, not when the row is read. The
    // other column stays readable and the reader can move on.
    const TdsError e = expectTdsError([&] { reader->GetValue(1); });
    EXPECT_EQ(e.kind(), TdsError::Kind::Unsupported);
    EXPECT_TRUE(e.message().contains(QStringLiteral("geography")));
    EXPECT_FALSE(run(reader->ReadAsync()));
}

TEST_F(ClientTest, StreamsALargeResult)
{
    auto c = server.open();
    // The time-out is 0, and the read must still run to the end of the long result.
    auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT TOP (1000000) * FROM dbo.Big"), {}, 0}));
    qint64 rows = 0, sum = 0;
    while (run(reader->ReadAsync())) {
        ++rows;
        // std::get throws when the variant holds another type, so this also checks that each id
        // arrives as a 32-bit integer.
        sum += std::get<qint32>(reader->GetValue(0));
    }
    // The fixture decides the number of rows, not the million in the query text. The ids 1 and 2
    // alternate, so the sum is 100000 x 1 + 100000 x 2 = 300000, and a misread id would change it.
    EXPECT_EQ(rows, 200000);
    EXPECT_EQ(sum, 300000);
}

TEST_F(ClientTest, DecimalsBeyondTwentyEightDigitsFailClearlyAndTrailingZerosAreDropped)
{
    auto c = server.open();
    auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT CAST(1E36 AS decimal(38,0)), 1.5")}));
    ASSERT_TRUE(run(reader->ReadAsync()));
    // 1E36 has 37 digits, more than the client's decimal can hold. Reading the row succeeds and
    // asking for the value fails, so the neighbouring column can still be fetched.
    const TdsError e = expectTdsError([&] { reader->GetValue(0); });
    EXPECT_EQ(e.kind(), TdsError::Kind::Unsupported);
    EXPECT_TRUE(e.message().contains(QStringLiteral("28 significant digits")));
    // Scale 30 does not fit, but the value does once its zeros go.
    EXPECT_EQ(toText(reader->GetValue(1)), QStringLiteral("1.5000000000000000000000000000"));
    run(reader->CloseAsync());
}

TEST_F(ClientTest, ClosingAFinishedResponseNeedsNoAttention)
{
    auto c = server.open();
    // Removes the login and the session options from the log, so that the final count covers the
    // two queries alone.
    server.server->clearRequests();
    EXPECT_EQ(toText(run(c->ExecuteScalarAsync(SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3"))))), "1");
    EXPECT_EQ(toText(run(c->ExecuteScalarAsync(SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3"))))), "1");
    for (const auto &r : server.server->requests())
        EXPECT_NE(r.kind, QStringLiteral("attention"));
    // Each call takes the first value and leaves the rest of the response unread. Since that
    // response is short and already complete, it is read to its end and nothing needs to be
    // cancelled: two queries, two requests.
    EXPECT_EQ(server.server->requests().size(), 2u);
}

TEST_F(ClientTest, IntegratedSecurityWithoutATicketFailsClearlyBeforeTheLogin)
{
    // No Kerberos ticket and no system Kerberos settings, whatever the machine has.
    QTemporaryDir kerberos;
    const QByteArray config = QFile::encodeName(kerberos.filePath(QStringLiteral("krb5.conf")));
    // Opening the temporary QFile for writing creates an empty file, and its destructor closes it
    // at the end of the statement.
    QFile(kerberos.filePath(QStringLiteral("krb5.conf"))).open(QIODevice::WriteOnly);
    // Both variables belong to the whole process, so their old values are kept for the tests that
    // run later.
    const QByteArray oldConfig = qgetenv("KRB5_CONFIG"), oldCache = qgetenv("KRB5CCNAME");
    qputenv("KRB5_CONFIG", config);
    // Points the ticket cache to a file that is never created, so a ticket the current user
    // happens to hold is not found.
    qputenv("KRB5CCNAME", "FILE:" + QFile::encodeName(kerberos.filePath(QStringLiteral("none"))));

    auto o = server.options();
    o.integratedSecurity = true;
    // With integrated security there is no user name or password, so the credential from the
    // shared options is removed.
    o.credential.reset();
    Connection c(o);
    QString message;
    try {
        run(c.OpenAsync());
    } catch (const std::exception &e) {
        message = core::messageOf(e);
    }
    // The environment is put back before the first check. A null QByteArray means that the
    // variable was not set and has to be removed again; an empty one was set to nothing and is
    // restored as such.
    for (const auto &[name, old] : {std::pair{"KRB5_CONFIG", oldConfig}, std::pair{"KRB5CCNAME", oldCache}}) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }

    // The message names the service principal, built from the MSSQLSvc prefix, the host and the
    // port. The port differs per server, hence the argument.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Windows integrated sign-in to MSSQLSvc/localhost:%1 failed: ")
                                       .arg(server.server->port())))
        << message.toStdString();
    EXPECT_NE(message.indexOf(QStringLiteral("There is no Kerberos ticket for the current user")), -1)
        << message.toStdString();
    EXPECT_FALSE(c.IsOpen());
    // The ticket is needed to build the login, so the failure must come before a login request
    // reaches the server.
    for (const auto &r : server.server->requests())
        EXPECT_NE(r.kind, QStringLiteral("login"));
}

TEST_F(ClientTest, LongBatchTravelsWholeOverManyPackets)
{
    auto c = server.open();
    // More than 40000 characters are over 80000 bytes in UTF-16, beyond the largest TDS packet of
    // 32767 bytes, so the batch is split whatever packet size was agreed.
    const QString text = QStringLiteral("SELECT name FROM sys.objects WHERE ") + QString(40000, QLatin1Char('x'));
    EXPECT_TRUE(readAll(*c, SqlCommand(text)).isEmpty());
    // The server's copy is compared in full, so a character lost or doubled at a packet border
    // would show.
    EXPECT_EQ(server.server->requests().back().text, text);
}

TEST_F(ClientTest, CancellingWhileRowsStreamStopsTheRead)
{
    auto c = server.open();
    core::CancellationSource source;
    auto reader = run(c->ExecuteReaderAsync(SqlCommand(QStringLiteral("SELECT TOP (1000000) * FROM dbo.Big"), {}, 0)));
    int rows = 0;
    // The token is cancelled from inside the loop, after the tenth row. The next ReadAsync must
    // throw even if more rows have already arrived, which is why the count stays at exactly 10.
    EXPECT_THROW(
        {
            while (run(reader->ReadAsync(source.token())))
                if (++rows == 10)
                    source.cancel();
        },
        core::OperationCancelled);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(server.server->requests().back().kind, QStringLiteral("attention"));
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3"))).size(), 3);
}

TEST_F(ClientTest, LongValuesAndManyRowsReadWholeOverSmallPackets)
{
    // Values of many packets each, and rows that cross packets at every position, through the
    // socket and the secure channel: the same as the server's fixture holds.
    using json = nlohmann::ordered_json;
    QString longText;
    // Four characters of one, two, three and three UTF-8 bytes, each a single UTF-16 unit. Cutting
    // the text at any index therefore never splits a character.
    for (int i = 0; i < 9000; ++i)
        longText += QChar(u"xé世✓"[i % 4]);
    QByteArray longBytes(20000, Qt::Uninitialized);
    // 13 is odd, so the products run through all 256 byte values before they repeat, zero and 0xFF
    // included.
    for (qsizetype i = 0; i < longBytes.size(); ++i)
        longBytes[i] = char(i * 13);
    json rows = json::array();
    // Sizes grow with the row: row 0 has an empty text and empty bytes, row 39 has 7800 characters
    // and 19500 bytes, just within the buffers above. Every third row, starting with row 0, has a
    // NULL date.
    for (int i = 0; i < 40; ++i)
        rows.push_back(json::array({i, longText.left(i * 200).toStdString(), "0x" + longBytes.left(i * 500).toHex().toStdString(),
                                    "row " + std::to_string(i), i % 3 == 0 ? json(nullptr) : json("2024-05-06T07:08:09.1234567")}));
    const json columns = json::array({json{{"name", "id"}, {"type", "int"}}, json{{"name", "t"}, {"type", "nvarchar(max)"}},
                                      json{{"name", "b"}, {"type", "varbinary(max)"}}, json{{"name", "s"}, {"type", "nvarchar(20)"}},
                                      json{{"name", "d"}, {"type", "datetime2(7)"}}});
    json fixture = loadFixture("types.json");
    const QString query = QStringLiteral("SELECT * FROM dbo.LongValues");
    fixture["queries"].push_back({{"text", query.toStdString()}, {"results", json::array({{{"columns", columns}, {"rows", rows}}})}});
    fixture["packetSize"] = 512;
    server.server->setFixture(fixture);
    auto c = server.open();
    const auto read = readAll(*c, SqlCommand{query});
    ASSERT_EQ(read.size(), 40);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i][0], QString::number(i));
        EXPECT_EQ(read[i][1], longText.left(i * 200));
        // The fixture was given lower-case hex, but values are printed in upper case. For row 0
        // both sides are empty, so an empty binary value must not come back as NULL.
        EXPECT_EQ(read[i][2], longBytes.left(i * 500).toHex().toUpper());
        EXPECT_EQ(read[i][3], QStringLiteral("row %1").arg(i));
        EXPECT_EQ(read[i][4], i % 3 == 0 ? QStringLiteral("NULL") : QStringLiteral("2024-05-06T07:08:09.1234567"));
    }
    // The connection reads on after the long response.
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
}

namespace {

// A long result of the big table's shape whose server stops in the middle of its rows: it
// closes the connection there, or pauses.
QString withMidResultFault(ServerUnderTest &server, const nlohmann::ordered_json &fault)
{
    using json = nlohmann::ordered_json;
    json fixture = loadFixture("types.json");
    // The two rows are repeated in turn until 200000 have been sent, so the ids alternate 1, 2, 1,
    // 2.
    json set = {{"columns", json::array({json{{"name", "id"}, {"type", "int"}}, json{{"name", "name"}, {"type", "nvarchar(40)"}}})},
                {"rows", json::array({json::array({1, "one"}), json::array({2, "two"})})},
                {"repeat", 200000}};
    // Adds the fault's keys, such as dropAfterRows or pauseAfterRows and pauseMs, to the result
    // set itself.
    set.update(fault);
    const QString query = QStringLiteral("SELECT * FROM dbo.Faulty");
    fixture["queries"].push_back({{"text", query.toStdString()}, {"results", json::array({set})}});
    // The fixture is loaded afresh on each call, so a fault from an earlier call does not linger.
    // Callers open their connection after this.
    server.server->setFixture(fixture);
    return query;
}

} // namespace

TEST_F(ClientTest, ServerClosingInTheMiddleOfAResultIsAnIoFailureAfterItsRows)
{
    // Early (the first packets), and late, after many full reads of the socket.
    for (const qint64 dropAfter : {qint64(100), qint64(150000)}) {
        SCOPED_TRACE(dropAfter);
        const QString query = withMidResultFault(server, {{"dropAfterRows", dropAfter}});
        auto c = server.open();
        qint64 rows = 0;
        const TdsError e = expectTdsError([&] {
            // The close may come before the first row is asked for.
            auto reader = run(c->ExecuteReaderAsync(SqlCommand(query, {}, 0)));
            while (run(reader->ReadAsync())) {
                // Row 0 must have id 1 and row 1 id 2, so a row lost or read twice before the drop
                // breaks the alternation.
                EXPECT_EQ(std::get<qint32>(reader->GetValue(0)), rows % 2 + 1);
                ++rows;
            }
        });
        EXPECT_EQ(e.kind(), TdsError::Kind::Io);
        EXPECT_EQ(e.message(), QStringLiteral("The connection to the server was lost."));
        // Every whole packet the server sent before it closed was read.
        EXPECT_LE(rows, dropAfter);
        // Rows in a packet cut off by the close may be lost, so up to 999 may be missing: the late
        // drop must deliver at least 149001 rows. For the early one the bound is negative, which
        // allows for a close before the first row.
        EXPECT_GT(rows, dropAfter - 1000);
        EXPECT_FALSE(c->IsOpen());
        // A command on the lost connection must fail with the same kind of error and not hang or
        // reconnect quietly.
        EXPECT_EQ(expectTdsError([&] { readAll(*c, SqlCommand{QStringLiteral("SELECT 1")}); }).kind(), TdsError::Kind::Io);
    }
}

TEST_F(ClientTest, PauseInTheMiddleOfAResult)
{
    // The reader has emptied the socket itself when the server pauses: the wait that follows
    // must still see the rest arrive, run out of time, or be cancelled.
    enum class Outcome { AllRows, Timeout, Cancelled };
    struct Case
    {
        const char *name;
        int pauseMs;
        std::optional<int> timeoutSeconds;
        // Milliseconds until the token is cancelled; -1 leaves it alone.
        int cancelAfterMs;
        Outcome outcome;
    };
    const Case cases[] = {
        {"resumes", 400, 0, -1, Outcome::AllRows},
        {"resumes within the time-out", 300, 2, -1, Outcome::AllRows},
        {"times out", 5000, 1, -1, Outcome::Timeout},
        {"is cancelled", 5000, 0, 300, Outcome::Cancelled},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The pause comes after 120000 of the 200000 rows, so the client has already been
        // streaming for a while when the data stops.
        const QString query = withMidResultFault(server, {{"pauseAfterRows", 120000}, {"pauseMs", k.pauseMs}});
        auto c = server.open();
        core::CancellationSource source;
        // The timer starts before the command does, so its 300 ms include the time spent on the
        // rows ahead of the pause.
        if (k.cancelAfterMs >= 0)
            QTimer::singleShot(k.cancelAfterMs, [&] { source.cancel(); });
        QElapsedTimer t;
        t.start();
        auto reader = run(c->ExecuteReaderAsync(SqlCommand(query, {}, k.timeoutSeconds)));
        qint64 rows = 0;
        const auto readAllRows = [&] {
            while (run(reader->ReadAsync(source.token())))
                ++rows;
        };
        switch (k.outcome) {
        case Outcome::AllRows:
            readAllRows();
            EXPECT_EQ(rows, 200000);
            // Shows that the server really paused and the result did not simply stream through.
            // The 50 ms allow for timer inaccuracy.
            EXPECT_GE(t.elapsed(), k.pauseMs - 50);
            break;
        case Outcome::Timeout:
            EXPECT_EQ(expectTdsError(readAllRows).kind(), TdsError::Kind::Timeout);
            EXPECT_LT(t.elapsed(), 4000);
            break;
        case Outcome::Cancelled:
            EXPECT_THROW(readAllRows(), core::OperationCancelled);
            EXPECT_LT(t.elapsed(), 4000);
            break;
        }
        if (k.outcome != Outcome::AllRows) {
            // Rows after the pause cannot have arrived, because it lasts longer than the time-out
            // or the cancellation delay.
            EXPECT_LE(rows, 120000);
            EXPECT_EQ(server.server->requests().back().kind, QStringLiteral("attention"));
        }
        EXPECT_TRUE(c->IsOpen());
        // The remaining rows of the interrupted result must have been discarded, or they would be
        // taken for the answer to this query.
        EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
    }
}

TEST_F(ClientTest, ValuesAreHandedOutOnlyOnARowAndForReadableColumns)
{
    // What each call gives before the first row, on a row, after the last one and once closed,
    // for a result with a CLR column and one without.
    enum class Gives { Value, NoSuchValue, Unsupported };
    // Sorts the outcome of asking for a value into three kinds. IsDBNull runs just after GetValue
    // has succeeded, so Value means that both calls accepted the ordinal.
    const auto give = [](const DataReader &r, int ordinal) {
        try {
            (void)r.GetValue(ordinal);
            (void)r.IsDBNull(ordinal);
            return Gives::Value;
        } catch (const core::ArgumentError &) {
            return Gives::NoSuchValue;
        } catch (const TdsError &e) {
            EXPECT_EQ(e.kind(), TdsError::Kind::Unsupported);
            return Gives::Unsupported;
        }
    };
    auto c = server.open();
    {
        auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT geo FROM dbo.Places")}));
        EXPECT_EQ(reader->FieldCount(), 2);
        // Ordinals 0 and 1 exist, yet no row has been read. The CLR column at 1 also gives
        // NoSuchValue here, so the check for a current row comes before the check of the type.
        for (const int ordinal : {-1, 0, 1, 2})
            EXPECT_EQ(give(*reader, ordinal), Gives::NoSuchValue) << ordinal;
        ASSERT_TRUE(run(reader->ReadAsync()));
        EXPECT_EQ(give(*reader, -1), Gives::NoSuchValue);
        EXPECT_EQ(give(*reader, 0), Gives::Value);
        EXPECT_EQ(give(*reader, 1), Gives::Unsupported);
        EXPECT_EQ(give(*reader, 2), Gives::NoSuchValue);
        EXPECT_FALSE(run(reader->ReadAsync()));
        // The last row's values must not remain readable once ReadAsync has returned false.
        EXPECT_EQ(give(*reader, 0), Gives::NoSuchValue);
        run(reader->CloseAsync());
        // Closing forgets the columns, while running out of rows does not: the second block still
        // sees two fields after its last row.
        EXPECT_EQ(reader->FieldCount(), 0);
    }
    {
        auto reader = run(c->ExecuteReaderAsync(SqlCommand{QStringLiteral("SELECT CAST(1E36 AS decimal(38,0)), 1.5")}));
        EXPECT_EQ(reader->FieldCount(), 2);
        EXPECT_EQ(give(*reader, 1), Gives::NoSuchValue);
        ASSERT_TRUE(run(reader->ReadAsync()));
        // A value too large for its kind fails alone; its neighbour reads.
        EXPECT_EQ(give(*reader, 0), Gives::Unsupported);
        EXPECT_EQ(give(*reader, 1), Gives::Value);
        // Checks both ends of the range and a far ordinal on a current row, where the ordinal
        // alone can be the reason for the refusal.
        for (const int ordinal : {-1, 2, 1000})
            EXPECT_EQ(give(*reader, ordinal), Gives::NoSuchValue) << ordinal;
        EXPECT_FALSE(run(reader->ReadAsync()));
        EXPECT_EQ(give(*reader, 1), Gives::NoSuchValue);
        EXPECT_EQ(reader->FieldCount(), 2);
        run(reader->CloseAsync());
        EXPECT_EQ(reader->FieldCount(), 0);
    }
    EXPECT_EQ(readAll(*c, SqlCommand{QStringLiteral("SELECT 1; SELECT 2; SELECT 3")}).size(), 3);
}
