// The schema read end to end: our TDS client against the TDS test server, which serves the
// same fixture files as the fixture reader.

#include "sql/schemareader.h"
#include "sql/tdsqueryconnection.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/schemadump.h"
#include "tests/sql/support/syncwait.h"
#include "tests/tds/tdstestsupport.h"

#include <gtest/gtest.h>

using namespace vintrell::sql;
using vintrell::sql::testing::Fixture;
using vintrell::sql::testing::FixtureConnection;
using vintrell::sql::testing::SchemaDump;
using vintrell::tds::testing::ServerUnderTest;

namespace {

DatabaseSchema readOverTds(ServerUnderTest &server)
{
    auto connection = server.open();
    const QString dataSource = server.options().dataSource;
    return vintrell::sql::testing::syncWait(ReadSchemaOverTdsAsync(connection.get(), dataSource, {}));
}

DatabaseSchema readFromFile(const char *name)
{
    FixtureConnection connection(Fixture::load(QStringLiteral(DATA_DIR "/") + QString::fromLatin1(name)));
    return vintrell::sql::testing::syncWait(SchemaReader::ReadAsync(&connection, {}));
}

QStringList batches(const ServerUnderTest &server)
{
    QStringList texts;
    for (const auto &request : server.server->requests())
        if (request.kind == u"batch")
            texts << request.text;
    return texts;
}

TEST(SchemaOverTdsTest, OnPremisesSchemaMatchesTheFixtureReadFieldByField)
{
    ServerUnderTest server(vintrell::tds::testing::loadFixture("catalog-onprem.json"));
    const DatabaseSchema schema = readOverTds(server);

    EXPECT_TRUE(batches(server).contains(SchemaReader::ServerBatch()));
    EXPECT_TRUE(batches(server).contains(SchemaReader::CatalogBatch()));
    EXPECT_EQ(schema.Server(), server.options().dataSource);
    ASSERT_TRUE(schema.ServerInfo().has_value());
    EXPECT_EQ(schema.ServerInfo()->Product(), QStringLiteral("SQL Server 2022"));
    EXPECT_EQ(schema.Tables().size(), 10u);

    // Every record, field by field, as the fixture reader assembles it (whose fields the reader
    // tests check one by one); only the server's name differs.
    QString expected = SchemaDump::of(readFromFile("catalog-onprem.json"));
    expected.replace(QStringLiteral("Server = sqlhost01.contoso.local"),
                     QStringLiteral("Server = ") + server.options().dataSource);
    EXPECT_EQ(SchemaDump::of(schema).toStdString(), expected.toStdString());
}

TEST(SchemaOverTdsTest, AzureSchema)
{
    ServerUnderTest server(vintrell::tds::testing::loadFixture("catalog-azure.json"));
    const DatabaseSchema schema = readOverTds(server);
    ASSERT_TRUE(schema.ServerInfo().has_value());
    EXPECT_TRUE(schema.ServerInfo()->IsAzureSqlDatabase());
    EXPECT_TRUE(schema.ServerInfo()->Settings().empty());
    EXPECT_EQ(schema.Principals()[0].Login(), std::nullopt);
}

TEST(SchemaOverTdsTest, ServerBatchFailureLeavesServerInfoNull)
{
    ServerUnderTest server(vintrell::tds::testing::loadFixture("catalog-server-batch-fails.json"));
    const DatabaseSchema schema = readOverTds(server);
    EXPECT_FALSE(schema.ServerInfo().has_value());
    EXPECT_EQ(schema.Tables().size(), 10u);
}

TEST(SchemaOverTdsTest, FailuresEndTheRead)
{
    {
        ServerUnderTest server(vintrell::tds::testing::loadFixture("catalog-server-error.json"));
        try {
            readOverTds(server);
            FAIL() << "the read succeeded";
        } catch (const SqlServerError &error) {
            EXPECT_EQ(error.number(), 229);
        }
    }
    {
        ServerUnderTest server(vintrell::tds::testing::loadFixture("catalog-fewer-sets.json"));
        EXPECT_THROW(readOverTds(server), ResultReadError);
    }
    {
        ServerUnderTest server(vintrell::tds::testing::loadFixture("catalog-null-column-name.json"));
        try {
            readOverTds(server);
            FAIL() << "the read succeeded";
        } catch (const ResultReadError &error) {
            EXPECT_EQ(error.kind(), ResultReadError::Kind::NullValue);
        }
    }
}

} // namespace
