// The schema read end to end: our TDS client against the TDS test server, which serves the
// same fixture files as the fixture reader.

#include "sql/schemareader.h"
#include "sql/tdsqueryconnection.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/generatedcatalog.h"
#include "tests/sql/support/schemadump.h"
#include "tests/sql/support/syncwait.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <gtest/gtest.h>

#include <map>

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

/// The generated catalog with each of its catalog sets cut to its first `rows` rows (the readers
/// skip rows of objects that are not there), small enough for the sanitizers.
Fixture generatedCatalogCutTo(std::size_t rows)
{
    using vintrell::sql::testing::FixtureBatch;
    using vintrell::sql::testing::FixtureResult;
    using vintrell::sql::testing::GeneratedCatalog;
    Fixture fixture = GeneratedCatalog::generate(Fixture::load(QStringLiteral(DATA_DIR "/catalog-onprem.json")));
    auto catalog = std::make_shared<FixtureBatch>(*fixture.Batches[1]);
    for (FixtureResult &set : catalog->Results)
        if (set.Rows.size() > rows)
            set.Rows.resize(rows);
    fixture.Batches[1] = std::move(catalog);
    return fixture;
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

TEST(SchemaOverTdsTest, GeneratedCatalogMatchesTheFixtureReadFieldByField)
{
    // A response of many packets: rows split by packets at every position, long runs of nulls.
    // The generated catalog's sets are cut to their first 4,000 rows each (the readers skip
    // rows of objects that are not there), which keeps it fast under the sanitizers.
    using vintrell::sql::testing::GeneratedCatalog;
    const Fixture fixture = generatedCatalogCutTo(4000);
    ServerUnderTest server(GeneratedCatalog::serverFixture(fixture));
    const DatabaseSchema schema = readOverTds(server);
    ASSERT_EQ(schema.Tables().size(), 4000u);

    FixtureConnection connection(fixture);
    QString expected = SchemaDump::of(vintrell::sql::testing::syncWait(SchemaReader::ReadAsync(&connection, {})));
    expected.replace(QStringLiteral("Server = ") + fixture.DataSource,
                     QStringLiteral("Server = ") + server.options().dataSource);
    const QStringList want = expected.split(QLatin1Char('\n'));
    const QStringList got = SchemaDump::of(schema).split(QLatin1Char('\n'));
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i;
}

TEST(SchemaOverTdsTest, RepeatedTextsOfOneReadShareOneBuffer)
{
    // Every text of a reply arrives in a buffer of its own; the read keeps one buffer per
    // repeated text (names, types, collations, schema names) and the values of the fixture read.
    using vintrell::sql::testing::GeneratedCatalog;
    const Fixture fixture = generatedCatalogCutTo(600);
    ServerUnderTest server(GeneratedCatalog::serverFixture(fixture));
    const DatabaseSchema schema = readOverTds(server);
    ASSERT_EQ(schema.Tables().size(), 600u);

    // Each text maps to the one buffer that every field holding it uses.
    std::map<QString, const QChar *> buffers;
    size_t checked = 0;
    const auto sameBuffer = [&](const QString &text, const char *field) {
        if (text.isEmpty())
            return;
        ++checked;
        const auto [at, added] = buffers.emplace(text, text.constData());
        EXPECT_EQ(at->second, text.constData()) << field << " " << text.toStdString();
    };
    for (const TableInfo &table : schema.Tables()) {
        sameBuffer(table.Schema(), "table schema");
        sameBuffer(table.TemporalType(), "temporal type");
        sameBuffer(table.FileGroup().value_or(QString()), "file group");
        for (const ColumnInfo &column : table.Columns()) {
            sameBuffer(column.Name(), "column name");
            sameBuffer(column.Type(), "column type");
            sameBuffer(column.BaseType().value_or(QString()), "base type");
            sameBuffer(column.Collation().value_or(QString()), "collation");
            sameBuffer(column.Default().value_or(QString()), "default");
            sameBuffer(column.IdentitySeed().value_or(QString()), "identity seed");
        }
        for (const IndexInfo &index : table.Indexes()) {
            sameBuffer(index.Type(), "index type");
            for (const IndexColumn &column : index.Columns())
                sameBuffer(column.Name(), "index column");
        }
        for (const ForeignKeyInfo &key : table.ForeignKeys()) {
            sameBuffer(key.ReferencedSchema(), "referenced schema");
            sameBuffer(key.OnDelete(), "on delete");
            sameBuffer(key.OnUpdate(), "on update");
            for (const QString &column : key.Columns())
                sameBuffer(column, "key column");
            for (const QString &column : key.ReferencedColumns())
                sameBuffer(column, "referenced column");
        }
    }
    for (const ViewInfo &view : schema.Views())
        for (const ColumnInfo &column : view.Columns()) {
            sameBuffer(column.Name(), "view column name");
            sameBuffer(column.Type(), "view column type");
        }
    // 600 tables, 50 columns of them and their keys: a few dozen texts.
    EXPECT_GT(checked, 5000u);
    EXPECT_LT(buffers.size(), 100u);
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
