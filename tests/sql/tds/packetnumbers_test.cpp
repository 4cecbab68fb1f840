// The packet headers of every message the client sends, as the test server read them: each
// message numbers its packets from 1, one more per packet, wrapping from 255 to 0, so that a
// capture of the connection can be put back together message by message.

#include "sql/tds/bulkcopy.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <map>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using detail::PacketType;
using json = nlohmann::ordered_json;

namespace {

/// Rows of one long text each, handed out one at a time.
class TextRows : public BulkRowSource
{
public:
    TextRows(int count, QString text) : m_count(count), m_text(std::move(text)) {}
    int FieldCount() const override { return 1; }
    QString GetName(int) const override { return QStringLiteral("note"); }
    bool Read() override { return ++m_read <= m_count; }
    SqlValue GetValue(int) const override { return m_text; }

private:
    int m_count;
    int m_read = 0;
    QString m_text;
};

} // namespace

TEST(ClientPackets, EveryMessageNumbersItsPacketsFromOneAndWrapsAfter255)
{
    json fixture = loadFixture("types.json");
    fixture["packetSize"] = 512;
    fixture["tables"] = json::array(
        {{{"name", "[dbo].[Notes]"}, {"columns", json::array({{{"name", "note"}, {"type", "nvarchar(max)"}}})}}});
    // Signed in with an Entra token long enough to take more than one packet of its own.
    const QString token(3000, QLatin1Char('t'));
    fixture["fedauth"] = {{"resource", "https://database.windows.net/"},
                          {"authority", "https://login.microsoftonline.com/tenant-1"},
                          {"token", token.toStdString()}};
    ServerUnderTest server(fixture);
    server.server->keepPacketHeaders();
    ConnectionOptions options = server.options();
    options.credential.reset();
    options.accessTokenCallback = [token](QString, QString, core::CancellationToken) -> QCoro::Task<AccessToken> {
        co_return AccessToken{token, QDateTime::currentDateTimeUtc().addSecs(3600)};
    };
    auto c = server.open(options);

    // A batch and a parameter call of a few packets each, and a bulk load of far more than 256.
    const QString batch = QStringLiteral("SELECT name FROM sys.objects WHERE ") + QString(3000, QLatin1Char('x'));
    EXPECT_TRUE(readAll(*c, SqlCommand(batch)).isEmpty());
    const QList<SqlParameter> parameters = {{QStringLiteral("@long"), SqlType::NVarChar, QString(3000, QLatin1Char('z'))}};
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT @p"), parameters)).size(), 1);
    BulkCopy bulk(*c);
    bulk.DestinationTableName = QStringLiteral("dbo.Notes");
    TextRows rows(300, QString(500, QLatin1Char('n')));
    EXPECT_EQ(run(bulk.WriteToServerAsync(rows)), 300);

    std::map<PacketType, size_t> longest; // packets of the longest message of each type
    std::vector<quint8> ids;              // of the message being read
    for (const detail::PacketHeader &header : server.server->packetHeaders()) {
        ids.push_back(header.packetId);
        if (!(header.status & detail::StatusEndOfMessage))
            continue;
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(ids[i], quint8((i + 1) % 256)) << "packet " << i << " of a message of type " << int(header.type);
        longest[header.type] = std::max(longest[header.type], ids.size());
        ids.clear();
    }
    EXPECT_TRUE(ids.empty()) << "a message was left without its last packet";

    const std::pair<PacketType, size_t> atLeast[] = {
        {PacketType::PreLogin, 1}, {PacketType::Login7, 1},   {PacketType::FedAuthToken, 2},
        {PacketType::SqlBatch, 2}, {PacketType::Rpc, 2},      {PacketType::BulkLoad, 257},
    };
    for (const auto &[type, packets] : atLeast)
        EXPECT_GE(longest[type], packets) << "the longest message of type " << int(type);
}
