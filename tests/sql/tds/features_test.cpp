// Parameters, transactions, Entra tokens over FEDAUTH, and routing, against the test server.

#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>

#include <qcoro/qcorotimer.h>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;

namespace {

// Builds on the ordinary types.json fixture, so a connection that signs in can still run the usual
// statements. The added object holds what the test server names during login, the resource and the
// authority, and the token it accepts there.
nlohmann::ordered_json fedAuthFixture(const char *resource, const char *authority, const char *token)
{
    auto f = loadFixture("types.json");
    f["fedauth"] = {{"resource", resource}, {"authority", authority}, {"token", token}};
    return f;
}

struct CallbackLog
{
    // One entry for each call, as "resource|authority". An empty list is how a test knows that no
    // token was asked for.
    QStringList calls;
};

// Makes a callback that records its arguments and then hands out a fixed token, after about
// delayMs milliseconds. The log is shared because the test reads it after the callback has run.
// The returned lambda is a coroutine: its captures live in the closure and not in the coroutine
// frame, so the stored callback has to outlive the task it started. The lambda's own parameters
// are taken by value and do live in the frame.
AccessTokenCallback tokenCallback(std::shared_ptr<CallbackLog> log, QString token, int delayMs = 0)
{
    return [log, token, delayMs](QString resource, QString authority, core::CancellationToken cancel) -> QCoro::Task<AccessToken> {
        // Logged before the first wait, so a call that is later cancelled still counts.
        log->calls << resource + QLatin1Char('|') + authority;
        // Waiting in slices of 20 ms lets cancellation be noticed at the next slice instead of
        // after the whole delay: 5000 ms is 250 slices. With the default of 0 the loop is skipped
        // and the task finishes without suspending.
        for (int waited = 0; waited < delayMs; waited += 20) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            cancel.throwIfCancellationRequested();
        }
        co_return AccessToken{token, QDateTime::currentDateTimeUtc().addSecs(3600)};
    };
}

} // namespace

TEST(Parameters, EveryTypeTravelsAndComesBackUnchanged)
{
    ServerUnderTest server(loadFixture("types.json"));
    auto c = server.open();
    // The values sit where a wrong width, sign or scale would show: 200 needs an unsigned byte, 1
    // << 62 needs 64 bits, and the decimal has 29 digits, three of them after the point. The
    // smallest int is written as -2147483647 - 1 because 2147483648 is not an int literal. The
    // bytes contain a zero, hence the explicit length 3. The datetime ends in .997, a value its
    // 1/300 s steps give back, while the datetime2 ends in a single 100 ns tick. The two monostate
    // entries are typed nulls, one of fixed and one of variable length.
    const QList<SqlParameter> params = {
        {QStringLiteral("@bit"), SqlType::Bit, true},
        {QStringLiteral("@tiny"), SqlType::TinyInt, quint8(200)},
        {QStringLiteral("@small"), SqlType::SmallInt, qint16(-3)},
        {QStringLiteral("@int"), SqlType::Int, qint32(-2147483647 - 1)},
        {QStringLiteral("@big"), SqlType::BigInt, qint64(1) << 62},
        {QStringLiteral("@real"), SqlType::Real, 1.25f},
        {QStringLiteral("@float"), SqlType::Float, 2.5e-300},
        {QStringLiteral("@dec"), SqlType::Decimal, core::Decimal::Parse(u"-79228162514264337593543950.335")},
        {QStringLiteral("@money"), SqlType::Money, core::Decimal::Parse(u"-12.5000")},
        {QStringLiteral("@name"), SqlType::NVarChar, QStringLiteral("O'Brien; DROP TABLE x --"), 50},
        {QStringLiteral("@long"), SqlType::NVarChar, QString(5000, QLatin1Char('z'))},
        {QStringLiteral("@bin"), SqlType::VarBinary, QByteArray("\x00\x01\xFF", 3), 10},
        {QStringLiteral("@guid"), SqlType::UniqueIdentifier, core::Guid::Parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        {QStringLiteral("@date"), SqlType::Date, core::Date::FromDayNumber(738000)},
        {QStringLiteral("@time"), SqlType::Time, core::TimeOfDay::FromTicks(123456789012LL)},
        {QStringLiteral("@dt"), SqlType::DateTime, core::DateTime(2024, 2, 29, 13, 45, 30, 997)},
        {QStringLiteral("@dt2"), SqlType::DateTime2, core::DateTime(638000000000000001LL)},
        {QStringLiteral("@dto"), SqlType::DateTimeOffset, core::DateTimeOffset(core::DateTime(2024, 5, 6, 7, 8, 9), -330)},
        {QStringLiteral("@nothing"), SqlType::Int, std::monostate{}},
        {QStringLiteral("@nomax"), SqlType::NVarChar, std::monostate{}},
    };
    // The test server does not evaluate this text: it answers with one row that has a column for
    // each parameter, so @p need not be among them.
    SqlCommand command(QStringLiteral("SELECT @p FROM dbo.T WHERE a = @bit"), params);
    auto reader = run(c->ExecuteReaderAsync(command));
    ASSERT_TRUE(run(reader->ReadAsync()));
    // The loop below uses one index for both columns and parameters, so a different count has to
    // stop the test here.
    ASSERT_EQ(reader->FieldCount(), params.size());
    for (int i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(params[i].name.toStdString());
        // The column comes back under the parameter's name without its leading @.
        EXPECT_EQ(reader->GetName(i), params[i].name.mid(1));
        // Both sides go through toText, so one comparison serves every type in the list, the nulls
        // included.
        EXPECT_EQ(toText(reader->GetValue(i)), toText(params[i].value));
    }
    run(reader->CloseAsync());
    const auto requests = server.server->requests();
    // Closing the reader can leave an attention as the last recorded request, and the call is then
    // the one before it. The reference points into the local list of requests, which therefore has
    // to stay in scope.
    const auto &rpc = requests.back().kind == QStringLiteral("attention") ? requests[requests.size() - 2] : requests.back();
    EXPECT_EQ(rpc.kind, QStringLiteral("rpc"));
    EXPECT_EQ(rpc.text, command.text);
    // Pins the declarations of the first twelve parameters. A given size is kept, as in
    // nvarchar(50); 5000 characters with no size exceed the 4000 that nvarchar(n) can hold and
    // become nvarchar(max); the decimal takes its scale 3 from the value and the full precision of
    // 38.
    EXPECT_TRUE(rpc.detail.startsWith(QStringLiteral(
        "@bit bit, @tiny tinyint, @small smallint, @int int, @big bigint, @real real, @float float, @dec decimal(38,3), "
        "@money money, @name nvarchar(50), @long nvarchar(max), @bin varbinary(10)")));
}

// A datetime parameter keeps the nearest 1/300 s: the last instants of a day are the next day's
// midnight (a time of 25,920,000 three-hundredths does not exist), and what rounds past the
// type's last day does not fit.
TEST(Parameters, DateTimeAtTheEdgeOfMidnightCarriesIntoTheNextDay)
{
    ServerUnderTest server(loadFixture("types.json"));
    auto c = server.open();
    const qint64 leapDay = core::DateTime(2024, 2, 29).Ticks();
    const qint64 nextDay = core::DateTime(2024, 3, 1).Ticks();
    const qint64 lastDay = core::DateTime(9999, 12, 31).Ticks();
    // The day's last three-hundredth, which the reader gives to the millisecond.
    const qint64 lastUnit = core::TimeSpan(0, 23, 59, 59, 997).Ticks();
    // A tick is 100 ns, so .998 plus 3333 ticks is .9983333 s, or 299.49999 three-hundredths,
    // which rounds down to 299 and reads back as .997. One tick more gives 299.50002, which rounds
    // to 300 and so to midnight of the next day. The last row starts below the type's range and is
    // accepted, so the range has to be judged after rounding and not before.
    const struct
    {
        qint64 sent;
        qint64 stored;
    } cases[] = {
        {leapDay + lastUnit, leapDay + lastUnit},
        {core::DateTime(2024, 2, 29, 23, 59, 59, 998).Ticks(), leapDay + lastUnit},
        {core::DateTime(2024, 2, 29, 23, 59, 59, 998).Ticks() + 3333, leapDay + lastUnit},
        {core::DateTime(2024, 2, 29, 23, 59, 59, 998).Ticks() + 3334, nextDay},
        {core::DateTime(2024, 2, 29, 23, 59, 59, 998).Ticks() + 4000, nextDay},
        {core::DateTime(2024, 2, 29, 23, 59, 59, 999).Ticks(), nextDay},
        {nextDay - 1, nextDay},
        {core::DateTime(9999, 12, 31, 23, 59, 59, 998).Ticks(), lastDay + lastUnit},
        // The day before the type's first day rounds into it.
        {core::DateTime(1752, 12, 31, 23, 59, 59, 999).Ticks(), core::DateTime(1753, 1, 1).Ticks()},
    };
    QList<SqlParameter> params;
    // The size is read before the append, so the names run from @p0 to @p8 and each parameter
    // keeps the index of its row in cases.
    for (const auto &k : cases)
        params.append({QStringLiteral("@p%1").arg(params.size()), SqlType::DateTime, core::DateTime(k.sent)});
    auto reader = run(c->ExecuteReaderAsync(SqlCommand(QStringLiteral("SELECT @p"), params)));
    ASSERT_TRUE(run(reader->ReadAsync()));
    ASSERT_EQ(reader->FieldCount(), params.size());
    for (int i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(toText(params[i].value).toStdString());
        const SqlValue value = reader->GetValue(i);
        // Has to be an ASSERT: std::get throws if the value holds another type.
        ASSERT_TRUE(std::holds_alternative<core::DateTime>(value));
        EXPECT_EQ(std::get<core::DateTime>(value).Ticks(), cases[i].stored);
    }
    run(reader->CloseAsync());

    // Both values round up to the midnight after 9999-12-31, a day the type does not have. The
    // first is the smallest tick count that does so, one tick above .9983333.
    for (const qint64 beyond : {core::DateTime(9999, 12, 31, 23, 59, 59, 998).Ticks() + 3334, core::DateTime::MaxTicks}) {
        SCOPED_TRACE(beyond);
        const SqlParameter p{QStringLiteral("@late"), SqlType::DateTime, core::DateTime(beyond)};
        EXPECT_THROW(run(c->ExecuteReaderAsync(SqlCommand(QStringLiteral("SELECT @late"), {p}))), core::ArgumentError);
    }
}

TEST(Parameters, ValuesThatDoNotFitAreRefusedBeforeSending)
{
    ServerUnderTest server(loadFixture("types.json"));
    auto c = server.open();
    // Each row breaks one rule: 256 is one above the tinyint range, seven characters are refused
    // for size 3 rather than cut, and the text "1" is not converted to an int. The last two are
    // about names, which become part of the declaration text sent with the statement and so must
    // be a plain @ name.
    const QList<SqlParameter> bad = {
        {QStringLiteral("@t"), SqlType::TinyInt, qint32(256)},
        {QStringLiteral("@s"), SqlType::NVarChar, QStringLiteral("toolong"), 3},
        {QStringLiteral("@i"), SqlType::Int, QStringLiteral("1")},
        {QStringLiteral("bad name"), SqlType::Int, qint32(1)},
        {QStringLiteral("@x; DROP"), SqlType::Int, qint32(1)},
    };
    for (const SqlParameter &p : bad) {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_THROW(run(c->ExecuteReaderAsync(SqlCommand(QStringLiteral("SELECT @p"), {p}))), core::ArgumentError);
    }
    // The same connection still answers with its three result sets, so the five refusals left
    // nothing half sent on it.
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3"))).size(), 3);
}

TEST(Transactions, DescriptorTravelsWithEveryRequestUntilCommit)
{
    ServerUnderTest server(loadFixture("types.json"));
    auto c = server.open();
    run(c->BeginTransactionAsync());
    EXPECT_TRUE(c->InTransaction());
    readAll(*c, SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3")));
    run(c->CommitAsync());
    EXPECT_FALSE(c->InTransaction());
    readAll(*c, SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3")));
    auto requests = server.server->requests();
    // The requests are counted from the end, because the login comes before them: begin, the batch
    // inside, commit, and the batch after it.
    ASSERT_GE(requests.size(), 4u);
    const auto &commit = requests[requests.size() - 2];
    const auto &inside = requests[requests.size() - 3];
    EXPECT_EQ(requests[requests.size() - 4].kind, QStringLiteral("begin"));
    // The begin request itself still carries 0, since the descriptor is known only from the
    // server's answer to it.
    EXPECT_EQ(requests[requests.size() - 4].transactionDescriptor, 0u);
    EXPECT_NE(inside.transactionDescriptor, 0u);
    EXPECT_EQ(commit.kind, QStringLiteral("commit"));
    // The value is the server's choice, so the test asks only that it is not 0 and that the commit
    // repeats the one the batch carried.
    EXPECT_EQ(commit.transactionDescriptor, inside.transactionDescriptor);
    EXPECT_EQ(requests.back().transactionDescriptor, 0u);
}

TEST(Transactions, ServerSideRollbackMakesALaterRollbackANoOp)
{
    ServerUnderTest server(loadFixture("types.json"));
    auto c = server.open();
    run(c->BeginTransactionAsync());
    // The server answers this statement with an error and ends the transaction itself. The
    // connection has to learn that from the reply, as no rollback has been sent by the client.
    const TdsError e = expectTdsError([&] { run(c->ExecuteNonQueryAsync(SqlCommand(QStringLiteral("UPDATE dbo.Aborts SET x = 1")))); });
    EXPECT_EQ(e.serverNumber(), 2627);
    EXPECT_FALSE(c->InTransaction());
    // An unchanged count of requests shows that the rollback was settled locally, without a round
    // trip.
    const auto before = server.server->requests().size();
    run(c->RollbackAsync());
    EXPECT_EQ(server.server->requests().size(), before);
    // Commit is not forgiving in the same way: succeeding quietly would tell the caller that work
    // was saved when the server has already undone it.
    EXPECT_THROW(run(c->CommitAsync()), TdsError);
    // An explicit rollback of a live transaction reaches the server.
    run(c->BeginTransactionAsync());
    run(c->RollbackAsync());
    EXPECT_EQ(server.server->requests().back().kind, QStringLiteral("rollback"));
    EXPECT_FALSE(c->InTransaction());
}

TEST(FedAuth, TokenFromTheCallbackSignsIn)
{
    ServerUnderTest server(fedAuthFixture("https://database.windows.net/", "https://login.microsoftonline.com/tenant-1",
                                          "token-abc"));
    auto log = std::make_shared<CallbackLog>();
    auto o = server.options();
    // The options come with a credential. It is removed so that the callback is what supplies the
    // sign-in.
    o.credential.reset();
    o.accessTokenCallback = tokenCallback(log, QStringLiteral("token-abc"));
    auto c = server.open(o);
    EXPECT_TRUE(c->IsOpen());
    // Comparing the whole list also checks that the callback ran exactly once, with both strings
    // as the server sent them.
    EXPECT_EQ(log->calls, QStringList{QStringLiteral("https://database.windows.net/|https://login.microsoftonline.com/tenant-1")});
    // The server records its verdict on the token as a request of its own kind, so the list is
    // searched instead of relying on a position.
    bool accepted = false;
    for (const auto &r : server.server->requests())
        accepted = accepted || (r.kind == QStringLiteral("fedauth") && r.text == QStringLiteral("accepted"));
    EXPECT_TRUE(accepted);
}

TEST(FedAuth, OnlyAzureSqlResourcesFromKnownAuthoritiesGetATokenAsked)
{
    struct Case
    {
        const char *resource;
        const char *authority;
        bool allowed;
    };
    // The allowed rows also cover a missing final slash, a doubled one and an upper-case host.
    // Five refused rows spoil the resource and the last two the authority, one at a time. The host
    // that merely begins with database.windows.net would pass a comparison by prefix.
    const Case cases[] = {
        {"https://database.windows.net/", "https://login.windows.net/t", true},
        {"https://database.usgovcloudapi.net", "https://login.microsoftonline.us/t", true},
        {"https://DATABASE.chinacloudapi.cn//", "https://login.chinacloudapi.cn/t", true},
        {"https://graph.microsoft.com/", "https://login.microsoftonline.com/t", false},
        {"https://management.azure.com/", "https://login.microsoftonline.com/t", false},
        {"https://database.windows.net.evil.example/", "https://login.microsoftonline.com/t", false},
        {"http://database.windows.net/", "https://login.microsoftonline.com/t", false},
        {"https://database.windows.net/other", "https://login.microsoftonline.com/t", false},
        {"https://database.windows.net/", "https://login.evil.example/t", false},
        {"https://database.windows.net/", "http://login.microsoftonline.com/t", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.resource + std::string(" from ") + k.authority);
        // The resource and authority come from the server's fixture, so each row needs a server of
        // its own.
        ServerUnderTest server(fedAuthFixture(k.resource, k.authority, "t"));
        auto log = std::make_shared<CallbackLog>();
        auto o = server.options();
        o.credential.reset();
        o.accessTokenCallback = tokenCallback(log, QStringLiteral("t"));
        Connection c(o);
        if (k.allowed) {
            run(c.OpenAsync());
            EXPECT_EQ(log->calls.size(), 1);
        } else {
            const TdsError e = expectTdsError([&] { run(c.OpenAsync()); });
            // The refusal has to come before the callback is called; failing afterwards would mean
            // a token had already been issued.
            EXPECT_TRUE(log->calls.isEmpty());
            // The table does not say which of the two is at fault, so a message quoting either one
            // is accepted.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(k.resource)) || e.message().contains(QString::fromLatin1(k.authority)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("no token was requested")));
        }
    }
}

TEST(FedAuth, WrongTokenIsRefusedAndSlowCallbackTimesOut)
{
    ServerUnderTest server(fedAuthFixture("https://database.windows.net/", "https://login.microsoftonline.com/t", "right"));
    auto log = std::make_shared<CallbackLog>();
    auto o = server.options();
    o.credential.reset();
    o.accessTokenCallback = tokenCallback(log, QStringLiteral("wrong"));
    Connection refused(o);
    // A server number shows that the token was sent and turned down by the server, not stopped on
    // the client's side.
    EXPECT_EQ(expectTdsError([&] { run(refused.OpenAsync()); }).serverNumber(), 18456);

    o.connectTimeout = 1;
    // This time the token is the right one, so the delay of 5000 ms is the only reason left for
    // the login to fail.
    o.accessTokenCallback = tokenCallback(log, QStringLiteral("right"), 5000);
    Connection slow(o);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(expectTdsError([&] { run(slow.OpenAsync()); }).kind(), TdsError::Kind::Timeout);
    // The bound lies below the callback's 5000 ms, so passing it proves that the open did not wait
    // for the callback to finish, with room to spare for a slow machine.
    EXPECT_LT(t.elapsed(), 4000);
}

TEST(Routing, FollowsTheServerToTheNamedHost)
{
    ServerUnderTest target(loadFixture("types.json"));
    auto routerFixture = loadFixture("types.json");
    routerFixture["routing"] = {{"host", "localhost"}, {"port", target.server->port()}};
    // The router is given the target's password, because the client signs in to both servers with
    // the same options.
    ServerUnderTest router(routerFixture, target.password);
    auto o = target.options();
    // The first server is addressed by number and the routed one as localhost, so the two hops go
    // by different names.
    o.dataSource = QStringLiteral("tcp:127.0.0.1,%1").arg(router.server->port());
    // The configured name covers the first server only; the routed one is checked by its own name.
    o.certificateHostName = QStringLiteral("localhost");
    auto c = router.open(o);
    EXPECT_TRUE(c->IsOpen());
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT 1; SELECT 2; SELECT 3"))).size(), 3);
    EXPECT_EQ(router.server->requests().size(), 1u); // the login only
    EXPECT_EQ(target.server->requests().back().text, QStringLiteral("SELECT 1; SELECT 2; SELECT 3"));
}

TEST(Routing, AnUnreachableTargetIsARoutingFailure)
{
    // A port that was just free: nothing listens on it.
    quint16 freePort = 0;
    {
        // Started only to be given a port. Leaving the block destroys the server and frees that
        // port before the router is told to name it.
        ServerUnderTest gone(loadFixture("types.json"));
        freePort = gone.server->port();
    }
    auto routerFixture = loadFixture("types.json");
    routerFixture["routing"] = {{"host", "127.0.0.1"}, {"port", freePort}};
    ServerUnderTest router(routerFixture);
    Connection c(router.options());
    const TdsError e = expectTdsError([&] { run(c.OpenAsync()); });
    // The first login worked, so the error has its own kind instead of looking like a failure to
    // reach the configured server. It names the routed port and keeps the underlying error as its
    // inner one.
    EXPECT_EQ(e.kind(), TdsError::Kind::Routing);
    EXPECT_TRUE(e.message().contains(QString::number(freePort)));
    EXPECT_TRUE(e.inner() != nullptr);
}
