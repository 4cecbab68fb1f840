// The standalone test server read by two clients: ours, and tedious (an independent TDS client
// from npm, pinned in tests/peers). Both must read the same values; that the test server speaks
// TDS the way a real client expects is what makes the other tests worth anything.

#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using json = nlohmann::ordered_json;

namespace {

// Runs the command to its end and returns nested arrays: result sets, then rows, then cells. Each
// cell goes through `toText`, so the comparison with the other client is between strings, not
// between the two languages' own number and date types.
json readSets(Connection &c, SqlCommand command)
{
    // The lambda captures nothing. Its arguments are stored in the coroutine frame, so the
    // suspended body does not depend on the closure object. The connection is passed as a pointer
    // and must outlive the call, which `run` ensures by blocking until the task ends.
    return run([](Connection *c, SqlCommand command) -> QCoro::Task<json> {
        json sets = json::array();
        auto reader = co_await c->ExecuteReaderAsync(std::move(command));
        // The first result set is current as soon as the reader exists, so rows are read before
        // the first `NextResultAsync`. A set without rows still adds an empty array.
        do {
            json rows = json::array();
            while (co_await reader->ReadAsync()) {
                json row = json::array();
                for (int i = 0; i < reader->FieldCount(); ++i)
                    row.push_back(toText(reader->GetValue(i)).toStdString());
                rows.push_back(row);
            }
            sets.push_back(rows);
        } while (co_await reader->NextResultAsync());
        co_return sets;
    }(&c, std::move(command)));
}

// There are 19 entries, the number the peer's success line must report. Adding or removing one
// means changing that text, and the values have to stay equal to those the peer script uses.
QList<SqlParameter> sameParametersAsThePeer()
{
    // Whole days are ticks divided by the ticks of one day; the time part is zero here, so the
    // division loses nothing.
    const auto day = [](int y, int m, int d) {
        return core::Date::FromDayNumber(int(core::DateTime(y, m, d).Ticks() / core::TimeSpan::TicksPerDay));
    };
    // Several values sit on an edge. The smallest 32-bit integer is written as a subtraction
    // because 2147483648 does not fit an int literal. The 5000 characters exceed the 4000 that a
    // sized nvarchar can hold. The binary value gives its length, 3, because it starts with a zero
    // byte that would otherwise end the string at once.
    return {
        {QStringLiteral("@bit"), SqlType::Bit, true},
        {QStringLiteral("@tiny"), SqlType::TinyInt, quint8(200)},
        {QStringLiteral("@small"), SqlType::SmallInt, qint16(-3)},
        {QStringLiteral("@int"), SqlType::Int, qint32(-2147483647 - 1)},
        {QStringLiteral("@big"), SqlType::BigInt, qint64(1) << 62},
        {QStringLiteral("@real"), SqlType::Real, 1.25f},
        {QStringLiteral("@float"), SqlType::Float, 2.5e-300},
        {QStringLiteral("@dec"), SqlType::Decimal, core::Decimal::Parse(u"-12345.678")},
        {QStringLiteral("@money"), SqlType::Money, core::Decimal::Parse(u"-12.5000")},
        {QStringLiteral("@name"), SqlType::NVarChar, QStringLiteral("O'Brien; DROP TABLE x --"), 50},
        {QStringLiteral("@long"), SqlType::NVarChar, QString(5000, QLatin1Char('z'))},
        {QStringLiteral("@bin"), SqlType::VarBinary, QByteArray("\x00\x01\xFF", 3), 10},
        {QStringLiteral("@guid"), SqlType::UniqueIdentifier, core::Guid::Parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        {QStringLiteral("@date"), SqlType::Date, day(2021, 7, 15)},
        {QStringLiteral("@time"), SqlType::Time, core::TimeOfDay(3, 25, 45, 678)},
        {QStringLiteral("@dt"), SqlType::DateTime, core::DateTime(2024, 2, 29, 13, 45, 30, 997)},
        {QStringLiteral("@dt2"), SqlType::DateTime2, core::DateTime(2022, 12, 31, 23, 59, 59, 123)},
        {QStringLiteral("@dto"), SqlType::DateTimeOffset, core::DateTimeOffset(core::DateTime(2024, 5, 6, 7, 8, 9), -330)},
        {QStringLiteral("@nothing"), SqlType::Int, std::monostate{}},
    };
}

} // namespace

// Our client reads first and its results are written to expect.json; the script then repeats the
// requests against the same server process and compares. A fault that both clients read alike
// would not show here.
TEST(Peer, TediousReadsWhatOurClientReads)
{
    app();
    QString missing;
    const QString node = peerNode(QStringLiteral(DATA_DIR "/../../../peers"), &missing);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();

    QTemporaryDir dir;
    // A new password for each run, handed to both child processes through the environment, so it
    // does not appear in their command lines.
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), password);
    QProcess server;
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(BIN_DIR "/tests/sql/tds/tds_test_server"),
                 {QStringLiteral("--fixture"), QStringLiteral(DATA_DIR "/types.json"), QStringLiteral("--ca-out"),
                  dir.filePath(QStringLiteral("ca.pem")), QStringLiteral("--user"), QStringLiteral("peer"),
                  QStringLiteral("--password-env"), QStringLiteral("VINTRELL_TDS_PASSWORD")});
    QByteArray banner;
    // Output may arrive in pieces, so it is gathered until the line is complete. The loop also
    // ends when 30 seconds pass without output or the server exits, and the check below then fails
    // with the server's error text.
    while (!banner.contains('\n') && server.waitForReadyRead(30000))
        banner += server.readAllStandardOutput();
    ASSERT_TRUE(banner.startsWith("port ")) << banner.constData() << server.readAllStandardError().constData();
    // Skips the five characters of "port " and trims the newline: "port 50123\n" gives 50123.
    const quint16 port = quint16(banner.mid(5).trimmed().toUInt());

    // Can be read only after the banner: the server writes its CA file before it starts listening
    // and printing the port.
    QFile caFile(dir.filePath(QStringLiteral("ca.pem")));
    ASSERT_TRUE(caFile.open(QIODevice::ReadOnly));
    ConnectionOptions o;
    o.dataSource = QStringLiteral("localhost,%1").arg(port);
    o.initialDatabase = QStringLiteral("Sales");
    o.trustedCaPem = caFile.readAll();
    o.credential = SqlCredential{QStringLiteral("peer"), SecretText(password)};
    Connection c(o);
    run(c.OpenAsync());

    json expect;
    expect["user"] = "peer";
    expect["queries"] = json::array();
    for (const char *text : {"SELECT * FROM dbo.AllTypes", "SELECT 1; SELECT 2; SELECT 3", "EXEC dbo.FailsAfterTwo"}) {
        // Our client does not run this one. The expected error number is written down by hand, so
        // only the peer's behaviour is checked for it.
        if (QByteArray(text) == "EXEC dbo.FailsAfterTwo") {
            expect["queries"].push_back({{"text", text}, {"error", 547}});
            continue;
        }
        expect["queries"].push_back({{"text", text}, {"sets", readSets(c, SqlCommand(QString::fromLatin1(text)))}});
    }
    const SqlCommand rpc(QStringLiteral("SELECT @p FROM dbo.T WHERE a = @bit"), sameParametersAsThePeer());
    json rpcSets = readSets(c, rpc);
    // Only the first result set of the call is kept, wrapped in an array again so that it has the
    // same shape as the "sets" of the plain queries.
    expect["rpc"] = {{"text", rpc.text.toStdString()}, {"sets", json::array({rpcSets[0]})}};
    QFile expectFile(dir.filePath(QStringLiteral("expect.json")));
    ASSERT_TRUE(expectFile.open(QIODevice::WriteOnly));
    expectFile.write(QByteArray::fromStdString(expect.dump(2)));
    // Closing flushes the buffered JSON to disk; the peer opens the file by name and could
    // otherwise find it incomplete.
    expectFile.close();

    QProcess peer;
    peer.setProcessEnvironment(env);
    peer.start(node, {QStringLiteral(DATA_DIR "/../peers/tedious_check.js"), QString::number(port),
                      dir.filePath(QStringLiteral("ca.pem")), expectFile.fileName()});
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QByteArray out = peer.readAllStandardOutput() + peer.readAllStandardError();
    EXPECT_EQ(peer.exitCode(), 0) << out.constData();
    // An exit code of 0 alone would also fit a script that checked nothing, so the counts are
    // required as well: the three texts of the loop above and the 19 parameters.
    EXPECT_TRUE(out.contains("tedious read the same 3 queries and 19 parameters")) << out.constData();
    // The server loops forever and has to be killed. An assertion that returns earlier leaves this
    // to the destructor of `QProcess`.
    server.kill();
    server.waitForFinished(5000);
}
